/*
 * Holds the players, their progress, costumes and robot scores, plus the login data, in memory.
 * Init builds the players from defaultUsersInfo, which therefore has to be filled first, while
 * CreateUsersWithData fills the same map from given records. Most methods look a player up in
 * dictUsersData by local id through FindUser, then read or change the entry in place. The selected
 * player is recorded twice, in currentSelectedIdUser and in the player's own currentSelected flag,
 * and the two have to move together.
 */
#include "app/storage/WebStorageManager.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace Tavol_Storage {
namespace {

using Tavol_Utils::Utils;

// FindUser appends a local id to this text and UpdateUserData a server id, so the number in the
// log can be either.
const std::string kLogUserNotFound = "[WebStorageManager] ERROR: No se encuentra el usuario: ";

}  // namespace

// The successful exercises become the record's completed count; area, curso and slot are not
// carried over.
RecordSlotProgress WebProgressData::GetRecordSlotProgress() const {
  RecordSlotProgress record;
  record.numExercisesCompleted = numExercisesSuccessful;
  record.numComodines = numComodines;
  return record;
}

// Available costumes are reduced to their ids, losing category and date, and the robot score and
// dates are left out of the record.
RecordUser WebUserData::GetRecordUser() const {
  RecordUser record;
  record.id = id;
  record.idUserAtServer = idUserAtServer;
  record.name = name;
  record.surname = surname;
  record.leftHanded = leftHanded;
  record.connectedToSchool = connectedToSchool;
  record.listCostumeItemsEquipped = listCostumesEquipped;
  for (const auto& item : listCostumesAvailables)
    record.listCostumeItemsAvailables.push_back(item.idCostumeItem);
  return record;
}

std::string WebUserData::ToString() const {
  return "Id: " + std::to_string(id) + ", IdServer: " + idUserAtServer + ", name: " + name +
         ", score: " + std::to_string(robotScore);
}

// A clock, when set, replaces the system date, which lets the caller control the robot check dates
// stamped here.
Tavol_Utils::DateTime WebStorageManager::Now() const { return clock ? clock() : Utils::GetCurrentDate(); }

// The pointer leads into dictUsersData, so writing through it changes the stored player. It must
// not be kept across CreateDefaultUsers or CreateUsersWithData, which clear the map.
WebUserData* WebStorageManager::FindUser(std::int32_t idUser) {
  const auto it = dictUsersData.find(idUser);
  if (it == dictUsersData.end()) {
    engine::Log::Error(kLogUserNotFound + std::to_string(idUser));
    return nullptr;
  }
  return &it->second;
}

// Scans the players and stops at the first match. A miss is not logged here, so callers that treat
// it as an error report it themselves.
const WebUserData* WebStorageManager::FindUserByServerId(const std::string& idUserAtServer) const {
  for (const auto& [id, user] : dictUsersData) {
    if (user.idUserAtServer == idUserAtServer) return &user;
  }
  return nullptr;
}

// Starting items carry the minimum date, which places them after items won later when
// GetAvailableCostumeIdsForUser sorts by newest.
std::vector<WebCostumesData> WebStorageManager::FromStartCostumes() const {
  std::vector<WebCostumesData> owned;
  for (const auto& item : defaultUsersInfo.listCostumeItemsAvailablesFromStart) {
    owned.emplace_back(item.id, item.categoriaAvatarItem, true, Utils::GetDateMinValue());
  }
  return owned;
}

void WebStorageManager::Init() { CreateDefaultUsers(); }

// Local ids are positions in the default list, starting at 1, and the first player is selected.
// ResetUserDataToDefaults searches by the default's own idUser instead, so the list has to be
// numbered 1, 2, 3 in order for both to mean the same player.
void WebStorageManager::CreateDefaultUsers() {
  dictUsersData.clear();
  listUsersData.clear();
  std::int32_t position = 0;
  for (const auto& info : defaultUsersInfo.listDefaultUsers) {
    ++position;
    WebUserData user = CreateUserWithDefaultData(position, position == 1, info);
    // The map takes a copy before the list takes the original by move; swapping these two lines
    // would store a moved-from player in the map.
    dictUsersData[position] = user;
    listUsersData.push_back(std::move(user));
  }
}

// Builds a fresh record with no progress. It also has a side effect: passing true for
// currentSelected moves currentSelectedIdUser to this player, so a caller should pass it for one
// player only. The server id starts as the local id in text, for example 3 gives "3".
WebUserData WebStorageManager::CreateUserWithDefaultData(std::int32_t idUser, bool currentSelected,
                                                         const DefaultUserInfo& userInfo) {
  WebUserData user;
  user.id = idUser;
  user.idUserAtServer = std::to_string(idUser);
  user.name = userInfo.userName;
  user.surname = userInfo.userSurname;
  user.connectedToSchool = false;
  user.leftHanded = false;
  user.currentSelected = currentSelected;
  if (currentSelected) currentSelectedIdUser = idUser;
  user.robotScore = 0;
  user.dateLastRobotCheck = Now();
  user.dateLastRobotSession = Utils::GetDateMinValue();
  user.listCostumesEquipped = userInfo.listCostumeItemsEquiped;
  user.listCostumesAvailables = FromStartCostumes();
  return user;
}

// Progress and available costumes in the given records are dropped; each player starts with the
// starting costumes and no progress, to be filled by later calls such as UpdateProgressWithData.
void WebStorageManager::CreateUsersWithData(const std::vector<WebUserData>& listUsersDataValue) {
  dictUsersData.clear();
  // Player 1 is the fallback when no record is flagged as selected. If several are flagged, the
  // last one in the list sets the id.
  currentSelectedIdUser = 1;
  for (WebUserData user : listUsersDataValue) {
    if (user.currentSelected) currentSelectedIdUser = user.id;
    user.listCostumesAvailables = FromStartCostumes();
    user.dictProgress.clear();
    // std::move is only a cast here, so user.id is still intact when it is used as the key.
    dictUsersData[user.id] = std::move(user);
  }
}

// Gives a copy, so edits to the result do not reach the store; they have to go through one of the
// save or update methods.
std::optional<WebUserData> WebStorageManager::GetUserData(std::int32_t idUser) {
  const auto it = dictUsersData.find(idUser);
  if (it == dictUsersData.end()) {
    engine::Log::Error("[WebStorageManager] ERROR: No tenemos usuario actual seleccionado: " +
                       std::to_string(idUser));
    return std::nullopt;
  }
  return it->second;
}

std::optional<WebUserData> WebStorageManager::GetCurrentUserData() {
  return GetUserData(currentSelectedIdUser);
}

std::vector<WebUserData> WebStorageManager::GetAllUsersData() const {
  std::vector<WebUserData> users;
  users.reserve(dictUsersData.size());
  for (const auto& [id, user] : dictUsersData) users.push_back(user);
  return users;
}

std::string WebStorageManager::GetIdUserAtServerForIdUser(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  return user ? user->idUserAtServer : std::string();
}

bool WebStorageManager::IsUserCurrentlySelected(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  return user != nullptr && user->currentSelected;
}

// Unlike the overload taking a local id, an unknown server id gives false without a log entry.
bool WebStorageManager::IsUserCurrentlySelected(const std::string& idUserAtServer) const {
  return std::any_of(dictUsersData.begin(), dictUsersData.end(), [&](const auto& entry) {
    return entry.second.idUserAtServer == idUserAtServer && entry.second.currentSelected;
  });
}

// 0 means not found; it cannot clash with a default player, whose ids start at 1.
std::int32_t WebStorageManager::GetIdUserForIdUserAtServer(const std::string& idUserAtServer) const {
  if (const WebUserData* user = FindUserByServerId(idUserAtServer)) return user->id;
  engine::Log::Error("[WebStorageManager] ERROR: No se ha encontrado el id para el idUserAtServer: " +
                     idUserAtServer);
  return 0;
}

void WebStorageManager::UpdateUserData(const std::string& idUserAtServer, const WebUserData& userData) {
  const WebUserData* user = FindUserByServerId(idUserAtServer);
  if (user == nullptr) {
    // Nothing to replace: reported like any other player that is not stored.
    engine::Log::Error(kLogUserNotFound + idUserAtServer);
    return;
  }
  // The whole record is replaced, progress and costumes included, under the local id already in
  // use. userData should therefore carry that same id and the right selected flag, as neither is
  // adjusted here.
  dictUsersData[user->id] = userData;
}

// The target is looked up before anything changes, so an unknown id leaves the current selection
// alone.
void WebStorageManager::UpdateCurrentUser(std::int32_t idUser) {
  WebUserData* next = FindUser(idUser);
  if (next == nullptr) return;
  const auto current = dictUsersData.find(currentSelectedIdUser);
  // Clearing the old flag has to come before setting the new one: when the player is already
  // selected, both lines touch the same entry and it must end up true.
  if (current != dictUsersData.end()) current->second.currentSelected = false;
  next->currentSelected = true;
  currentSelectedIdUser = idUser;
}

// Replaces the entire record, so progress and won costumes go too. Comparing with
// currentSelectedIdUser keeps a selected player selected after the reset. Without matching
// defaults the player is left untouched.
void WebStorageManager::ResetUserDataToDefaults(std::int32_t idUser) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  const auto& defaults = defaultUsersInfo.listDefaultUsers;
  const auto info = std::find_if(defaults.begin(), defaults.end(), [&](const DefaultUserInfo& candidate) {
    return candidate.idUser == idUser;
  });
  if (info == defaults.end()) {
    engine::Log::Error(
        "[WebStorageManager] ERROR: No hemos encontrado los datos por defecto para el usuario: " +
        std::to_string(idUser));
    return;
  }
  *user = CreateUserWithDefaultData(idUser, idUser == currentSelectedIdUser, *info);
}

void WebStorageManager::SaveUserInfo(std::int32_t idUser, const std::string& name, const std::string& surname,
                                     bool leftHanded, const std::vector<std::string>& listEquippedCostumes) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->name = name;
  user->surname = surname;
  user->leftHanded = leftHanded;
  user->listCostumesEquipped = listEquippedCostumes;
}

// Only one login is held; saving again overwrites the id, email and token together.
void WebStorageManager::SaveLoginData(const std::string& idUser, const std::string& email,
                                      const std::string& token) {
  loginData = WebLoginData{idUser, email, token};
}

// The item is appended without checking whether the player already has it, so a repeated id yields
// a second entry.
void WebStorageManager::SaveNewCostumeItemForUser(std::int32_t idUser, const std::string& idCostumeItem,
                                                  std::int32_t category, bool avalilableFromStart,
                                                  Tavol_Utils::DateTime dateWhenAvailable) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->listCostumesAvailables.emplace_back(idCostumeItem, category, avalilableFromStart, dateWhenAvailable);
}

void WebStorageManager::SaveEquippedCostumeItems(std::int32_t idUser, const std::vector<std::string>& ids) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->listCostumesEquipped = ids;
}

// An empty list can mean nothing equipped or an unknown player; only the latter is logged.
std::vector<std::string> WebStorageManager::GetEquippedCostumeIdsForUser(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  return user ? user->listCostumesEquipped : std::vector<std::string>();
}

std::vector<WebCostumesData> WebStorageManager::GetAvailablesCostumesForUser(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  return user ? user->listCostumesAvailables : std::vector<WebCostumesData>();
}

std::vector<std::string> WebStorageManager::GetAvailableCostumeIdsForUser(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  if (user == nullptr) return {};
  // Sorted on a copy: asking for the ids leaves the stored order as it was.
  std::vector<WebCostumesData> items = user->listCostumesAvailables;
  // Newest first. The stable sort keeps the stored order for equal dates: starting items A and B
  // plus a later C come out as C, A, B.
  std::stable_sort(items.begin(), items.end(), [](const WebCostumesData& a, const WebCostumesData& b) {
    return a.dateWhenAvailable > b.dateWhenAvailable;
  });
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.idCostumeItem);
  return ids;
}

// The search runs over the available costumes, not the equipped ones, and takes the first entry
// with that id. An unknown player or item gives 0 and a log entry.
std::int32_t WebStorageManager::GetCategoryForCostumeItemEquippedByUser(std::int32_t idUser,
                                                                        const std::string& idCostumeItem) {
  const WebUserData* user = FindUser(idUser);
  if (user == nullptr) return 0;
  for (const auto& item : user->listCostumesAvailables) {
    if (item.idCostumeItem == idCostumeItem) return item.category;
  }
  engine::Log::Error("[WebStorageManager] ERROR: No se encuentra el costumeItem con id: " + idCostumeItem);
  return 0;
}

// Progress is keyed by slot id alone, with area and curso kept only inside the value. Saving
// replaces the earlier entry even if the new count is lower: 5 followed by 3 leaves 3.
void WebStorageManager::SaveProgress(std::int32_t idUser, std::int32_t idArea, std::int32_t idCurso,
                                     const std::string& idSlot, std::int32_t numExercisesSuccessful,
                                     std::int32_t numComodines) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->dictProgress[idSlot] = WebProgressData(idArea, idCurso, idSlot, numExercisesSuccessful, numComodines);
}

// Merges rather than replaces: slots absent from the list keep their progress, and if a slot
// appears twice the later entry wins.
void WebStorageManager::UpdateProgressWithData(std::int32_t idUser,
                                               const std::vector<WebProgressData>& list) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  for (const auto& progress : list) user->dictProgress[progress.idSlot] = progress;
}

// No value means either an unknown player, which FindUser logs, or a slot with nothing saved,
// which is a normal case and stays silent.
std::optional<WebProgressData> WebStorageManager::GetProgressForSlot(std::int32_t idUser,
                                                                     const std::string& idSlot) {
  const WebUserData* user = FindUser(idUser);
  if (user == nullptr) return std::nullopt;
  const auto it = user->dictProgress.find(idSlot);
  if (it == user->dictProgress.end()) return std::nullopt;
  return it->second;
}

// Only the score and dates are kept from a session. The score replaces the old one instead of
// adding to it, and the check date is taken from Now(), so it can differ from the session date
// passed in.
void WebStorageManager::SaveRobotSession(std::int32_t idUser, Tavol_Utils::DateTime date,
                                         std::int32_t /*idCurso*/,
                                         std::int32_t /*numExercisesCompletedWithSuccess*/,
                                         const std::string& /*idSlotRefuerzo*/, std::int32_t score,
                                         const std::vector<std::string>& /*listSlotIdsFailed*/) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->robotScore = score;
  user->dateLastRobotSession = date;
  user->dateLastRobotCheck = Now();
}

std::int32_t WebStorageManager::GetRobotScoreForUser(std::int32_t idUser) {
  const WebUserData* user = FindUser(idUser);
  return user ? user->robotScore : 0;
}

// Changes the score alone; the session and check dates stay as they were, unlike in
// SaveRobotSession.
void WebStorageManager::UpdateRobotScoreForUser(std::int32_t idUser, std::int32_t score) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->robotScore = score;
}

// Stores the caller's date as given, without consulting Now() or comparing it with the earlier
// check.
void WebStorageManager::UpdateRobotLastScoreCheckForUser(std::int32_t idUser,
                                                         Tavol_Utils::DateTime dateCheck) {
  WebUserData* user = FindUser(idUser);
  if (user == nullptr) return;
  user->dateLastRobotCheck = dateCheck;
}

}  // namespace Tavol_Storage
