/*
 * Runs a two-step exchange between the local store and the server: first pull, then push. A
 * coroutine asks for the server's last update date, compares it with the local one and, if the
 * server's is later, fetches the player's data and merges it inside one database transaction. The
 * push then walks the rows still marked and hands each to the storage manager. The steps share the
 * status field and a pair of start and completion events, and the managers are looked up again
 * after each wait because they can disappear between frames.
 */
#include "app/server/SynchroManager.h"

#include <memory>
#include <optional>

#include "app/protocol/CultureDates.h"
#include "app/server/ServerManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Server {

using Tavol_Storage::StorageManager;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

void SynchroManager::Awake() {
  // When registration is refused, Init() is skipped: status keeps its NOT_AVAILABLE default and
  // SetLoaded() is not called.
  if (!RegisterInstance()) return;
  Init();
}

void SynchroManager::Init() {
  status = IsAvailable() ? tStatusForSynchro::AVAILABLE : tStatusForSynchro::NOT_AVAILABLE;
  SetLoaded();
  engine::Log::Info("SynchroManager inicializado.");
}

AppConnectionType SynchroManager::ConnectionType() const {
  // A source that has been set wins over storage, so a connection can be reported even when no
  // StorageManager exists. With neither, the answer is NO_CONNECTION.
  if (connectionTypeSource) return connectionTypeSource();
  if (StorageManager* storage = StorageManager::Instance()) return storage->GetConnectionType();
  return AppConnectionType::NO_CONNECTION;
}

bool SynchroManager::IsAvailable() const {
  const ServerManager* server = ServerManager::Instance();
  return ConnectionType() != AppConnectionType::NO_CONNECTION && server != nullptr && server->IsOnline();
}

void SynchroManager::Synchronize() { StartTask(SynchroWithServer()); }

engine::Task SynchroManager::SynchroWithServer() {
  engine::Task download = CheckDataNotDownloadedFromServerForCurrentUser();
  // The push runs however the download ended, including ERROR or unavailable, so a refused answer
  // does not hold back marked rows. It has to come second: the merge may drop marks on rows that
  // newer server data replaces, and pushing first would send those stale rows.
  co_await download;
  CheckDataNotUploadedToServer();
}

void SynchroManager::FinishDownloadStep(tStatusForSynchro finalStatus) {
  // The event goes out before the status changes, so a handler that reads GetStatus() during
  // Invoke() still sees SYNCHING.
  eventOnCompletedDownloadFromServer.Invoke();
  status = finalStatus;
}

engine::Task SynchroManager::CheckDataNotDownloadedFromServerForCurrentUser() {
  eventOnStartDownloadFromServer.Invoke();
  // Availability is asked again here instead of being taken from status. When it fails, the
  // completion event still pairs with the start event, and status keeps the value it had.
  if (!IsAvailable()) {
    eventOnCompletedDownloadFromServer.Invoke();
    co_return;
  }
  status = tStatusForSynchro::SYNCHING;
  StorageManager* storage = StorageManager::Instance();
  ServerManager* server = ServerManager::Instance();
  // IsAvailable() has just established that the server manager exists, but not storage, since
  // connectionTypeSource can report a connection without it.
  if (storage == nullptr) {
    engine::Log::Error("[SynchroManager] ERROR: No se ha podido recuperar la fecha del server.");
    FinishDownloadStep(tStatusForSynchro::ERROR);
    co_return;
  }
  // Both ids are read before the first wait, so the dates, the request and the merge all concern
  // the same player even if the selection changes meanwhile.
  const int idUser = storage->GetIdForCurrentUser();
  const std::string idUserAtServer = storage->GetIdUserAtServerForCurrentUser();

  // Answers land in shared slots: a request outlives this task if the task is stopped. A request task
  // that ends without calling back (its manager went away) counts as no answer.
  auto dateAnswer = std::make_shared<std::optional<ServerResponseLastUpdateDate>>();
  const engine::TaskHandle dateRequest = server->GetLastUpdateForUser(
      idUserAtServer, [dateAnswer](const ServerResponseLastUpdateDate& r) { dateAnswer->emplace(r); });
  engine::TaskScheduler& tasks = world().tasks();
  std::function<bool()> dateArrived = [dateAnswer, &tasks, dateRequest] {
    // The second condition ends the wait when the request task finishes without an answer; with
    // the first alone, this task would wait forever.
    return dateAnswer->has_value() || !tasks.IsRunning(dateRequest);
  };
  co_await engine::WaitUntil(dateArrived);

  // Starts as true so that a missing answer takes the same failure path as a rejected one; only a
  // valid response clears it.
  bool error = true;
  DateTime serverDate = Utils::GetDateMinValue();
  if (dateAnswer->has_value()) {
    serverDate = GetLastUpdateDateFromServerResponse(**dateAnswer, error);
  } else {
    engine::Log::Error(
        "[SynchroManager] ERROR: No se ha podido recuperar la fecha del ultimo update del servidor: ");
  }
  if (error) {
    eventOnCompletedDownloadFromServer.Invoke();
    engine::Log::Error("[SynchroManager] ERROR: No se ha podido recuperar la fecha del server.");
    status = tStatusForSynchro::ERROR;
    co_return;
  }

  storage = StorageManager::Instance();
  server = ServerManager::Instance();
  if (storage != nullptr && server != nullptr &&
      NeedToDownloadDataFromServer(serverDate, storage->GetDateLastUpdateForUser(idUser))) {
    auto dataAnswer = std::make_shared<std::optional<ServerResponseAllUserData>>();
    const engine::TaskHandle dataRequest = server->GetAllUserData(
        idUserAtServer, [dataAnswer](const ServerResponseAllUserData& r) { dataAnswer->emplace(r); });
    std::function<bool()> dataArrived = [dataAnswer, &tasks, dataRequest] {
      return dataAnswer->has_value() || !tasks.IsRunning(dataRequest);
    };
    co_await engine::WaitUntil(dataArrived);
    // The has_value() test must come first, because HasErrors() is read through the optional. With
    // no answer, the logged message is simply empty.
    if (!dataAnswer->has_value() || (*dataAnswer)->HasErrors()) {
      const std::string message = dataAnswer->has_value() ? (*dataAnswer)->ErrorMessage() : std::string();
      engine::Log::Error(
          "[SynchroManager] ERROR: No se han recibido todos los datos del alumno desde el server: " +
          message);
      FinishDownloadStep(tStatusForSynchro::ERROR);
      co_return;
    }
    storage = StorageManager::Instance();
    if (storage == nullptr) {
      FinishDownloadStep(tStatusForSynchro::ERROR);
      co_return;
    }
    // The server's data and the dropping of the player's marks commit together. A database error or an
    // answer about another player leaves the player as it was (still marked) and start-up goes on.
    bool replaced = false;
    try {
      // Nothing between opening the transaction and Commit() suspends the coroutine, so it cannot
      // stay open across frames. Keep co_await out of this block.
      Tavol_Storage::DatabaseManager::Transaction transaction(storage->databaseManager());
      replaced = storage->MergePlayerFromServerData(idUserAtServer, **dataAnswer);
      transaction.Commit();
    } catch (const std::exception& e) {
      engine::Log::Error(
          std::string("[SynchroManager] ERROR: No se han podido guardar los datos del alumno: ") + e.what());
      // Needed because Commit() can throw after the merge has already returned true; without the
      // reset, a failed write would end as SYNCHRONIZED.
      replaced = false;
    }
    if (!replaced) {
      FinishDownloadStep(tStatusForSynchro::ERROR);
      co_return;
    }
  }
  FinishDownloadStep(tStatusForSynchro::SYNCHRONIZED);
}

DateTime SynchroManager::GetLastUpdateDateFromServerResponse(
    const ServerResponseLastUpdateDate& serverResponse, bool& error) {
  // Only code 1 is accepted: a serverCode of 2 counts as a failure even if HasErrors() is false.
  // The error flag is written on both paths, so callers need not preset it.
  if (serverResponse.HasErrors() || serverResponse.serverCode != 1) {
    engine::Log::Error(
        "[SynchroManager] ERROR: No se ha podido recuperar la fecha del ultimo update del servidor: " +
        serverResponse.ErrorMessage());
    error = true;
    return Utils::GetDateMinValue();
  }
  error = false;
  return serverResponse.date;
}

bool SynchroManager::NeedToDownloadDataFromServer(DateTime dateUpdateServer, DateTime dateUpdateLocal) {
  // Equal dates mean no download. With 12/31/2099 10:00:00 on the server, an earlier local date
  // gives true; once the merge has stored that same date locally, the next comparison gives false.
  return dateUpdateServer > dateUpdateLocal;
}

void SynchroManager::CheckDataNotUploadedToServer() {
  // The checks only start uploads; nothing they do changes a player's server id, robot row or last
  // update date, so each of those is read once per player for the whole step.
  std::optional<StorageManager::UploadBatch> batch;
  // Declared outside the try block so that the batch stays alive through all five checks.
  if (StorageManager* storage = StorageManager::Instance()) batch.emplace(*storage);
  // A database that cannot be read leaves the marks for the next synchronisation.
  try {
    // One try block covers all the checks, so an exception in one skips those after it: if reading
    // costume items throws, progress, robot sessions and robot scores wait too, while user uploads
    // already started are unaffected.
    CheckUserDataPendingToSendToServer();
    CheckCostumeAvailablesPendingToSendToServer();
    CheckProgressNotUploadedToServer();
    CheckRobotSessionNotUploaded();
    CheckRobotScoreNotUploaded();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[SynchroManager] ERROR: No se han podido leer los datos pendientes: ") +
                       e.what());
  }
}

void SynchroManager::CheckUserDataPendingToSendToServer() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  // The date sent is the player's stored last update, not the current time, so a resend does not
  // make old data look newer. The other checks do the same.
  for (const auto& user : storage->databaseManager().GetUserDataNotUploaded()) {
    // The upload writes the date in the stored form, the one the server reads.
    storage->UploadUserInfoToServer(user.id, user.name, user.surname, user.leftHanded,
                                    user.listCostumeItemsEquipped,
                                    storage->GetDateLastUpdateForUser(user.id));
  }
}

void SynchroManager::CheckCostumeAvailablesPendingToSendToServer() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  for (const auto& item : storage->databaseManager().GetCostumeItemsNotUploaded()) {
    // Two different dates travel here: the day this player won the item, converted from its stored
    // text, and the player's last update.
    storage->UploadNewCostumeItemToServer(item.idUser, item.idCostumeItem, item.category,
                                          CultureDates::ReadStoredOrGeneral(item.dateWhenAvailable),
                                          storage->GetDateLastUpdateForUser(item.idUser));
  }
}

void SynchroManager::CheckProgressNotUploadedToServer() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  // A row holds the slot's latest state, not a history: a slot saved offline with 4 and then 5
  // exercises is sent once, with 5.
  for (const auto& progress : storage->databaseManager().GetProgressNotUploadedToServer()) {
    storage->UploadProgressForSlotToServer(progress.idUser, progress.area, progress.curso, progress.idSlot,
                                           progress.numExercisesCompleted, progress.numComodines,
                                           storage->GetDateLastUpdateForUser(progress.idUser));
  }
}

void SynchroManager::CheckRobotSessionNotUploaded() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  for (const auto& session : storage->databaseManager().GetLastRobotSessionsNotUploadedToServer()) {
    storage->UploadRobotSessionToServer(session.idUser, session.idCurso, session.numExercisesCompleted,
                                        session.idSlotRefuerzo, session.score, session.listIdSlotsFailed,
                                        session.dateLastSession,
                                        storage->GetDateLastUpdateForUser(session.idUser));
  }
}

void SynchroManager::CheckRobotScoreNotUploaded() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  // The score has its own mark, separate from those of the sessions, so a score lowered without a
  // new session is still sent.
  for (const auto& robot : storage->databaseManager().GetRobotScoreNotUploadedToServer()) {
    storage->UploadRobotScoreToServer(robot.idUser, robot.score,
                                      storage->GetDateLastUpdateForUser(robot.idUser));
  }
}

}  // namespace Tavol_Server
