#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <map>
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
// its statements one by one (each commits by itself) and closes the connection before it returns; inside
// a Transaction scope they all share one connection and commit together.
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
  // What a local write does with the row's not-uploaded mark: leaves it as it is, sets it (the row
  // waits for the server's confirmation) or clears it (the row came from the server).
  enum class Mark { Keep, Pending, Clear };

  // While one is alive every operation of this object runs on one connection inside one transaction,
  // which commits when Commit() is called and rolls back otherwise (for instance when a statement
  // throws). A scope opened inside another is a savepoint of it: ended without Commit() it undoes only
  // its own statements; committed, they stand or fall with the outer scope.
  class Transaction {
   public:
    explicit Transaction(DatabaseManager& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    DatabaseManager& database_;
    std::string savepoint_;
    bool outermost_ = false;
    bool committed_ = false;
  };

  // Whether a Transaction scope is open, so the operations run inside it.
  bool InTransaction() const { return transactionDepth_ > 0; }

  // `dataFolder` is the application's persistent data folder; `tokenProtector` must outlive this object.
  DatabaseManager(std::filesystem::path dataFolder, DefaultUser_SO defaultUserInfo,
                  TokenProtector& tokenProtector);
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  DefaultUser_SO defaultUserInfo;
  std::string dbName = "database.db";
  std::string dbVersion = "0.1";

  // How long a connection waits for another program's lock before a statement fails with "database is
  // locked": 2 s unless a scope sets another wait for the connections opened while it lives.
  static constexpr int kBusyTimeoutMs = 2000;
  void SetBusyTimeout(int milliseconds) { busyTimeoutMs_ = milliseconds; }
  class BusyTimeoutScope {
   public:
    BusyTimeoutScope(DatabaseManager& database, int milliseconds)
        : database_(database), previous_(database.busyTimeoutMs_) {
      database_.busyTimeoutMs_ = milliseconds;
    }
    ~BusyTimeoutScope() { database_.busyTimeoutMs_ = previous_; }
    BusyTimeoutScope(const BusyTimeoutScope&) = delete;
    BusyTimeoutScope& operator=(const BusyTimeoutScope&) = delete;

   private:
    DatabaseManager& database_;
    int previous_;
  };

  // Closes the idle connection and opens it again, so a file whose mode changed (read-only, then
  // writable again) is seen as it is now by the connections that follow.
  void ReopenIdleConnection();

  // Creates and fills the database when the file does not exist, or when it holds no table at all (an
  // empty file, a creation cut short): that file is first renamed "database.db.without-tables-<date>" beside
  // it (with its log) and a warning names it. A new database is built under a name of its own
  // ("database.db.building-<pid>-<n>") and put in place only when complete, without replacing a file that
  // another builder put there meanwhile (that one is used instead), so a crash part-way never leaves a
  // half-made file at the path and two builders never delete each other's work. An existing file with
  // tables is used unchanged; when it is not a readable database with the expected tables an error line
  // is logged, the file is left as it is, and false comes back. A usable file is switched to
  // write-ahead-log mode (see above) when it is not in it yet.
  bool CreateDatabase();
  // True when CreateDatabase() would build a new database: no file, or one without tables.
  bool NeedsBuilding() const;
  // What new databases are built under until they are complete: the database's name, this, the builder's
  // process id, "-" and a number.
  static constexpr const char* kBuildSuffix = ".building-";
  std::filesystem::path getDatabasePath() const;
  // An open connection on the file (which must exist).
  SQLite::Database createConnection() const;
  // Removes whatever a database file at the path left beside it (rollback journal, log, shared index).
  static void RemoveCompanionFiles(const std::filesystem::path& path);
  // Adds the from-start costume items of the definition that the database lacks, to the catalogue
  // table and to every player, and dresses players who wear nothing in their default items.
  void RepairFromStartItems();
  // A player who wears nothing cannot be read through the views: each such player is dressed in the
  // items it owns as worn by default, or else in its default player's items. Worn items the database
  // does not know (not in CostumesAvailables) are taken off first, with a log line; a player who still
  // wears known items then gets the default items of the parts left bare. Returns the items put on.
  int DressPlayersWearingNothing();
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
  // The ids stored as worn by the player, as written (also those the catalogue table does not know).
  std::vector<std::string> GetEquippedCostumeIds(int idUser);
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
  // Adds the item to the player's won items (a second listing of one item is ignored; an item known
  // as available from the start stays so).
  void SaveNewCostumeItemForUser(int idUser, const std::string& idCostumeItem, int category,
                                 const std::string& dateWhenAvailable, Mark mark = Mark::Clear);
  void SetCostumeItemNotUploaded(int idUser, const std::string& idCostumeItem, bool uploadedToServer);
  void SetAllCostumeItemsNotUploaded(int idUser, bool uploadedToServer);
  int GetCategoryForCostumeItem(const std::string& idCostumeItem);
  void DeleteCostumesAvailablesForUser(int idUser);
  void DeleteCostumesEquippedByUser(int idUser);
  std::vector<RecordCostumeItem> GetDefaultCostumeItemsEquippedForUser(int idUser,
                                                                       SQLite::Database& connection);

  // Progress and exercise cards. A slot's stars and jokers lie in [0, kMaxStars] and [0, kMaxComodines]:
  // a save outside them is refused (an error line, nothing written) and a stored row outside them (a file
  // changed by another program) reads as none and is never sent.
  static constexpr int kMaxStars = 10000;
  static constexpr int kMaxComodines = 10000;
  void SaveExercise(int idUser, int idArea, int idCurso, const std::string& idSlot,
                    const std::string& idExercise, bool successful);
  std::vector<RecordExercise> GetExercises(int idUser, int idArea, int idCurso, const std::string& idSlot);
  void SaveProgress(int idUser, int idArea, int idCurso, const std::string& idSlot, int numExercisesCompleted,
                    int numComodines, Mark mark = Mark::Keep);
  // Clears the mark only while the row still holds the values the server confirmed.
  void ClearProgressMarkIfUnchanged(int idUser, int idArea, int idCurso, const std::string& idSlot,
                                    int numExercisesCompleted, int numComodines);
  std::optional<RecordSlotProgress> GetProgress(int idUser, int idArea, int idCurso,
                                                const std::string& idSlot);
  void SetProgressNotUploaded(int idUser, int idArea, int idCurso, const std::string& idSlot, bool uploaded);
  void SetAllProgressNotUploaded(int idUser, bool uploaded);
  void DeleteProgressForUser(int idUser);

  // Robot.
  std::optional<RecordRobot> GetRobotData(int userId);
  // Returns the new session's id; `mark` applies to the session row.
  int SaveRobotSession(int userId, Tavol_Utils::DateTime date, int idCurso, int numExercises,
                       const std::string& idSlotRefuerzo, int score,
                       const std::vector<std::string>& listSlotsWithFails, Mark mark = Mark::Clear);
  void UpdateRobotScoreForUser(int idUser, int score, Mark mark = Mark::Keep);
  // Clears the score's mark only while the stored score is the confirmed one.
  void ClearRobotScoreMarkIfUnchanged(int idUser, int score);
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
  // The connection an operation runs on: its own, or the open transaction's.
  class Connection {
   public:
    explicit Connection(SQLite::Database owned)
        : owned_(std::make_unique<SQLite::Database>(std::move(owned))), database_(owned_.get()) {}
    explicit Connection(SQLite::Database* shared) : database_(shared) {}
    operator SQLite::Database&() { return *database_; }
    int exec(const std::string& statement) { return database_->exec(statement); }

   private:
    std::unique_ptr<SQLite::Database> owned_;
    SQLite::Database* database_;
  };
  Connection Connect() const;

  static SQLite::Database Open(const std::filesystem::path& path, bool create,
                               int busyTimeoutMs = kBusyTimeoutMs);
  // Keeps one idle connection on the usable file at the path (see the class comment).
  void HoldFileOpen(const std::filesystem::path& path);
  // Drops the idle connection when the file at the path is no longer the one it holds.
  void CheckHeldFile(const std::filesystem::path& path) const;
  void BuildNewDatabase(const std::filesystem::path& path);
  void CreateDefaultUsersOn(SQLite::Database& connection);
  void CreateDefaultUserOn(SQLite::Database& connection, const DefaultUserInfo& userInfo,
                           const std::string& idAtServer, bool current);
  bool CheckExistingDatabase(const std::filesystem::path& path);
  // True for a file that SQLite reads as a sound database without any table (an empty file is one).
  static bool HoldsNoTables(const std::filesystem::path& path);
  std::filesystem::path BuildName() const;
  void RemoveLeftoverBuilds() const;
  // Puts the complete build at the path; false when a file is already there (the build stays).
  static bool PlaceBuild(const std::filesystem::path& temporary, const std::filesystem::path& path);
  // Renames the file (and its log) to a free "<path>.without-tables-<date>" name and returns it.
  std::filesystem::path KeepAside(const std::filesystem::path& path) const;
  std::optional<RecordUser> ReadUser(SQLite::Statement& query, bool withServerId);
  // Takes off every worn item the database does not know; gives them by player.
  std::map<int, std::vector<std::string>> DropUnknownWornItems(SQLite::Database& connection);
  // Puts on the player's default items (see DressPlayersWearingNothing) of the parts no worn item
  // dresses. Returns the items put on.
  int DressBareParts(SQLite::Database& connection, int idUser);

  std::filesystem::path dataFolder_;
  TokenProtector& tokenProtector_;
  // The idle connection and the identity (device, inode) of the file it holds.
  mutable std::unique_ptr<SQLite::Database> heldConnection_;
  mutable std::pair<std::uint64_t, std::uint64_t> heldFile_{0, 0};
  // The open transaction's connection and how many Transaction scopes share it.
  std::unique_ptr<SQLite::Database> transactionConnection_;
  int transactionDepth_ = 0;
  int busyTimeoutMs_ = kBusyTimeoutMs;
};

}  // namespace Tavol_Storage
