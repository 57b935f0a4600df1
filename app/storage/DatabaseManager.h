#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Utils.h"
#include "app/storage/DefaultUser_SO.h"
#include "app/storage/Records.h"
#include "app/storage/TokenProtector.h"

namespace Tavol_Storage {

// Owns the player database file: its creation with the default players and every question or change
// the rest of the program has about stored player data. Each operation opens its own connection, runs
// its statements one by one (each commits by itself) and closes the connection before it returns.
// SQLite errors (SQLite::Exception) pass to the caller; nothing here catches or retries them.
// Values reach the statements as bound parameters; where a player id is part of the statement text it
// is written as a decimal integer.
//
// Speed without giving up safety:
// - The file is in write-ahead-log mode and connections commit with synchronous=NORMAL: a commit appends
//   to the log without waiting for the disk; the log is synced before it is copied into the database
//   (checkpoint). A power cut can lose the last commits made before it (a fraction of a second), never
//   the consistency of the file; a program crash loses nothing.
// - Connections share one page cache and one parsed schema (SQLite's shared cache), and while the
//   database is in use this object holds one idle connection that runs no statement. So opening an
//   operation's connection neither re-reads the schema nor rebuilds the log index, and closing it does
//   not checkpoint; the last checkpoint happens when this object goes away.
class DatabaseManager {
 public:
  // `dataFolder` is the application's persistent data folder; `tokenProtector` must outlive this object.
  DatabaseManager(std::filesystem::path dataFolder, DefaultUser_SO defaultUserInfo,
                  TokenProtector& tokenProtector);
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  DefaultUser_SO defaultUserInfo;
  std::string dbName = "database.db";
  std::string dbVersion = "0.1";

  // Creates and fills the database when the file does not exist. A new database is built under a
  // temporary name and renamed into place only when complete, so a crash part-way never leaves a
  // half-made file at the path. An existing file is used unchanged; when it is not a readable database
  // with the expected tables an error line is logged, the file is left as it is, and false comes back.
  // A usable file is switched to write-ahead-log mode (see above) when it is not in it yet.
  bool CreateDatabase();
  std::filesystem::path getDatabasePath() const;
  // An open connection on the file (which must exist).
  SQLite::Database createConnection() const;
  void CreateDefaultUsers();
  void CreateDefaultUser(const DefaultUserInfo& userInfo, const std::string& idAtServer, bool current);

  // Players.
  std::optional<RecordUser> GetCurrentUserInfo();
  std::optional<RecordUser> GetUserInfo(int userId);
  std::vector<int> GetAllUserIds();
  std::vector<RecordUser> GetAllUsersInfo();
  void UpdateCurrentUser(int idUser);
  void SaveUserInfo(int idUser, const std::string& name, const std::string& surname, bool leftHanded,
                    const std::vector<std::string>& listCostumeIds);
  void SaveEquippedCostumeItems(int idUser, const std::vector<std::string>& listCostumeIds);
  void UpdateUser(const RecordUser& recordUser);
  std::string GetIdStudentForUser(int idUser);
  int GetIdUserForIdUserAtServer(const std::string& idUserAtServer);
  int GetIdUserForCurrentUser();
  void SetUserInfoNotUploaded(int idUser, bool uploadedToServer);
  void SaveLastUpdateDateForUser(int idUser, const std::string& date);
  std::string GetLastUpdateForUser(int idUser);
  void CreateUserWithInfo(const RecordUser& recordUser, bool currentSelected, bool connectedToSchool);
  void ResetUserDataToDefaults(int idUser);
  void DeleteAllTablesData();

  // Costume items.
  std::vector<std::string> GetAvailableCostumeIdsForUser(int idUser);
  void SaveNewCostumeItemForUser(int idUser, const std::string& idCostumeItem, int category,
                                 const std::string& dateWhenAvailable);
  void SetCostumeItemNotUploaded(int idUser, const std::string& idCostumeItem, bool uploadedToServer);
  void SetAllCostumeItemsNotUploaded(int idUser, bool uploadedToServer);
  int GetCategoryForCostumeItem(const std::string& idCostumeItem);
  void DeleteCostumesAvailablesForUser(int idUser);
  void DeleteCostumesEquippedByUser(int idUser);
  std::vector<RecordCostumeItem> GetDefaultCostumeItemsEquippedForUser(int idUser,
                                                                       SQLite::Database& connection);

  // Progress and exercise cards.
  void SaveExercise(int idUser, int idArea, int idCurso, const std::string& idSlot,
                    const std::string& idExercise, bool successful);
  std::vector<RecordExercise> GetExercises(int idUser, int idArea, int idCurso, const std::string& idSlot);
  void SaveProgress(int idUser, int idArea, int idCurso, const std::string& idSlot, int numExercisesCompleted,
                    int numComodines);
  std::optional<RecordSlotProgress> GetProgress(int idUser, int idArea, int idCurso,
                                                const std::string& idSlot);
  void SetProgressNotUploaded(int idUser, int idArea, int idCurso, const std::string& idSlot, bool uploaded);
  void SetAllProgressNotUploaded(int idUser, bool uploaded);
  void DeleteProgressForUser(int idUser);

  // Robot.
  std::optional<RecordRobot> GetRobotData(int userId);
  void SaveRobotSession(int userId, Tavol_Utils::DateTime date, int idCurso, int numExercises,
                        const std::string& idSlotRefuerzo, int score,
                        const std::vector<std::string>& listSlotsWithFails);
  void UpdateRobotScoreForUser(int idUser, int score);
  void UpdateRobotLastScoreCheckForUser(int idUser, Tavol_Utils::DateTime dateLastScoreCheck);
  void SetRobotSessionNotUploaded(int idRobotSession, bool uploaded);
  void SetRobotScoreNotUploaded(int idUser, bool uploaded);
  void SetAllRobotScoreNotUploaded(int idUser, bool uploaded);
  void SetAllRobotSessionNotUploaded(int idUser, bool uploaded);
  RecordLastRobotSession GetLastRobotSessionForUser(int idUser);

  // Parent account and dates. The token is stored only in protected form; when it cannot be
  // protected the row is stored without a token.
  void InsertLoggedUser(const std::string& idUser, const std::string& email, const std::string& token);
  std::optional<RecordLoggedUser> GetLoggedUser();
  Tavol_Utils::DateTime UpdateLastUpdateWithCurrentDate();

  // Pending uploads.
  std::vector<RecordUser> GetUserDataNotUploaded();
  std::vector<RecordCostumeItemNotUploaded> GetCostumeItemsNotUploaded();
  std::vector<RecordProgressNotUploaded> GetProgressNotUploadedToServer();
  std::vector<RecordRobot> GetRobotScoreNotUploadedToServer();
  std::vector<RecordLastRobotSession> GetLastRobotSessionsNotUploadedToServer();

 private:
  static SQLite::Database Open(const std::filesystem::path& path, bool create);
  // Keeps one idle connection on the usable file at the path (see the class comment).
  void HoldFileOpen(const std::filesystem::path& path);
  // Drops the idle connection when the file at the path is no longer the one it holds.
  void CheckHeldFile(const std::filesystem::path& path) const;
  void BuildNewDatabase(const std::filesystem::path& path);
  void CreateDefaultUsersAt(const std::filesystem::path& path);
  void CreateDefaultUserAt(const std::filesystem::path& path, const DefaultUserInfo& userInfo,
                           const std::string& idAtServer, bool current);
  bool CheckExistingDatabase(const std::filesystem::path& path);
  std::optional<RecordUser> ReadUser(SQLite::Statement& query, bool withServerId);

  std::filesystem::path dataFolder_;
  TokenProtector& tokenProtector_;
  // The idle connection and the identity (device, inode) of the file it holds.
  mutable std::unique_ptr<SQLite::Database> heldConnection_;
  mutable std::pair<std::uint64_t, std::uint64_t> heldFile_{0, 0};
};

}  // namespace Tavol_Storage
