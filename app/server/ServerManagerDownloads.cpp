// The download calls of ServerManager: all of a player's data, the last update date, reinforcement slots.
#include "app/protocol/JsonShapes.h"
#include "app/server/ServerManager.h"
#include "engine/core/Log.h"

namespace Tavol_Server {

namespace {
using engine::Log;
}  // namespace

// Success is decided by the data itself: the answer counts when it carries userData with a
// non-empty studentId, and CODE matters only when that is absent. The judge can run after this
// function has returned, so it owns the callback.
engine::TaskHandle ServerManager::GetAllUserData(
    std::string studentCode, std::function<void(const ServerResponseAllUserData&)> onUserDataReceived) {
  return StartGetCall(
      BuildGetUrl(urlAPIGetAllUserData, {studentCode, projectId}),
      [onUserDataReceived = std::move(onUserDataReceived)](const ServerResponseDataRAW& raw) {
        // Shared shape of the failed outcomes: no downloaded data, just the status and an error
        // record. Capturing by reference holds because it is used only while the judge is running.
        const auto empty = [&](ServerResponseStatus outcome, ServerErrorData error) {
          onUserDataReceived(
              ServerResponseAllUserData(outcome, std::nullopt, {}, std::nullopt, {}, std::move(error)));
        };
        // Must come before parsing, since a failed exchange leaves no answer body to read. The
        // dereference relies on HasErrors() being true only when errorData is set.
        if (raw.HasErrors()) {
          empty(ServerResponseStatus::NETWORK_ERROR, *raw.errorData);
          return;
        }
        JsonAllUserData data;
        JsonGenericResponse generic;
        try {
          data = ParseJson<JsonAllUserData>(raw.data);
          // Without a student id the same body is read a second time as the generic answer, to
          // learn why the server refused. With CODE -3 and no userData, the error record gets -3
          // and the server's message. This stays inside the try, so a failed second reading is
          // also a PARSING_ERROR.
          if (!data.userData || !data.userData->studentId || data.userData->studentId->empty()) {
            generic = ParseJson<JsonGenericResponse>(raw.data);
          }
        } catch (const JsonParseError& e) {
          Log::Error(
              std::string("[ServerManager] ERROR al parsear el json con todos los datos del alumno: ") +
              e.what());
          empty(ServerResponseStatus::PARSING_ERROR, ServerErrorData(-1, "ERROR DE PARSEO"));
          return;
        }
        // Exact opposite of the test in the try block, so generic has been filled whenever the
        // last call below is reached. Each dereference is guarded by the check to its left.
        if (data.userData && data.userData->studentId && !data.userData->studentId->empty()) {
          ServerResponseAllUserData answer(ServerResponseStatus::SUCCESS, data.userData, data.progres,
                                           data.CostumesEquipedByUser, data.CostumesAvailablesByUser,
                                           std::nullopt);
          // Only the value 1 marks the progress as dated. It is set separately because the
          // constructor call does not carry it.
          answer.progressDated = data.progresDated == 1;
          onUserDataReceived(answer);
          return;
        }
        empty(ServerResponseStatus::RESPONSE_ERROR,
              ServerErrorData(generic.CODE, generic.MESSAGE.value_or("")));
      });
}

engine::TaskHandle ServerManager::GetLastUpdateForUser(
    std::string idUserAtServer,
    std::function<void(const ServerResponseLastUpdateDate&)> onLastUpdateDateReceived) {
  return StartGetCall(
      BuildGetUrl(urlAPIGetLastServerUpdateDate, {idUserAtServer, projectId}),
      [onLastUpdateDateReceived = std::move(onLastUpdateDateReceived)](const ServerResponseDataRAW& raw) {
        if (raw.HasErrors()) {
          onLastUpdateDateReceived(
              ServerResponseLastUpdateDate(ServerResponseStatus::NETWORK_ERROR, 0, "", raw.errorData));
          return;
        }
        JsonLastUpdateDate answer;
        try {
          answer = ParseJson<JsonLastUpdateDate>(raw.data);
        } catch (const JsonParseError& e) {
          Log::Error(std::string("[ServerManager] ERROR al parsear el json de lastUpdateDate: ") + e.what());
          onLastUpdateDateReceived(ServerResponseLastUpdateDate(ServerResponseStatus::PARSING_ERROR, 0, "",
                                                                ServerErrorData(-1, "ERROR PARSEO")));
          return;
        }
        // A missing LastUpdate is still a success and arrives as an empty string, so the callback
        // has to allow for that.
        if (answer.CODE == 1) {
          onLastUpdateDateReceived(ServerResponseLastUpdateDate(
              ServerResponseStatus::SUCCESS, 1, answer.LastUpdate.value_or(""), std::nullopt));
        } else {
          // The server's own code and message are dropped here: CODE 0 and CODE 5 both reach the
          // callback as -1 with the fixed text.
          onLastUpdateDateReceived(ServerResponseLastUpdateDate(ServerResponseStatus::RESPONSE_ERROR, 0, "",
                                                                ServerErrorData(-1, "ERROR RESPUESTA API")));
        }
      });
}

engine::TaskHandle ServerManager::GetRefuerzosForUser(
    std::string idUserAtServer, std::function<void(const ServerResponseRefuerzos&)> onRefuerzosReceived) {
  return StartGetCall(
      BuildGetUrl(urlAPIGetRefuerzos, {idUserAtServer, projectId}),
      [onRefuerzosReceived = std::move(onRefuerzosReceived)](const ServerResponseDataRAW& raw) {
        if (raw.HasErrors()) {
          onRefuerzosReceived(
              ServerResponseRefuerzos(ServerResponseStatus::NETWORK_ERROR, {}, raw.errorData));
          return;
        }
        JsonRefuerzos answer;
        try {
          answer = ParseJson<JsonRefuerzos>(raw.data);
        } catch (const JsonParseError& e) {
          Log::Error(std::string("[ServerManager] ERROR al parsear el json de slots con refuerzo: ") +
                     e.what());
          onRefuerzosReceived(ServerResponseRefuerzos(ServerResponseStatus::PARSING_ERROR, {},
                                                      ServerErrorData(-1, "ERROR PARSEO")));
          return;
        }
        // CODE 1 with an empty REFUERZOS is a success, while the failures also hand over an empty
        // list, so only the status tells the two apart.
        if (answer.CODE == 1) {
          onRefuerzosReceived(
              ServerResponseRefuerzos(ServerResponseStatus::SUCCESS, answer.REFUERZOS, std::nullopt));
        } else {
          onRefuerzosReceived(ServerResponseRefuerzos(ServerResponseStatus::RESPONSE_ERROR, {},
                                                      ServerErrorData(-1, "ERROR RESPUESTA API")));
        }
      });
}

}  // namespace Tavol_Server
