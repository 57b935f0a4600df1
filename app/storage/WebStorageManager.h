#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Singleton.h"
#include "app/core/Utils.h"
#include "app/storage/DefaultUser_SO.h"
#include "app/storage/Records.h"

namespace Tavol_Storage {

// One costume item a player owns.
struct WebCostumesData {
  WebCostumesData() = default;
  WebCostumesData(std::string idCostumeItemValue, std::int32_t categoryValue, bool availableFromStartValue,
                  Tavol_Utils::DateTime dateWhenAvailableValue)
      : idCostumeItem(std::move(idCostumeItemValue)),
        category(categoryValue),
        availableFromStart(availableFromStartValue),
        dateWhenAvailable(dateWhenAvailableValue) {}
  std::string idCostumeItem;
  // An AvatarPart value.
  std::int32_t category = 0;
  bool availableFromStart = false;
  Tavol_Utils::DateTime dateWhenAvailable = Tavol_Utils::Utils::GetDateMinValue();

  bool operator==(const WebCostumesData&) const = default;
};

// The progress of one slot.
struct WebProgressData {
  WebProgressData() = default;
  WebProgressData(std::int32_t idAreaValue, std::int32_t idCursoValue, std::string idSlotValue,
                  std::int32_t numExercisesSuccessfulValue, std::int32_t numComodinesValue)
      : idArea(idAreaValue),
        idCurso(idCursoValue),
        idSlot(std::move(idSlotValue)),
        numComodines(numComodinesValue),
        numExercisesSuccessful(numExercisesSuccessfulValue) {}
  std::int32_t idArea = 0;
  std::int32_t idCurso = 0;
  std::string idSlot;
  std::int32_t numComodines = 0;
  std::int32_t numExercisesSuccessful = 0;

  RecordSlotProgress GetRecordSlotProgress() const;
  bool operator==(const WebProgressData&) const = default;
};

// The signed-in account. Kept in memory only; the token is never written or logged.
struct WebLoginData {
  std::string idUser;
  std::string email;
  std::string token;

  bool operator==(const WebLoginData&) const = default;
};

// One player with everything the in-memory storage keeps of it.
struct WebUserData {
  std::int32_t id = 0;
  std::string idUserAtServer;
  std::string name;
  std::string surname;
  bool connectedToSchool = false;
  bool leftHanded = false;
  bool currentSelected = false;
  std::vector<std::string> listCostumesEquipped;
  std::vector<WebCostumesData> listCostumesAvailables;
  std::int32_t robotScore = 0;
  Tavol_Utils::DateTime dateLastRobotSession = Tavol_Utils::Utils::GetDateMinValue();
  Tavol_Utils::DateTime dateLastRobotCheck = Tavol_Utils::Utils::GetDateMinValue();
  // One entry per slot id, whatever its area and course.
  std::map<std::string, WebProgressData> dictProgress;

  RecordUser GetRecordUser() const;
  // "Id: 1, IdServer: 1, name: Luna, score: 0"
  std::string ToString() const;
  bool operator==(const WebUserData&) const = default;
};

// Keeps every player's data in memory for the length of a run, for a build without the database.
// Started only by calling Init(). Dates of "now" come from `clock`, so tests can set the time.
//
// Not used by the game: nothing registers it or calls Init(); the game keeps everything in the SQLite
// database through StorageManager and DatabaseManager, which also marks changes for synchronisation. It
// exists for a build without a database file (a browser build, where a run keeps its data in memory),
// and its tests (WebStorageManagerTest) keep it working. Nothing here is saved past the run.
class WebStorageManager : public Tavol_Utils::Singleton<WebStorageManager> {
 public:
  using ClockFunction = std::function<Tavol_Utils::DateTime()>;

  DefaultUser_SO defaultUsersInfo;
  std::map<std::int32_t, WebUserData> dictUsersData;
  // The players as CreateDefaultUsers built them.
  std::vector<WebUserData> listUsersData;
  std::optional<WebLoginData> loginData;
  std::int32_t currentSelectedIdUser = 0;
  ClockFunction clock = [] { return Tavol_Utils::Utils::GetCurrentDate(); };

  void Init();

  void CreateDefaultUsers();
  WebUserData CreateUserWithDefaultData(std::int32_t idUser, bool currentSelected,
                                        const DefaultUserInfo& userInfo);
  void CreateUsersWithData(const std::vector<WebUserData>& listUsersDataValue);

  std::optional<WebUserData> GetUserData(std::int32_t idUser);
  std::optional<WebUserData> GetCurrentUserData();
  std::vector<WebUserData> GetAllUsersData() const;
  std::int32_t GetCurrentUserId() const { return currentSelectedIdUser; }
  std::string GetIdUserAtServerForIdUser(std::int32_t idUser);
  bool IsUserCurrentlySelected(std::int32_t idUser);
  bool IsUserCurrentlySelected(const std::string& idUserAtServer) const;
  std::int32_t GetIdUserForIdUserAtServer(const std::string& idUserAtServer) const;
  void UpdateUserData(const std::string& idUserAtServer, const WebUserData& userData);
  void UpdateCurrentUser(std::int32_t idUser);
  void ResetUserDataToDefaults(std::int32_t idUser);
  void SaveUserInfo(std::int32_t idUser, const std::string& name, const std::string& surname, bool leftHanded,
                    const std::vector<std::string>& listEquippedCostumes);

  std::optional<WebLoginData> GetLoginData() const { return loginData; }
  void SaveLoginData(const std::string& idUser, const std::string& email, const std::string& token);
  void DeleteLoginData() { loginData.reset(); }

  void SaveNewCostumeItemForUser(std::int32_t idUser, const std::string& idCostumeItem, std::int32_t category,
                                 bool avalilableFromStart, Tavol_Utils::DateTime dateWhenAvailable);
  void SaveEquippedCostumeItems(std::int32_t idUser, const std::vector<std::string>& ids);
  std::vector<std::string> GetEquippedCostumeIdsForUser(std::int32_t idUser);
  std::vector<WebCostumesData> GetAvailablesCostumesForUser(std::int32_t idUser);
  // The owned item ids, newest first.
  std::vector<std::string> GetAvailableCostumeIdsForUser(std::int32_t idUser);
  std::int32_t GetCategoryForCostumeItemEquippedByUser(std::int32_t idUser, const std::string& idCostumeItem);

  void SaveProgress(std::int32_t idUser, std::int32_t idArea, std::int32_t idCurso, const std::string& idSlot,
                    std::int32_t numExercisesSuccessful, std::int32_t numComodines);
  void UpdateProgressWithData(std::int32_t idUser, const std::vector<WebProgressData>& list);
  std::optional<WebProgressData> GetProgressForSlot(std::int32_t idUser, const std::string& idSlot);

  // Only the score and the dates are kept; the other values are accepted and dropped.
  void SaveRobotSession(std::int32_t idUser, Tavol_Utils::DateTime date, std::int32_t idCurso,
                        std::int32_t numExercisesCompletedWithSuccess, const std::string& idSlotRefuerzo,
                        std::int32_t score, const std::vector<std::string>& listSlotIdsFailed);
  std::int32_t GetRobotScoreForUser(std::int32_t idUser);
  void UpdateRobotScoreForUser(std::int32_t idUser, std::int32_t score);
  void UpdateRobotLastScoreCheckForUser(std::int32_t idUser, Tavol_Utils::DateTime dateCheck);

 private:
  // The stored player, or nullptr with the error line.
  WebUserData* FindUser(std::int32_t idUser);
  const WebUserData* FindUserByServerId(const std::string& idUserAtServer) const;
  std::vector<WebCostumesData> FromStartCostumes() const;
  Tavol_Utils::DateTime Now() const;
};

}  // namespace Tavol_Storage
