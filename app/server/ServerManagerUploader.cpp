/*
 * Forwards storage's uploads to the current ServerManager and brings the answers back through
 * storage's callbacks. The instance is looked up anew in each call and no pointer is kept, so a
 * manager created or removed between two calls is noticed by the next one. With an instance, the
 * arguments go through unchanged. Without one, an upload sends nothing and its callback isn't
 * called, so IsOnline has to be asked first by code that waits for an answer.
 */
#include "app/server/ServerManagerUploader.h"

#include <utility>

#include "app/server/ServerManager.h"

namespace Tavol_Server {

bool ServerManagerUploader::IsOnline() const {
  // Instance() may return null, so the pointer is tested before the manager's own answer is used;
  // the && keeps a null from being dereferenced.
  const ServerManager* server = ServerManager::Instance();
  return server != nullptr && server->IsOnline();
}

void ServerManagerUploader::SaveProgress(const std::string& studentCode, int robotScore,
                                         int numSuccessfullExercises, const std::string& idSlot, int idCurso,
                                         int numComodines, const std::string& dateUpdate,
                                         Callback onSaveProgress) {
  // The pointer lives only inside this if, which keeps the null test and the use together.
  if (ServerManager* server = ServerManager::Instance()) {
    // The manager answers with a ServerResponseSaveProgress. The lambda owns the callback and
    // passes the response on as the type that storage's Callback accepts. The returned task handle
    // isn't kept, so the callback is the only way to learn the outcome.
    server->SaveProgress(
        studentCode, robotScore, numSuccessfullExercises, idSlot, idCurso, numComodines, dateUpdate,
        [callback = std::move(onSaveProgress)](const Tavol_Server::ServerResponseSaveProgress& r) {
          callback(r);
        });
  }
}

void ServerManagerUploader::SaveRobotSession(const std::string& studentCode, int robotScore,
                                             int numSuccessfullExercises,
                                             const std::vector<std::string>& arrayIdSlotsWithFails,
                                             const std::string& dateUpdate, Callback onSaveRobotSession) {
  if (ServerManager* server = ServerManager::Instance()) {
    // Adapts the callback as SaveProgress does, since this answer also has a response type of its
    // own.
    server->SaveRobotSession(
        studentCode, robotScore, numSuccessfullExercises, arrayIdSlotsWithFails, dateUpdate,
        [callback = std::move(onSaveRobotSession)](const Tavol_Server::ServerResponseSaveRobotSession& r) {
          callback(r);
        });
  }
}

void ServerManagerUploader::UpdateRobotScore(const std::string& studentCode, int robotScore,
                                             const std::string& dateUpdate, Callback onRobotScoreUpdated) {
  if (ServerManager* server = ServerManager::Instance()) {
    // No adapting lambda is needed here: the manager's callback takes a plain ServerResponse, so
    // storage's callback can be moved straight in.
    server->UpdateRobotScore(studentCode, robotScore, dateUpdate, std::move(onRobotScoreUpdated));
  }
}

void ServerManagerUploader::SavePlayerInfo(const std::string& idUserAtServer, const std::string& name,
                                           const std::string& surname, bool leftHanded,
                                           const CostumeMap& dictCostumeItemsEquipped,
                                           const std::string& dateUpdate, Callback onCostumeItemsSaved) {
  if (ServerManager* server = ServerManager::Instance()) {
    // The costume map is passed by reference; the manager copies its entries into the form before
    // it starts the call.
    server->SavePlayerInfo(idUserAtServer, name, surname, leftHanded, dictCostumeItemsEquipped, dateUpdate,
                           std::move(onCostumeItemsSaved));
  }
}

void ServerManagerUploader::SaveCostumeItemAvailableForUser(const std::string& idUserAtServer,
                                                            const std::string& idCostumeItem, int category,
                                                            const std::string& dateWhenAvailable,
                                                            const std::string& dateUpdate,
                                                            Callback onCostumeItemAvailableSaved) {
  if (ServerManager* server = ServerManager::Instance()) {
    // The two dates are both strings and stand side by side, so a swap would compile: first the
    // date of availability, then the update date.
    server->SaveCostumeItemAvailableForUser(idUserAtServer, idCostumeItem, category, dateWhenAvailable,
                                            dateUpdate, std::move(onCostumeItemAvailableSaved));
  }
}

void ServerManagerUploader::ResetUserData(const std::string& idUserAtServer, const std::string& name,
                                          const std::string& surname, bool leftHanded,
                                          const CostumeMap& dictCostumeItemsEquipped,
                                          const std::string& dateUpdate, Callback onResetUserData) {
  if (ServerManager* server = ServerManager::Instance()) {
    // Takes the same values in the same order as SavePlayerInfo, so only the method called here
    // makes it a reset.
    server->ResetUserData(idUserAtServer, name, surname, leftHanded, dictCostumeItemsEquipped, dateUpdate,
                          std::move(onResetUserData));
  }
}

void ServerManagerUploader::LogOut(const std::string& idUser, const std::string& deviceId,
                                   Callback onLogOut) {
  if (ServerManager* server = ServerManager::Instance()) {
    // The ids are copied into the manager's by-value parameters, so the caller's strings needn't
    // outlive this call.
    server->LogOut(idUser, deviceId, std::move(onLogOut));
  }
}

}  // namespace Tavol_Server
