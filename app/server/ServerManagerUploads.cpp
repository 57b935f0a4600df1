// The upload calls of ServerManager: progress, robot session and score, player info, won costume items,
// reset.
#include "app/core/Utils.h"
#include "app/protocol/JsonShapes.h"
#include "app/server/ServerManager.h"
#include "engine/core/Log.h"

namespace Tavol_Server {

namespace {

constexpr const char* kParseError = "ERROR PARSEO";
using engine::Log;

// The form field of each avatar part, by its AvatarPart value.
const char* CostumeFieldName(int part) {
  // The position in the table is the part's value, so 3 gives "pelo". Reordering the entries would
  // send items under another part's field.
  static constexpr const char* kNames[] = {"cara",  "cuerpo", "traje", "pelo",
                                           "barba", "gafas",  "gorro", "accesorio"};
  // The bound must follow the length of kNames. Values outside 0 to 7 give null, which
  // PlayerInfoForm takes as "send no field".
  return part >= 0 && part < 8 ? kNames[part] : nullptr;
}

// Packs the ids into one bracketed text, so that a single form field can carry them all. Ids "12"
// and "15" give "[12,15]", without quotes or spaces, and an empty vector gives "[]".
std::string SlotList(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The comma goes before each id except the first, which leaves no trailing comma before the
    // closing bracket.
    if (i > 0) text += ',';
    text += ids[i];
  }
  return text + "]";
}

// How an upload answer is judged.
enum class SuccessTest { CodePositive, CodeIsOne };

// The warnings of one upload call, one for each way it can fail. The struct holds plain pointers,
// so the texts must outlive the judging; the callers pass string literals.
struct UploadLogs {
  const char* network;
  const char* parse;
  // Null means that a refusal by the server is not logged and shows only in the response given to
  // the callback.
  const char* failure;  // may be null
};

// The common judging of the uploads; returns the status and error record to answer with.
struct JudgedUpload {
  ServerResponseStatus status;
  std::optional<ServerErrorData> error;
  bool superseded = false;  // received but not applied: the server holds a newer value
};

// Checks in a fixed order: first the exchange, then the parsing, then CODE. Each step needs the
// one before it, and the first that fails decides the status. It never calls the caller's callback
// itself; each upload wraps the result in its own response type.
JudgedUpload JudgeUpload(const ServerResponseDataRAW& raw, SuccessTest test, const UploadLogs& logs) {
  if (raw.HasErrors()) {
    Log::Warning(logs.network);
    // The network error record is passed on unchanged, unlike the parse failure below, which gets
    // a record made here with code -1.
    return {ServerResponseStatus::NETWORK_ERROR, raw.errorData, false};
  }
  JsonGenericResponse answer;
  try {
    answer = ParseJson<JsonGenericResponse>(raw.data);
  } catch (const JsonParseError&) {
    Log::Warning(logs.parse);
    return {ServerResponseStatus::PARSING_ERROR, ServerErrorData(-1, kParseError), false};
  }
  // The two tests differ for codes above 1: CODE 7 is a success under CodePositive and a refusal
  // under CodeIsOne. CODE 0 and negative codes are refused by both.
  const bool success = test == SuccessTest::CodePositive ? answer.CODE > 0 : answer.CODE == 1;
  if (success) {
    // "APPLIED" 0 says it. (A server that does not send it cannot tell, and its answer counts as done.)
    const bool superseded = answer.APPLIED && *answer.APPLIED == 0;
    // A superseded upload keeps the status SUCCESS, so a caller that cares whether its value was
    // applied must look at the flag as well.
    return {ServerResponseStatus::SUCCESS, std::nullopt, superseded};
  }
  // Only this text may be null; the network and parse texts are logged without a check.
  if (logs.failure != nullptr) Log::Warning(logs.failure);
  // CodePositive calls report the server's own code, which is 0 or negative here. CodeIsOne calls
  // always report -1, so a refused CODE 7 cannot reach the callback as a positive error code. The
  // server's message is kept in both cases, or is empty if none was sent.
  const int code = test == SuccessTest::CodePositive ? answer.CODE : -1;
  return {ServerResponseStatus::RESPONSE_ERROR, ServerErrorData(code, answer.MESSAGE.value_or("")), false};
}

}  // namespace

// Sends the robot score, the exercise count and the slot in one form. The student code and the
// slot id are copied into the form, not moved, because the judge needs them again for the
// response; the date is moved because the judge does not use it.
engine::TaskHandle ServerManager::SaveProgress(
    std::string studentCode, int robotScore, int numSuccessfullExercises, std::string idSlot, int idCurso,
    int numComodines, std::string dateUpdate,
    std::function<void(const ServerResponseSaveProgress&)> onSaveProgress) {
  engine::HttpFormFields form = {{"studentId", studentCode},
                                 {"proyectId", projectId},
                                 {"robPoints", std::to_string(robotScore)},
                                 {"success", std::to_string(numSuccessfullExercises)},
                                 {"slotId", idSlot},
                                 {"course", std::to_string(idCurso)},
                                 {"comodines", std::to_string(numComodines)},
                                 {"lastUpdate", std::move(dateUpdate)}};
  // The judge captures by value since it can run after these parameters are gone. It touches no
  // member of the manager, so the settings it depends on, the URL and the project id, are those at
  // the time of the call.
  return StartFormCall(
      BuildPostUrl(urlAPISaveProgress), std::move(form),
      [=, onSaveProgress = std::move(onSaveProgress)](const ServerResponseDataRAW& raw) {
        static constexpr UploadLogs kLogs{
            "[ServerManager] ATENCION: No se ha podido parsear la respuesta del SaveProgress.",
            "[ServerManager] ATENCION: No se ha podido parsear la respuesta del SaveProgress.",
            "[ServerManager] ATENCION: No se ha podido subir la info del progreso al server."};
        auto [answerStatus, error, superseded] = JudgeUpload(raw, SuccessTest::CodePositive, kLogs);
        // Echoes the values that were sent, so that the callback can tell which upload this answer
        // belongs to when several are in flight. The date is the moment of judging, not the
        // dateUpdate that went to the server.
        ServerResponseSaveProgress response(answerStatus, studentCode, idCurso, idSlot,
                                            numSuccessfullExercises,
                                            Tavol_Utils::Utils::GetCurrentDateAsString(), std::move(error));
        response.superseded = superseded;
        onSaveProgress(response);
      });
}

// The failed slots travel as one text field built by SlotList, so a session without failures still
// sends "[]". dateUpdate is copied into the form because the judge both logs it and returns it.
engine::TaskHandle ServerManager::SaveRobotSession(
    std::string studentCode, int robotScore, int numSuccessfullExercises,
    std::vector<std::string> arrayIdSlotsWithFails, std::string dateUpdate,
    std::function<void(const ServerResponseSaveRobotSession&)> onSaveRobotSession) {
  engine::HttpFormFields form = {{"studentId", studentCode},
                                 {"proyectId", projectId},
                                 {"robPoints", std::to_string(robotScore)},
                                 {"success", std::to_string(numSuccessfullExercises)},
                                 {"slotIdFailed", SlotList(arrayIdSlotsWithFails)},
                                 {"lastUpdate", dateUpdate}};
  return StartFormCall(
      BuildPostUrl(urlAPISaveRobotSession), std::move(form),
      [=, onSaveRobotSession = std::move(onSaveRobotSession)](const ServerResponseDataRAW& raw) {
        // Logged before the answer is judged, whatever the outcome, so this line alone does not
        // show that the server accepted the session.
        Log::Info("Hemos enviado la sesion del robot con fecha: " + dateUpdate);
        static constexpr UploadLogs kLogs{
            "[ServerManager] ATENCION: No se ha podido subir la info de la sesion del robot al server.",
            "[ServerManager] ATENCION: No se ha podido parsear la respuesta de la subida de sesion del robot "
            "al "
            "server.",
            "[ServerManager] ATENCION: No se ha podido subir la info de la sesion del robot al server."};
        auto [answerStatus, error, superseded] = JudgeUpload(raw, SuccessTest::CodePositive, kLogs);
        // Returns the same date that was sent, unlike SaveProgress, so the callback can match the
        // answer to the session it uploaded.
        ServerResponseSaveRobotSession response(answerStatus, studentCode, dateUpdate, std::move(error));
        response.superseded = superseded;
        onSaveRobotSession(response);
      });
}

// The response carries no request values, so the strings can be moved into the form and the judge
// keeps only the callback. The score goes under "puntos" here, while SaveProgress and
// SaveRobotSession send it as "robPoints".
engine::TaskHandle ServerManager::UpdateRobotScore(
    std::string studentCode, int robotScore, std::string dateUpdate,
    std::function<void(const ServerResponse&)> onRobotScoreUpdated) {
  engine::HttpFormFields form = {{"studentId", std::move(studentCode)},
                                 {"proyectId", projectId},
                                 {"puntos", std::to_string(robotScore)},
                                 {"lastUpdate", std::move(dateUpdate)}};
  return StartFormCall(
      BuildPostUrl(urlAPIUpdateRobotScore), std::move(form),
      [onRobotScoreUpdated = std::move(onRobotScoreUpdated)](const ServerResponseDataRAW& raw) {
        static constexpr UploadLogs kLogs{
            "[ServerManager] ATENCION: No se ha podido subir los nuevos puntos del robot al server.",
            "[ServerManager] ATENCION: No se ha podido actualizar la puntuacion del robot en el "
            "server.",
            "[ServerManager] ATENCION: No se ha actualizar la puntuacion del robot en el server."};
        auto [answerStatus, error, superseded] = JudgeUpload(raw, SuccessTest::CodePositive, kLogs);
        // The error is moved out of the judged result, so it must not be read from there after
        // this line.
        ServerResponse response(answerStatus, std::move(error));
        response.superseded = superseded;
        onRobotScoreUpdated(response);
      });
}

// Builds the form for both SavePlayerInfo and ResetUserData, so a field added here reaches both
// server calls. Being static, it cannot read projectId and takes it as an argument.
engine::HttpFormFields ServerManager::PlayerInfoForm(const std::string& idUserAtServer,
                                                     const std::string& project, const std::string& name,
                                                     const std::string& surname, bool leftHanded,
                                                     const std::string& dateUpdate,
                                                     const CostumeItemsDictionary& dictCostumeItemsEquipped) {
  engine::HttpFormFields form = {
      {"studentId", idUserAtServer},     {"proyectId", project},    {"nombre", name}, {"apellido", surname},
      {"zurdo", leftHanded ? "1" : "0"}, {"lastUpdate", dateUpdate}};
  // Parts missing from the dictionary send no field at all, and neither do unknown part values. A
  // dictionary with 0 and 8 adds only "cara". An item id that is an empty string is still sent, as
  // an empty field.
  for (const auto& [part, idCostumeItem] : dictCostumeItemsEquipped) {
    if (const char* field = CostumeFieldName(part)) form.emplace_back(field, idCostumeItem);
  }
  return form;
}

// Accepts only CODE 1. The dictionary is a reference, but it is read into the form before this
// function returns, so the caller need not keep it alive for the request.
engine::TaskHandle ServerManager::SavePlayerInfo(
    std::string idUserAtServer, std::string name, std::string surname, bool leftHanded,
    const CostumeItemsDictionary& dictCostumeItemsEquipped, std::string dateUpdate,
    std::function<void(const ServerResponse&)> onCostumeItemsSaved) {
  return StartFormCall(
      BuildPostUrl(urlAPISaveCostumeEquippedByUser),
      PlayerInfoForm(idUserAtServer, projectId, name, surname, leftHanded, dateUpdate,
                     dictCostumeItemsEquipped),
      [onCostumeItemsSaved = std::move(onCostumeItemsSaved)](const ServerResponseDataRAW& raw) {
        static constexpr UploadLogs kLogs{
            "[ServerManager] ATENCION: Error de conectividad en la respuesta del "
            "SaveCostumeItemsEquippedByUser.",
            "[ServerManager] ATENCION: No se ha podido parsear la respuesta del "
            "SaveCostumeItemsEquippedByUser.",
            nullptr};
        auto [answerStatus, error, superseded] = JudgeUpload(raw, SuccessTest::CodeIsOne, kLogs);
        ServerResponse response(answerStatus, std::move(error));
        response.superseded = superseded;
        onCostumeItemsSaved(response);
      });
}

// Reports one item as available to the player, with the date it became so. The "equippedByDefault"
// field is fixed at "0", and the category is sent as its number, not as one of the part names used
// by PlayerInfoForm.
engine::TaskHandle ServerManager::SaveCostumeItemAvailableForUser(
    std::string idUserAtServer, std::string idCostumeItem, int category, std::string dateWhenAvailable,
    std::string dateUpdate, std::function<void(const ServerResponse&)> onCostumeItemAvailableSaved) {
  engine::HttpFormFields form = {{"studentId", std::move(idUserAtServer)},
                                 {"proyectId", projectId},
                                 {"idCostumeItem", std::move(idCostumeItem)},
                                 {"equippedByDefault", "0"},
                                 {"dateWhenAvaliable", std::move(dateWhenAvailable)},
                                 {"categorie", std::to_string(category)},
                                 {"lastUpdate", std::move(dateUpdate)}};
  return StartFormCall(BuildPostUrl(urlAPISaveCostumeItemAvailable), std::move(form),
                       [onCostumeItemAvailableSaved =
                            std::move(onCostumeItemAvailableSaved)](const ServerResponseDataRAW& raw) {
                         static constexpr UploadLogs kLogs{
                             "[ServerManager] ATENCION: Error de conectividad en la respuesta del "
                             "SaveCostumeItemAvailableForUser.",
                             "[ServerManager] ATENCION: No se ha podido parsear la respuesta del "
                             "SaveCostumeItemAvailableForUser.",
                             nullptr};
                         // With CodeIsOne and no failure text, a refusal leaves no warning in the
                         // log; the callback still gets RESPONSE_ERROR with the server's message.
                         auto [answerStatus, error, superseded] =
                             JudgeUpload(raw, SuccessTest::CodeIsOne, kLogs);
                         ServerResponse response(answerStatus, std::move(error));
                         response.superseded = superseded;
                         onCostumeItemAvailableSaved(response);
                       });
}

// Sends the same fields as SavePlayerInfo, to another path, so the request carries the name,
// handedness and worn items along with the reset. The answer is judged the same way: CODE 1 or
// refused.
engine::TaskHandle ServerManager::ResetUserData(std::string idUserAtServer, std::string name,
                                                std::string surname, bool leftHanded,
                                                const CostumeItemsDictionary& dictCostumeItemsEquipped,
                                                std::string dateUpdate,
                                                std::function<void(const ServerResponse&)> onResetUserData) {
  return StartFormCall(
      BuildPostUrl(urlAPIResetUserData),
      PlayerInfoForm(idUserAtServer, projectId, name, surname, leftHanded, dateUpdate,
                     dictCostumeItemsEquipped),
      [onResetUserData = std::move(onResetUserData)](const ServerResponseDataRAW& raw) {
        static constexpr UploadLogs kLogs{
            "[ServerManager] ATENCION: Error de conectividad en la respuesta del ResetUserData.",
            "[ServerManager] ATENCION: No se ha podido parsear la respuesta del ResetUserData.", nullptr};
        auto [answerStatus, error, superseded] = JudgeUpload(raw, SuccessTest::CodeIsOne, kLogs);
        ServerResponse response(answerStatus, std::move(error));
        // The constructor call does not carry the flag, so it has to be copied before the callback
        // runs; otherwise the callback could not see that the server kept a newer value.
        response.superseded = superseded;
        onResetUserData(response);
      });
}

}  // namespace Tavol_Server
