#include "app/storage/StorageManager.h"

#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Storage {
namespace {

using Tavol_Server::ServerResponse;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

constexpr int kCostumeParts = 8;

std::string ErrorMessageOf(const ServerResponse& response) { return response.ErrorMessage(); }

}  // namespace

void StorageManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  if (defaultUserLoader) {
    StartTask(LoadDefaultUserThenInit());
    return;
  }
  Init();
}

engine::Task StorageManager::LoadDefaultUserThenInit() {
  engine::Task load = defaultUserLoader(&defaultUserInfo);
  co_await load;
  if (defaultUserInfo.listDefaultUsers.empty()) {
    engine::Log::Error(
        "[StorageManager] ERROR: No hay jugadores por defecto; una BBDD nueva se crea sin jugadores.");
  }
  Init();
}

void StorageManager::OnDestroy() {
  *alive_ = false;
  Singleton<StorageManager>::OnDestroy();
}

AppConnectionType StorageManager::GetConnectionType() const {
  return connectionHolder != nullptr ? connectionHolder->GetConnectionType() : connectionType_;
}

void StorageManager::SetConnectionType(AppConnectionType type) {
  if (connectionHolder != nullptr) {
    connectionHolder->SetConnectionType(type);
  } else {
    connectionType_ = type;
  }
}

bool StorageManager::IsConnected() const {
  const AppConnectionType type = GetConnectionType();
  return type == AppConnectionType::CONNECTED_TO_SCHOOL || type == AppConnectionType::REGISTERED_WITH_PARENTS;
}

bool StorageManager::IsOnline() const {
  return uploader != nullptr ? uploader->IsOnline() : offlineUploader_.IsOnline();
}

IStorageUploader& StorageManager::Uploader() { return uploader != nullptr ? *uploader : offlineUploader_; }

IStorageUploader::Callback StorageManager::Guard(std::function<void(const ServerResponse&)> handler) {
  std::weak_ptr<bool> alive = alive_;
  return [alive, handler = std::move(handler)](const ServerResponse& response) {
    const auto live = alive.lock();
    if (live && *live) {
      handler(response);
    }
  };
}

void StorageManager::Init() {
  engine::Log::Info("Soy el storageManager y estoy en init!!!");
  const std::filesystem::path folder = dataFolder.empty() ? world().platform().dataFolder() : dataFolder;
  engine::KeyStore::Options keyOptions = keyStoreOptions;
  keyStore_ = std::make_unique<engine::KeyStore>(std::move(keyOptions));
  tokenProtector_ = std::make_unique<TokenProtector>(*keyStore_);
  databaseManager_ = std::make_unique<DatabaseManager>(folder, defaultUserInfo, *tokenProtector_);

  // A database that cannot be created or read still lets start-up go on; the error line says why, and
  // later operations report the SQLite error to their callers.
  bool usable = false;
  try {
    usable = databaseManager_->CreateDatabase();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[StorageManager] ERROR: No se ha podido crear la BBDD: ") + e.what());
  }
  if (usable) {
    engine::Log::Info("He creado la BBDD!!!");
    try {
      RestoreDefaultPlayersWhenNoneExist();
      std::string email;
      if (IsAnyUserLogged(email)) {
        SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
      }
      if (IsAnyStudentConnected()) {
        SetConnectionType(AppConnectionType::CONNECTED_TO_SCHOOL);
      }
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("[StorageManager] ERROR: No se ha podido leer la BBDD: ") + e.what());
    }
  }
  SetLoaded();
  engine::Log::Info("StorageManager Inicializado!");
}

// Signing in or out empties the player tables and then refills them, one statement at a time. A run that
// ended between the two leaves no player at all; the next start then comes back signed out with the
// default players rather than with an empty player list.
void StorageManager::RestoreDefaultPlayersWhenNoneExist() {
  if (defaultUserInfo.listDefaultUsers.empty() || !databaseManager_->GetAllUserIds().empty()) {
    return;
  }
  engine::Log::Warning(
      "[StorageManager] ATENCION: No hay jugadores en la BBDD; se restauran los jugadores por defecto.");
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
}

// ---------------------------------------------------------------------------------------------------
// Upload batches

StorageManager::UploadBatch::UploadBatch(StorageManager& storage) : storage_(storage) {
  ++storage_.uploadBatchDepth_;
}

StorageManager::UploadBatch::~UploadBatch() {
  if (--storage_.uploadBatchDepth_ == 0) {
    storage_.batchReads_.clear();
  }
}

std::string StorageManager::ServerIdFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::serverId,
                     [&] { return databaseManager_->GetIdStudentForUser(idUser); });
}

std::optional<RecordRobot> StorageManager::RobotFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::robot, [&] { return databaseManager_->GetRobotData(idUser); });
}

std::string StorageManager::LastUpdateTextFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::lastUpdate,
                     [&] { return databaseManager_->GetLastUpdateForUser(idUser); });
}

// ---------------------------------------------------------------------------------------------------
// Reads

std::vector<RecordExercise> StorageManager::GetExercisesSavedForSlot(int idUser, int area, int curso,
                                                                     const std::string& slotId) {
  return databaseManager_->GetExercises(idUser, area, curso, slotId);
}

std::optional<RecordSlotProgress> StorageManager::GetProgressForSlot(int idUser, int area, int curso,
                                                                     const std::string& slotId) {
  return databaseManager_->GetProgress(idUser, area, curso, slotId);
}

std::optional<RecordUser> StorageManager::GetCurrentUserInfo() {
  return databaseManager_->GetCurrentUserInfo();
}

std::optional<RecordUser> StorageManager::GetUserInfo(int userId) {
  return databaseManager_->GetUserInfo(userId);
}

std::vector<RecordUser> StorageManager::GetAllUsersInfo() { return databaseManager_->GetAllUsersInfo(); }

std::vector<std::string> StorageManager::GetAllCostumesIdsAvailablesForUser(int idUser) {
  return databaseManager_->GetAvailableCostumeIdsForUser(idUser);
}

std::optional<RecordRobot> StorageManager::GetRobotData(int idUser) {
  return databaseManager_->GetRobotData(idUser);
}

int StorageManager::GetIdForCurrentUser() { return databaseManager_->GetIdUserForCurrentUser(); }

std::string StorageManager::GetIdUserAtServerForIdUser(int idUser) {
  return databaseManager_->GetIdStudentForUser(idUser);
}

std::string StorageManager::GetIdUserAtServerForCurrentUser() {
  return databaseManager_->GetIdStudentForUser(databaseManager_->GetIdUserForCurrentUser());
}

DateTime StorageManager::GetDateLastUpdateForUser(int idUser) {
  return Utils::GetDateFromString(LastUpdateTextFor(idUser));
}

StorageManager::CostumeMap StorageManager::BuildCostumeMap(const std::vector<std::string>& listIds) {
  CostumeMap map;
  for (int part = 0; part < kCostumeParts; ++part) {
    map[part] = std::string();
  }
  for (const std::string& id : listIds) {
    const int category = databaseManager_->GetCategoryForCostumeItem(id);
    if (category >= 0 && category < kCostumeParts) {
      map[category] = id;
    }
  }
  return map;
}

StorageManager::CostumeMap StorageManager::GetAvatarItemsEquippedForUser(int idUser) {
  const auto user = databaseManager_->GetUserInfo(idUser);
  return BuildCostumeMap(user ? user->listCostumeItemsEquipped : std::vector<std::string>{});
}

bool StorageManager::IsAnyUserLogged(std::string& email) {
  const auto logged = databaseManager_->GetLoggedUser();
  email = logged ? logged->email : std::string();
  return logged.has_value();
}

std::string StorageManager::GetCurrentLoggedUserId() {
  const auto logged = databaseManager_->GetLoggedUser();
  return logged ? logged->idUser : std::string();
}

bool StorageManager::IsAnyStudentConnected() {
  const auto current = databaseManager_->GetCurrentUserInfo();
  return current && current->connectedToSchool;
}

// ---------------------------------------------------------------------------------------------------
// Local changes

void StorageManager::SaveProgressForSlot(int idUser, int area, int curso, const std::string& slotId,
                                         int numExercisesCompleted, int numComodines) {
  databaseManager_->SaveProgress(idUser, area, curso, slotId, numExercisesCompleted, numComodines);
  if (IsConnected()) {
    const DateTime now = Utils::GetCurrentDate();
    UploadProgressForSlotToServer(idUser, area, curso, slotId, numExercisesCompleted, numComodines, now);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
  }
}

void StorageManager::SaveUserInfo(int idUser, const std::string& name, const std::string& surname,
                                  bool leftHanded, const std::vector<std::string>& listCostumes) {
  databaseManager_->SaveUserInfo(idUser, name, surname, leftHanded, listCostumes);
  if (IsConnected()) {
    const DateTime now = Utils::GetCurrentDate();
    UploadUserInfoToServer(idUser, name, surname, leftHanded, listCostumes, now);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
  }
}

void StorageManager::SaveNewCostume(int idUser, const std::string& idCostumeItem, int categoriaAvatarItem) {
  const DateTime now = Utils::GetCurrentDate();
  databaseManager_->SaveNewCostumeItemForUser(idUser, idCostumeItem, categoriaAvatarItem,
                                              Utils::GetDateAsString(now));
  if (IsConnected()) {
    UploadNewCostumeItemToServer(idUser, idCostumeItem, categoriaAvatarItem, now, now);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
  }
}

void StorageManager::SaveRobotSession(int userId, int curso, int numExercisesCompletedWithSuccess,
                                      const std::string& idSlotRefuerzo, int score,
                                      const std::vector<std::string>& listSlotsWithFails) {
  const DateTime now = Utils::GetCurrentDate();
  databaseManager_->SaveRobotSession(userId, now, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo,
                                     score, listSlotsWithFails);
  if (IsConnected()) {
    UploadRobotSessionToServer(userId, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo, score,
                               listSlotsWithFails, now, now);
    databaseManager_->SaveLastUpdateDateForUser(userId, Utils::GetDateAsString(now));
  }
}

void StorageManager::ResetUserDataToDefaults(int idUser) {
  databaseManager_->ResetUserDataToDefaults(idUser);
  if (idUser == databaseManager_->GetIdUserForCurrentUser()) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
  if (IsConnected()) {
    const DateTime now = Utils::GetCurrentDate();
    ResetUserDataAtServer(idUser, now);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
  }
}

void StorageManager::UpdateRobotScore(int userId, int score) {
  databaseManager_->UpdateRobotScoreForUser(userId, score);
  const DateTime date = databaseManager_->UpdateLastUpdateWithCurrentDate();
  if (IsConnected() && IsOnline()) {
    UploadRobotScoreToServer(userId, score, date);
    databaseManager_->SaveLastUpdateDateForUser(userId, Utils::GetDateAsString(date));
  }
}

void StorageManager::ChangeCurrentUser(int idUser) {
  databaseManager_->UpdateCurrentUser(idUser);
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::UpdateRobotLastScoreCheckForUser(int userId) {
  databaseManager_->UpdateRobotLastScoreCheckForUser(userId, Utils::GetCurrentDate());
}

// ---------------------------------------------------------------------------------------------------
// Uploads

namespace {

void LogMissingServerId(int idUser) {
  engine::Log::Error("[StorageManager] ERROR: No se ha recuperado el id de alumno para el usuario: " +
                     std::to_string(idUser));
}

}  // namespace

void StorageManager::UploadProgressForSlotToServer(int idUser, int area, int curso, const std::string& slotId,
                                                   int numExercisesCompleted, int numComodines,
                                                   DateTime dateUpdate) {
  const std::string serverId = ServerIdFor(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return;
  }
  if (!IsOnline()) {
    databaseManager_->SetProgressNotUploaded(idUser, area, curso, slotId, false);
    return;
  }
  engine::Log::Warning(
      "ATENCION: Estamos enviando la puntuacion del robot con el progreso del slot. No se si tiene sentido.");
  const auto robot = RobotFor(idUser);
  const int robotScore = robot ? robot->score : 0;
  Uploader().SaveProgress(
      serverId, robotScore, numExercisesCompleted, slotId, curso, numComodines,
      Utils::GetDateAsString(dateUpdate),
      Guard([this, idUser, area, curso, slotId](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido enviar la info de progreso al server: " +
              ErrorMessageOf(response));
        }
        databaseManager_->SetProgressNotUploaded(idUser, area, curso, slotId, !response.HasErrors());
      }));
}

void StorageManager::UploadUserInfoToServer(int idUser, const std::string& name, const std::string& surname,
                                            bool leftHanded,
                                            const std::vector<std::string>& listIdsCostumeItems,
                                            DateTime dateUpdate) {
  const std::string serverId = ServerIdFor(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return;
  }
  if (!IsOnline()) {
    databaseManager_->SetUserInfoNotUploaded(idUser, false);
    return;
  }
  Uploader().SavePlayerInfo(
      serverId, name, surname, leftHanded, BuildCostumeMap(listIdsCostumeItems),
      Utils::GetDateAsString(dateUpdate), Guard([this, idUser](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el "
              "server: " +
              ErrorMessageOf(response));
        }
        databaseManager_->SetUserInfoNotUploaded(idUser, !response.HasErrors());
      }));
}

void StorageManager::UploadNewCostumeItemToServer(int idUser, const std::string& idAvatar, int category,
                                                  DateTime dateWhenAvailable, DateTime dateUpdate) {
  const std::string serverId = ServerIdFor(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return;
  }
  if (!IsOnline()) {
    databaseManager_->SetCostumeItemNotUploaded(idUser, idAvatar, false);
    return;
  }
  Uploader().SaveCostumeItemAvailableForUser(
      serverId, idAvatar, category, Utils::GetDateAsString(dateWhenAvailable),
      Utils::GetDateAsString(dateUpdate), Guard([this, idUser, idAvatar](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el server: " +
              ErrorMessageOf(response));
        }
        databaseManager_->SetCostumeItemNotUploaded(idUser, idAvatar, !response.HasErrors());
      }));
}

void StorageManager::UploadRobotSessionToServer(int userId, int /*curso*/,
                                                int numExercisesCompletedWithSuccess,
                                                const std::string& /*idSlotRefuerzo*/, int score,
                                                const std::vector<std::string>& listSlotsWithFails,
                                                DateTime /*dateSession*/, DateTime dateUpdate) {
  const std::string serverId = ServerIdFor(userId);
  if (serverId.empty()) {
    LogMissingServerId(userId);
    return;
  }
  const auto robot = RobotFor(userId);
  const int idLastSession = robot ? robot->idLastSession : 0;
  if (!IsOnline()) {
    databaseManager_->SetRobotSessionNotUploaded(idLastSession, false);
    return;
  }
  Uploader().SaveRobotSession(
      serverId, score, numExercisesCompletedWithSuccess, listSlotsWithFails,
      Utils::GetDateAsString(dateUpdate), Guard([this, idLastSession](const ServerResponse& response) {
        databaseManager_->SetRobotSessionNotUploaded(idLastSession, !response.HasErrors());
      }));
}

void StorageManager::UploadRobotScoreToServer(int idUser, int robotScore, DateTime dateUpdate) {
  const std::string serverId = ServerIdFor(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return;
  }
  if (!IsOnline()) {
    databaseManager_->SetRobotScoreNotUploaded(idUser, false);
    return;
  }
  Uploader().UpdateRobotScore(serverId, robotScore, Utils::GetDateAsString(dateUpdate),
                              Guard([this, idUser](const ServerResponse& response) {
                                databaseManager_->SetRobotScoreNotUploaded(idUser, !response.HasErrors());
                              }));
}

void StorageManager::ResetUserDataAtServer(int idUser, DateTime dateUpdate) {
  if (!IsOnline()) {
    databaseManager_->SetUserInfoNotUploaded(idUser, false);
    return;
  }
  const std::string serverId = GetIdUserAtServerForIdUser(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return;
  }
  const auto user = databaseManager_->GetUserInfo(idUser);
  if (!user) {
    return;
  }
  Uploader().ResetUserData(
      serverId, user->name, user->surname, user->leftHanded, BuildCostumeMap(user->listCostumeItemsEquipped),
      Utils::GetDateAsString(dateUpdate), Guard([this, idUser](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido resetear los datos del usuario en el "
              "server: " +
              ErrorMessageOf(response));
        }
        databaseManager_->SetUserInfoNotUploaded(idUser, !response.HasErrors());
      }));
}

// ---------------------------------------------------------------------------------------------------
// Accounts

void StorageManager::OnStudentLogIn(const std::string& idStudent,
                                    const Tavol_Server::ServerResponseAllUserData& userData) {
  databaseManager_->DeleteAllTablesData();
  RecordUser record;
  record.idUserAtServer = idStudent;
  record.name = userData.name;
  record.surname = userData.surname;
  record.leftHanded = userData.zurdo == 1;
  databaseManager_->CreateUserWithInfo(record, true, true);
  UpdatePlayerDataAfterLogin(idStudent, userData);
}

void StorageManager::UpdatePlayerDataAfterLogin(const std::string& idUserAtServer,
                                                const Tavol_Server::ServerResponseAllUserData& data) {
  const int idUser = databaseManager_->GetIdUserForIdUserAtServer(idUserAtServer);
  databaseManager_->SaveLastUpdateDateForUser(idUser, data.lastUpdate);
  for (const auto& item : data.listCostumesAvailablesByUsers) {
    databaseManager_->SaveNewCostumeItemForUser(idUser, item.idCostumeItem, item.category,
                                                item.dateWhenAvailable);
  }
  databaseManager_->SaveEquippedCostumeItems(idUser, data.listCostumesEquipped);
  for (const auto& progress : data.listProgressData) {
    databaseManager_->SaveProgress(idUser, progress.areaId, progress.curso, progress.slotId,
                                   progress.numExercisesCompleted, progress.numComodines);
  }
  databaseManager_->SaveRobotSession(idUser, Utils::GetDateMinValue(), 1, 20, std::string(), data.robotScore,
                                     {});
  const int current = databaseManager_->GetIdUserForCurrentUser();
  if (current != 0 && idUserAtServer == databaseManager_->GetIdStudentForUser(current)) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
}

void StorageManager::OnStudentLogOut() {
  LogoutAtServer(GetIdUserAtServerForCurrentUser(), world().platform().DeviceIdentifier());
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::OnUserRegistered(const std::string& idUserLogged, const std::string& email,
                                      const std::string& token,
                                      const Tavol_Server::PlayersInfoMap& dictPlayersInfo) {
  databaseManager_->DeleteAllTablesData();
  databaseManager_->InsertLoggedUser(idUserLogged, email, token);
  bool first = true;
  for (const auto& [serverId, info] : dictPlayersInfo) {
    RecordUser record;
    record.idUserAtServer = serverId;
    record.name = info.name;
    record.surname = info.surname;
    record.leftHanded = info.leftHanded;
    record.listCostumeItemsEquipped = info.costumesEquipped;
    databaseManager_->CreateUserWithInfo(record, first, false);
    first = false;
  }
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::OnUserLoggedIn(const std::string& idUserLogged, const std::string& email,
                                    const std::string& token, const std::string& idPlayerSelected,
                                    const std::vector<Tavol_Server::RegisterStudent>& listPlayersFromServer) {
  databaseManager_->DeleteAllTablesData();
  databaseManager_->InsertLoggedUser(idUserLogged, email, token);
  for (const auto& student : listPlayersFromServer) {
    RecordUser record;
    record.idUserAtServer = student.studentId.value_or("");
    record.name = student.name.value_or("");
    record.surname = student.surname.value_or("");
    record.leftHanded = student.zurdo == 1;
    record.dateLastUpdate = student.lastUpdate.value_or("");
    databaseManager_->CreateUserWithInfo(
        record, student.studentId.has_value() && *student.studentId == idPlayerSelected, false);
  }
}

void StorageManager::OnUserLoggedOut() {
  LogoutAtServer(GetCurrentLoggedUserId(), world().platform().DeviceIdentifier());
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::LogoutAtServer(const std::string& idUser, const std::string& deviceId) {
  if (!IsOnline()) {
    return;
  }
  Uploader().LogOut(
      idUser, deviceId, Guard([](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning("[StorageManager] ERROR: No se ha podido hacer logout en el server: " +
                               ErrorMessageOf(response));
        }
      }));
}

// ---------------------------------------------------------------------------------------------------
// Server data replacing local data

void StorageManager::UpdatePlayerFromServerData(const std::string& /*idUserAtServer*/,
                                                const Tavol_Server::ServerResponseAllUserData& data) {
  const int idUser = databaseManager_->GetIdUserForIdUserAtServer(data.studentId);
  UpdateUserWithDataFromServer(idUser, data);
  databaseManager_->DeleteProgressForUser(idUser);
  UpdateProgressWithDataFromServer(idUser, data.listProgressData);
  if (data.robotScore > 0) {
    UpdateRobotWithDataFromServer(idUser, data.robotScore);
  }
  databaseManager_->DeleteCostumesAvailablesForUser(idUser);
  UpdateCostumesAvailablesWithDataFromServer(idUser, data.listCostumesAvailablesByUsers);
  databaseManager_->DeleteCostumesEquippedByUser(idUser);
  databaseManager_->SaveEquippedCostumeItems(idUser, data.listCostumesEquipped);
  if (idUser == databaseManager_->GetIdUserForCurrentUser()) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
}

void StorageManager::UpdateUserWithDataFromServer(int idUser,
                                                  const Tavol_Server::ServerResponseAllUserData& data) {
  RecordUser record;
  record.id = idUser;
  record.idUserAtServer = data.studentId;
  record.name = data.name;
  record.surname = data.surname;
  record.leftHanded = data.zurdo == 1;
  record.dateLastUpdate = data.lastUpdate;
  databaseManager_->UpdateUser(record);
}

void StorageManager::UpdateProgressWithDataFromServer(
    int idUser, const std::vector<Tavol_Server::ProgressData>& listProgressData) {
  for (const auto& progress : listProgressData) {
    databaseManager_->SaveProgress(idUser, progress.areaId, progress.curso, progress.slotId,
                                   progress.numExercisesCompleted, progress.numComodines);
  }
}

void StorageManager::UpdateRobotWithDataFromServer(int idUser, int robotScore) {
  const auto robot = databaseManager_->GetRobotData(idUser);
  if (robot) {
    if (robot->score != robotScore) {
      databaseManager_->UpdateRobotScoreForUser(idUser, robotScore);
      databaseManager_->UpdateRobotLastScoreCheckForUser(idUser, Utils::GetCurrentDate());
    }
    return;
  }
  databaseManager_->SaveRobotSession(idUser, Utils::GetCurrentDate(), 1, 10, std::string(), robotScore, {});
}

void StorageManager::UpdateCostumesAvailablesWithDataFromServer(
    int idUser, const std::vector<Tavol_Server::CostumesAvailablesData>& list) {
  for (const auto& item : list) {
    databaseManager_->SaveNewCostumeItemForUser(idUser, item.idCostumeItem, item.category,
                                                item.dateWhenAvailable);
  }
}

void StorageManager::IgnoreDataNotUploadToServerForUser(int idUser) {
  databaseManager_->SetUserInfoNotUploaded(idUser, true);
  databaseManager_->SetAllProgressNotUploaded(idUser, true);
  databaseManager_->SetAllCostumeItemsNotUploaded(idUser, true);
  databaseManager_->SetAllRobotSessionNotUploaded(idUser, true);
  databaseManager_->SetAllRobotScoreNotUploaded(idUser, true);
}

}  // namespace Tavol_Storage
