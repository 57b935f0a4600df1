/*
 * Keeps players, costume items, exercise progress, robot sessions and the logged-in account in one
 * SQLite file, which it builds on a first start. CreateDatabase checks or builds the file and then
 * holds one connection open. The operations ask Connect() for a connection, which is the open
 * Transaction's if there is one and otherwise a new one, so calls made inside a Transaction commit
 * or roll back together. Many writes also set a notUploaded mark; the queries at the end collect
 * the marked rows, and the Set and Clear methods remove the mark after an upload.
 */
#include "app/storage/DatabaseManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "app/storage/DatabaseSchema.h"
#include "engine/core/Log.h"

namespace Tavol_Storage {
namespace {

using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

// The writing side of ReadFlag. The queries compare flags with 1 too, so any other number stored
// as a flag would count as false.
int Flag(bool value) { return value ? 1 : 0; }

// Reading convention for flags: exactly 1 is true.
bool ReadFlag(const SQLite::Column& column) { return !column.isNull() && column.getInt() == 1; }

// NULL and empty text both come back as an empty string; a caller that must tell them apart has to
// test isNull() itself.
std::string ReadText(const SQLite::Column& column) {
  return column.isNull() ? std::string() : column.getString();
}

// Used where an id is pasted into the SQL text. That works without quoting because an int prints
// only as digits and perhaps a minus sign; text values go through bind instead.
std::string Id(int id) { return std::to_string(id); }

// A stored count (stars, jokers) as the int the program keeps, read whole: SQLite's own 32-bit read keeps
// only the low bits, so 2^32 + 5 would come back as 5. A value outside [0, max] (a file changed by hand or
// by another program) reads as none, with an error line naming the slot.
std::optional<int> ReadCount(const SQLite::Column& column, const std::string& idSlot, int max) {
  // SQLite reads NULL as 0 here, so a count that was never stored passes the check and comes back
  // as 0, not as none.
  const std::int64_t value = column.getInt64();
  if (value < 0 || value > max) {
    engine::Log::Error(std::string("[DatabaseManager] ERROR: Valor fuera de rango en la BBDD (") +
                       column.getName() + " = " + std::to_string(value) + ") en el slot " + idSlot +
                       "; no se lee.");
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// The words must stay the same as the ones in the SQL CASE expressions of
// SaveNewCostumeItemForUser, SaveProgress and UpdateRobotScoreForUser. "clear" appears in none of
// them: it takes their ELSE branch.
const char* MarkName(DatabaseManager::Mark mark) {
  switch (mark) {
    case DatabaseManager::Mark::Keep:
      return "keep";
    case DatabaseManager::Mark::Pending:
      return "pending";
    case DatabaseManager::Mark::Clear:
      break;
  }
  return "clear";
}

// Binds the key of one slot of one player (@idUser, @idArea, @idCurso, @idSlot).
void BindSlotKey(SQLite::Statement& statement, int idUser, int idArea, int idCurso,
                 const std::string& idSlot) {
  // The statement must contain all four parameter names, as binding a name it does not have
  // throws. Other parameters are left for the caller to bind.
  statement.bind("@idUser", idUser);
  statement.bind("@idArea", idArea);
  statement.bind("@idCurso", idCurso);
  statement.bind("@idSlot", idSlot);
}

// Removes what the player won and keeps the items owned from the start. An owned item without a
// row in CostumesAvailables does not match the inner SELECT, so it stays.
std::string DeleteWonCostumesStatement(int idUser) {
  return "DELETE FROM CostumesAvailablesByUser WHERE idUser = " + Id(idUser) +
         " AND idCostumeItem IN ( SELECT CostumesAvailables.idCostumeItem FROM CostumesAvailables, "
         "CostumesAvailablesByUser  WHERE CostumesAvailables.idCostumeItem = "
         "CostumesAvailablesByUser.idCostumeItem "
         "AND  CostumesAvailablesByUser.idUser = " +
         Id(idUser) + " AND  CostumesAvailables.availableFromStart = 0);";
}

// SQLite keeps this number per connection, so it must be asked on the connection that did the
// INSERT and before that connection inserts anything else. It is 0 when the connection has
// inserted nothing.
int LastInsertRowId(SQLite::Database& connection) {
  SQLite::Statement query(connection, "SELECT last_insert_rowid();");
  return query.executeStep() ? query.getColumn(0).getInt() : 0;
}

// Flushes a rename to disk by syncing the folder that holds it.
void SyncFolder(const std::filesystem::path& folder) {
  // Best effort: a folder that cannot be opened is skipped without an error, and the rename stands
  // either way.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// CheckExistingDatabase refuses a file that lacks one of these names. Adding a table or view here
// therefore also turns away every existing database that does not have it yet. A sorted set, as
// std::includes needs.
const std::set<std::string>& ExpectedObjects() {
  static const std::set<std::string> names = {"Users",
                                              "CostumesAvailables",
                                              "CostumesAvailablesByUser",
                                              "CostumesEquippedByUser",
                                              "Progress",
                                              "Exercises",
                                              "Robot",
                                              "RobotSessions",
                                              "RobotSlotsFailedBySession",
                                              "LoggedUser",
                                              "Version",
                                              "LastUpdate",
                                              "view_current_user_with_costume_equipped",
                                              "view_current_user_with_all_available_costumes",
                                              "view_all_users_with_costumes_equipped",
                                              "view_all_users_with_available_costumes",
                                              "view_last_robot_sessions_for_users"};
  return names;
}

// The device and inode of the file at the path, or {0, 0} when there is none.
std::pair<std::uint64_t, std::uint64_t> FileIdentity(const std::filesystem::path& path) {
  // Comparing this pair rather than the path reveals a file that was deleted and made again under
  // the same name.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return {0, 0};
  }
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

// Touches no file. On a first start CreateDatabase has to run before the other operations, because
// they open the file without the flag that would create it.
DatabaseManager::DatabaseManager(std::filesystem::path dataFolder, DefaultUser_SO defaultUserInfoValue,
                                 TokenProtector& tokenProtector)
    : defaultUserInfo(std::move(defaultUserInfoValue)),
      dataFolder_(std::move(dataFolder)),
      tokenProtector_(tokenProtector) {}

DatabaseManager::~DatabaseManager() {
  // Closing the last connection copies the log into the database file and removes it; the checkpoint
  // first makes sure of it, so after a clean exit database.db alone is whole.
  try {
    // An exception leaving a destructor would end the program, so both steps swallow theirs. They
    // sit in separate try blocks so that a failed checkpoint still lets the connection close.
    if (heldConnection_) heldConnection_->exec("PRAGMA wal_checkpoint(TRUNCATE);");
  } catch (...) {
  }
  try {
    heldConnection_.reset();
  } catch (...) {
  }
}

std::filesystem::path DatabaseManager::getDatabasePath() const { return dataFolder_ / dbName; }

// Opens a connection that can write and applies the settings SQLite keeps per connection, not in
// the file; a connection opened some other way would lack them. Without create, a missing file
// throws instead of appearing as a new empty database.
SQLite::Database DatabaseManager::Open(const std::filesystem::path& path, bool create, int busyTimeoutMs) {
  // Foreign-key enforcement stays at SQLite's default (off): the operations delete players while other
  // rows still refer to them and remove every dependent row with a statement of their own.
  // All connections of the process to one file share their page cache and parsed schema.
  const int flags = SQLite::OPEN_READWRITE | (create ? SQLite::OPEN_CREATE : 0) | SQLite::OPEN_SHAREDCACHE;
  SQLite::Database connection(path.string(), flags);
  // In write-ahead-log mode NORMAL syncs at checkpoints only: a power cut may lose the latest commits but
  // never corrupts the file.
  connection.exec("PRAGMA synchronous=NORMAL;");
  // Another process holding the file (a backup tool, a second copy of the game) gets a moment to let go
  // before a statement fails with "database is locked".
  connection.setBusyTimeout(busyTimeoutMs);
  return connection;
}

// Gives the operations their connection. Inside a Transaction it must be the transaction's own: a
// second connection would work outside it and could meet its locks. Otherwise the returned wrapper
// is handed a new connection of its own.
DatabaseManager::Connection DatabaseManager::Connect() const {
  if (transactionConnection_) {
    return Connection(transactionConnection_.get());
  }
  return Connection(createConnection());
}

// The first scope opens a connection and starts the real transaction; scopes created while it is
// open become savepoints on the same connection. Scopes must end in the reverse order of their
// creation, as local objects do.
DatabaseManager::Transaction::Transaction(DatabaseManager& database) : database_(database) {
  if (database_.transactionDepth_ > 0) {
    // A scope inside another one is a savepoint of the open transaction: when it ends without Commit()
    // only its own statements are undone.
    savepoint_ = "scope" + std::to_string(database_.transactionDepth_);
    // The name comes from the depth before it is raised: the first inner scope is "scope1", one
    // inside that is "scope2". Scopes that are open together so never share a name.
    database_.transactionConnection_->exec("SAVEPOINT " + savepoint_ + ";");
    // Raised only after the SAVEPOINT worked. If that statement throws, the destructor does not
    // run and nothing would lower the count again.
    ++database_.transactionDepth_;
    return;
  }
  ++database_.transactionDepth_;
  outermost_ = true;
  try {
    database_.transactionConnection_ = std::make_unique<SQLite::Database>(database_.createConnection());
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would begin as a reader and could
    // fail halfway, when its first write finds another writer in the way.
    database_.transactionConnection_->exec("BEGIN IMMEDIATE;");
  } catch (...) {
    // A constructor that throws gets no destructor call, so the connection and the depth are put
    // back here by hand. Otherwise later operations would think a transaction was still open.
    database_.transactionConnection_.reset();
    --database_.transactionDepth_;
    throw;
  }
}

// Undoes the scope unless Commit() succeeded, which also covers an early return or an exception in
// the middle of an operation.
DatabaseManager::Transaction::~Transaction() {
  --database_.transactionDepth_;
  if (!outermost_) {
    if (!committed_ && database_.transactionConnection_) {
      try {
        // ROLLBACK TO undoes the statements but leaves the savepoint itself on the stack; the
        // RELEASE after it takes it off.
        database_.transactionConnection_->exec("ROLLBACK TO " + savepoint_ + ";");
        database_.transactionConnection_->exec("RELEASE " + savepoint_ + ";");
      } catch (...) {
        // The outer scope's end undoes or keeps what is left.
      }
    }
    return;
  }
  if (!committed_) {
    try {
      database_.transactionConnection_->exec("ROLLBACK;");
    } catch (...) {
      // Closing the connection below rolls back what is still open.
    }
  }
  database_.transactionConnection_.reset();
}

// Repeated calls do nothing. An inner scope only hands its changes to the scope around it: they
// reach the file when the outermost one commits and are lost if that one rolls back. The flag is
// set after the statement, so when COMMIT throws the destructor still rolls back.
void DatabaseManager::Transaction::Commit() {
  if (committed_) {
    return;
  }
  if (!outermost_) {
    database_.transactionConnection_->exec("RELEASE " + savepoint_ + ";");
    committed_ = true;
    return;
  }
  database_.transactionConnection_->exec("COMMIT;");
  committed_ = true;
}

// Missing files are no error here. No connection may have the database open at this point, since
// the -wal file can hold commits that are not yet in the main file.
void DatabaseManager::RemoveCompanionFiles(const std::filesystem::path& path) {
  std::error_code error;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix, error);
  }
}

// The identity check comes first, because a held connection to a replaced file would otherwise
// keep the old file's cache in use. Throws when the file is missing.
SQLite::Database DatabaseManager::createConnection() const {
  const std::filesystem::path path = getDatabasePath();
  CheckHeldFile(path);
  return Open(path, false, busyTimeoutMs_);
}

// Closes the held connection and opens it anew; does nothing while a transaction is open or when
// nothing is held. If opening fails, a warning is logged and nothing stays held, but operations
// still open connections of their own.
void DatabaseManager::ReopenIdleConnection() {
  if (!heldConnection_ || transactionConnection_) {
    return;
  }
  // Reset first: HoldFileOpen returns at once when it finds a connection to the same file, and
  // nothing would be reopened.
  heldConnection_.reset();
  try {
    HoldFileOpen(getDatabasePath());
  } catch (const std::exception& e) {
    heldConnection_.reset();
    engine::Log::Warning(std::string("[DatabaseManager] ATENCION: No se ha podido abrir la BBDD: ") +
                         e.what());
  }
}

// Keeps one connection open between operations. Without it, the short connection of each operation
// would often be the last one on the file, and closing it would copy and delete the log and throw
// away the shared cache every time.
void DatabaseManager::HoldFileOpen(const std::filesystem::path& path) {
  if (heldConnection_ && heldFile_ == FileIdentity(path)) {
    return;
  }
  heldConnection_.reset();
  auto connection = std::make_unique<SQLite::Database>(Open(path, false, busyTimeoutMs_));
  // Persistent in the file; a file that cannot switch keeps its rollback journal and works as before.
  try {
    connection->exec("PRAGMA journal_mode=WAL;");
  } catch (const SQLite::Exception& e) {
    engine::Log::Warning(std::string("[DatabaseManager] ATENCION: No se ha podido activar el modo WAL: ") +
                         e.what());
  }
  heldConnection_ = std::move(connection);
  heldFile_ = FileIdentity(path);
}

// Only lets go of the old file; it does not hold the new one. A deleted file is noticed as well,
// since its identity becomes {0, 0}.
void DatabaseManager::CheckHeldFile(const std::filesystem::path& path) const {
  // A file removed or replaced behind our back must not be served from the old file's cache.
  if (heldConnection_ && heldFile_ != FileIdentity(path)) {
    heldConnection_.reset();
  }
}

// ---------------------------------------------------------------------------------------------------
// Creation

bool DatabaseManager::NeedsBuilding() const {
  // True for a missing file and for one without tables. A damaged file gives false, because
  // HoldsNoTables answers false for what it cannot read, so it is not taken for a first start.
  const std::filesystem::path path = getDatabasePath();
  std::error_code error;
  return !std::filesystem::exists(path, error) || HoldsNoTables(path);
}

// The read-only open never creates a file: a missing path throws and ends as false, which is why
// callers test for existence separately.
bool DatabaseManager::HoldsNoTables(const std::filesystem::path& path) {
  // As SQLite reads it (the log beside it included): an empty file reads as a database without tables.
  // Without a table there is no page that could hold a row, so nothing else needs checking.
  try {
    SQLite::Database connection(path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement tables(connection, "SELECT count(*) FROM sqlite_master WHERE type = 'table';");
    return tables.executeStep() && tables.getColumn(0).getInt() == 0;
  } catch (const std::exception&) {
    return false;  // not a database: damaged, left as it is
  }
}

// Leaves a checked or newly built database in place and held open. False means that an existing
// file is damaged or incomplete and was left as it is; trouble while putting a file aside,
// building or placing throws instead.
bool DatabaseManager::CreateDatabase() {
  const std::filesystem::path path = getDatabasePath();
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    if (!HoldsNoTables(path)) {
      if (!CheckExistingDatabase(path)) {
        heldConnection_.reset();
        return false;
      }
      HoldFileOpen(path);
      return true;
    }
    // A file without tables (a creation of an older version cut short, an empty file) holds nothing to
    // keep; it is put aside under a name of its own and the database is built as on a first start.
    heldConnection_.reset();
    // The held connection is closed above because the file and its log are about to change names.
    const std::filesystem::path aside = KeepAside(path);
    engine::Log::Warning(
        "[DatabaseManager] ATENCION: La base de datos no tiene tablas; se crea de nuevo y "
        "la anterior se guarda como " +
        aside.string());
  }
  // The error is not looked at here: if the folder could not be made, opening the build file in it
  // throws.
  std::filesystem::create_directories(dataFolder_, error);

  // Built under a name of this attempt's own, so two builders never share or delete each other's file;
  // leftovers of interrupted attempts of processes that no longer run are discarded first.
  RemoveLeftoverBuilds();
  const std::filesystem::path temporary = BuildName();
  try {
    BuildNewDatabase(temporary);
  } catch (...) {
    // The form of remove that takes an error code does not throw, so a failed clean-up cannot
    // replace the exception that tells why the build failed.
    std::filesystem::remove(temporary, error);
    RemoveCompanionFiles(temporary);
    throw;
  }
  // A log left beside a database file that was deleted would be read into the new file when it is first
  // opened, bringing the old players back.
  heldConnection_.reset();
  RemoveCompanionFiles(path);
  if (!PlaceBuild(temporary, path)) {
    // Another builder placed its database first: that one is used (or refused) as any existing file.
    std::filesystem::remove(temporary, error);
    RemoveCompanionFiles(temporary);
    engine::Log::Warning(
        "[DatabaseManager] ATENCION: Otra copia del juego ha creado la base de datos antes; "
        "se usa la suya.");
    if (!CheckExistingDatabase(path)) return false;
    HoldFileOpen(path);
    return true;
  }
  // The database has its final name by now; syncing the folder makes that name last through a
  // power cut.
  SyncFolder(dataFolder_);
  HoldFileOpen(path);
  return true;
}

// In process 1234 the first attempt ends in "1234-1" and the second in "1234-2". The counter is
// static, so several managers in one process get different names too. RemoveLeftoverBuilds takes
// this format apart, so the two must change together.
std::filesystem::path DatabaseManager::BuildName() const {
  static std::atomic<unsigned> attempts{0};
  return getDatabasePath().string() + kBuildSuffix + std::to_string(static_cast<long>(::getpid())) + "-" +
         std::to_string(++attempts);
}

void DatabaseManager::RemoveLeftoverBuilds() const {
  // Without the folder, because it is compared with bare file names below.
  const std::string stem = dbName + kBuildSuffix;
  std::error_code error;
  // The name older versions built under, shared by every builder.
  const std::filesystem::path shared = getDatabasePath().string() + ".creating";
  std::filesystem::remove(shared, error);
  RemoveCompanionFiles(shared);
  // An unreadable folder or a failed step just ends the loop; leftovers do no harm to the new
  // build, which has a name of its own.
  for (std::filesystem::directory_iterator it(dataFolder_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    if (name.rfind(stem, 0) != 0) continue;
    // "<stem><pid>-<attempt>" and its companion files: only those of a process that is gone.
    const std::string rest = name.substr(stem.size());
    const std::size_t dash = rest.find('-');
    // The first character that is not a digit must be the dash. "1234-1-wal" passes with the dash
    // at 4; "12a4-1" fails, as its first non-digit is at 2, and "-1" fails with the dash at 0. At
    // most nine digits are allowed, so neither the conversion below nor the cast to pid_t can
    // overflow.
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.find_first_not_of("0123456789") != dash) {
      continue;  // not a name this program builds under
    }
    const long pid = std::stol(rest.substr(0, dash));
    // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does but
    // belongs to another user. Files with this process's own number are not spared, whether they
    // come from an earlier attempt or from an ended process that had the same number.
    if (pid != static_cast<long>(::getpid()) && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
      continue;  // its builder still runs
    }
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
}

// Gives the finished build its final name in one step, so nobody can open a half-written database
// there. False means that a file already had the name; the build then keeps its temporary name and
// the caller removes it. Only the main file is moved, so the build's log must already have been
// copied into it.
bool DatabaseManager::PlaceBuild(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  // A hard link never replaces a file already at the path; where the file system has none, the rename
  // does (the data folder's lock keeps a second copy of the game from building at the same time).
  if (::link(temporary.c_str(), path.c_str()) == 0) {
    // After the link both names lead to the same file, so dropping the temporary one loses
    // nothing.
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return true;
  }
  if (errno == EEXIST) return false;
  std::filesystem::rename(temporary, path);  // throws on failure: the caller learns creation failed
  return true;
}

// Returns the new path, which carries the local time. Throws if the database file itself cannot be
// renamed; a companion file that cannot follow is left behind without an error.
std::filesystem::path DatabaseManager::KeepAside(const std::filesystem::path& path) const {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  char stamp[32] = {};
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &parts);
  std::filesystem::path aside = path.string() + ".without-tables-" + stamp;
  std::error_code error;
  // A rename would silently replace a file with the same name, so a second one within the same
  // second gets "-2", the next "-3".
  for (int n = 2; std::filesystem::exists(aside, error); ++n) {
    aside = path.string() + ".without-tables-" + stamp + "-" + std::to_string(n);
  }
  // Its log and shared index go with it, so the copy reads as the file read.
  std::filesystem::rename(path, aside);  // throws on failure: the file stays and creation fails
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::error_code moveError;
    if (std::filesystem::exists(path.string() + suffix, moveError)) {
      std::filesystem::rename(path.string() + suffix, aside.string() + suffix, moveError);
    }
  }
  SyncFolder(dataFolder_);
  return aside;
}

// Opens read-only and logs why a file is refused. It passes only if SQLite's check finds it intact
// and every expected table and view is there; additional ones do not matter.
bool DatabaseManager::CheckExistingDatabase(const std::filesystem::path& path) {
  try {
    SQLite::Database connection(path.string(), SQLite::OPEN_READONLY);
    SQLite::Statement check(connection, "PRAGMA quick_check;");
    // An intact file gives the single row "ok". Anything else in the first row describes damage,
    // so the further rows need not be read.
    const bool intact = check.executeStep() && check.getColumn(0).getString() == "ok";
    check.reset();
    std::set<std::string> present;
    SQLite::Statement objects(connection, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view');");
    while (objects.executeStep()) {
      present.insert(objects.getColumn(0).getString());
    }
    // std::includes needs both ranges sorted the same way, which two std::set of strings
    // guarantee.
    const bool complete =
        std::includes(present.begin(), present.end(), ExpectedObjects().begin(), ExpectedObjects().end());
    if (intact && complete) {
      return true;
    }
    engine::Log::Error(
        "[DatabaseManager] ERROR: La base de datos esta danada o incompleta y no se modificara: " +
        path.string());
  } catch (const std::exception& e) {
    engine::Log::Error("[DatabaseManager] ERROR: La base de datos esta danada y no se modificara: " +
                       path.string() + " (" + e.what() + ")");
  }
  return false;
}

// Works in three steps, each a transaction on a connection of its own: tables, then the items
// available from the start, then views and default players. The tables must exist before the rows
// that go into them. A failure throws out of here, and CreateDatabase deletes the unfinished file.
void DatabaseManager::BuildNewDatabase(const std::filesystem::path& path) {
  // Held for the whole build, so the steps below share one cache and the log is copied into the file
  // (and synced) once, when this closes last.
  SQLite::Database holder = Open(path, true);
  holder.exec("PRAGMA journal_mode=WAL;");
  {
    SQLite::Database connection = Open(path, true);
    SQLite::Statement version(connection, "SELECT SQLITE_VERSION()");
    if (version.executeStep()) {
      engine::Log::Info("Version SQLlite: " + version.getColumn(0).getString());
    }
    // Ends the SELECT, which still stands on its row, before the schema transaction starts.
    version.reset();
    // Each step is one transaction: one commit (and one log append) instead of one per statement.
    SQLite::Transaction schema(connection);
    using namespace DatabaseSchema;
    for (std::string_view statement :
         {kCreateTableUsers, kCreateTableCostumesAvailables, kCreateTableCostumesAvailablesByUser,
          kCreateTableCostumesEquippedByUser, kCreateTableProgress, kCreateTableExercises, kCreateTableRobot,
          kCreateTableRobotSessions, kCreateTableRobotSlotsFailedBySession, kCreateTableLoggedUser}) {
      connection.exec(std::string(statement));
    }
    connection.exec(CreateTableVersion(dbVersion));
    connection.exec(std::string(kInsertVersionRow));
    connection.exec(std::string(kCreateTableLastUpdate));
    schema.commit();
  }
  {
    SQLite::Database connection = Open(path, false);
    const std::string minDate = Utils::GetDateMinValueAsString();
    SQLite::Transaction fill(connection);
    // One prepared statement for the whole fill, run once per item.
    SQLite::Statement insert(connection,
                             "INSERT INTO CostumesAvailables (idCostumeItem, category, availableFromStart, "
                             "dateWhenAvailable)  VALUES(@idCostumeItem, @category, @availableFromStart, "
                             "@dateWhenAvailable);");
    for (const DefaultCostumeItem& item : defaultUserInfo.listCostumeItemsAvailablesFromStart) {
      insert.bind("@idCostumeItem", item.id);
      insert.bind("@category", item.categoriaAvatarItem);
      insert.bind("@availableFromStart", 1);
      insert.bind("@dateWhenAvailable", minDate);
      insert.exec();
      // A statement that has run must be reset before values can be bound to it again. Bound
      // values survive a reset, so each round has to bind every value that changes.
      insert.reset();
    }
    fill.commit();
  }
  {
    SQLite::Database connection = Open(path, false);
    SQLite::Transaction views(connection);
    for (std::string_view statement : DatabaseSchema::kCreateViews) {
      connection.exec(std::string(statement));
    }
    // Works on this connection and not through CreateDefaultUsers: that one would ask Connect(),
    // which opens the final database path and not the file being built.
    CreateDefaultUsersOn(connection);
    views.commit();
  }
}

// When no Transaction is open, each statement commits by itself; a caller that wants all the
// players or none has to open one around the call.
void DatabaseManager::CreateDefaultUsers() {
  Connection connection = Connect();
  CreateDefaultUsersOn(connection);
}

void DatabaseManager::CreateDefaultUsersOn(SQLite::Database& connection) {
  // Only the first player in the list is stored as the selected one; for three default players the
  // flags are 1, 0, 0.
  bool first = true;
  for (const DefaultUserInfo& info : defaultUserInfo.listDefaultUsers) {
    CreateDefaultUserOn(connection, info, std::string(), first);
    first = false;
  }
}

void DatabaseManager::CreateDefaultUser(const DefaultUserInfo& userInfo, const std::string& idAtServer,
                                        bool current) {
  Connection connection = Connect();
  CreateDefaultUserOn(connection, userInfo, idAtServer, current);
}

// Adds the player, gives it all the items available from the start and puts on those its default
// outfit names. An outfit item that is not in the from-start list is neither owned nor worn,
// because the loop runs over that list.
void DatabaseManager::CreateDefaultUserOn(SQLite::Database& connection, const DefaultUserInfo& userInfo,
                                          const std::string& idAtServer, bool current) {
  {
    SQLite::Statement insert(connection,
                             "INSERT INTO Users(idUserAtServer, name, surname, leftHanded, currentSelected) "
                             "VALUES(@idUserAtServer, @name, @surname, @leftHanded, @currentSelected);");
    // Binding a name without a value stores NULL. GetIdUserForIdUserAtServer finds such a player
    // for no text at all, not even an empty one, since NULL equals nothing in SQL.
    if (idAtServer.empty()) {
      insert.bind("@idUserAtServer");
    } else {
      insert.bind("@idUserAtServer", idAtServer);
    }
    insert.bind("@name", userInfo.userName);
    insert.bind("@surname", userInfo.userSurname);
    insert.bind("@leftHanded", Flag(userInfo.leftHanded));
    insert.bind("@currentSelected", Flag(current));
    insert.exec();
  }
  const int idUser = LastInsertRowId(connection);
  const std::string minDate = Utils::GetDateMinValueAsString();
  SQLite::Statement owned(
      connection,
      "INSERT INTO CostumesAvailablesByUser (idUser, idCostumeItem, equippedByDefault, "
      "dateWhenAvailable, notUploaded) VALUES(@idUser, @idCostumeItem, @equippedByDefault, "
      "@dateWhenAvailable, @notUploaded);");
  SQLite::Statement worn(connection,
                         "INSERT INTO CostumesEquippedByUser (idUser, idCostumeItem) VALUES(@idUser, "
                         "@idCostumeItem);");
  for (const DefaultCostumeItem& item : defaultUserInfo.listCostumeItemsAvailablesFromStart) {
    const auto& equippedList = userInfo.listCostumeItemsEquiped;
    // One test decides both the equippedByDefault flag and the row in CostumesEquippedByUser, so a
    // new player starts out wearing exactly the items marked as default.
    const bool equipped = std::find(equippedList.begin(), equippedList.end(), item.id) != equippedList.end();
    owned.bind("@idUser", idUser);
    owned.bind("@idCostumeItem", item.id);
    owned.bind("@equippedByDefault", Flag(equipped));
    owned.bind("@dateWhenAvailable", minDate);
    owned.bind("@notUploaded", 0);
    owned.exec();
    owned.reset();
    if (equipped) {
      worn.bind("@idUser", idUser);
      worn.bind("@idCostumeItem", item.id);
      worn.exec();
      worn.reset();
    }
  }
}

// Puts back from-start items missing from the item table or from a player, then dresses players
// who need it, all in one transaction. With an empty list it returns before opening the database,
// so nobody is dressed either.
void DatabaseManager::RepairFromStartItems() {
  const auto& fromStart = defaultUserInfo.listCostumeItemsAvailablesFromStart;
  if (fromStart.empty()) {
    return;
  }
  Transaction transaction(*this);
  Connection connection = Connect();
  const std::string minDate = Utils::GetDateMinValueAsString();
  int repaired = 0;
  {
    // Adds a missing item, or corrects one that is stored as not available from the start. The
    // WHERE leaves correct rows alone, so they do not count as repaired.
    SQLite::Statement item(connection,
                           "INSERT INTO CostumesAvailables (idCostumeItem, category, availableFromStart, "
                           "dateWhenAvailable) VALUES(@idCostumeItem, @category, 1, @dateWhenAvailable) ON "
                           "CONFLICT(idCostumeItem) DO UPDATE SET availableFromStart = 1 WHERE "
                           "availableFromStart <> 1;");
    // One INSERT serves all the players at once. OR IGNORE keeps the rows of those who already own
    // the item, with their marks and dates as they are.
    SQLite::Statement owned(connection,
                            "INSERT OR IGNORE INTO CostumesAvailablesByUser (idUser, idCostumeItem, "
                            "equippedByDefault, dateWhenAvailable, notUploaded) SELECT idUser, "
                            "@idCostumeItem, 0, @dateWhenAvailable, 0 FROM Users;");
    for (const DefaultCostumeItem& entry : fromStart) {
      item.bind("@idCostumeItem", entry.id);
      item.bind("@category", entry.categoriaAvatarItem);
      item.bind("@dateWhenAvailable", minDate);
      // exec() returns the number of rows changed. For an item missing everywhere in a database
      // with two players, this adds 1 here and 2 more below.
      repaired += item.exec();
      item.reset();
      owned.bind("@idCostumeItem", entry.id);
      owned.bind("@dateWhenAvailable", minDate);
      repaired += owned.exec();
      owned.reset();
    }
  }
  // Also when nothing was missing: a player wearing nothing, or only items this device does not know,
  // is dressed at every start.
  const int dressed = DressPlayersWearingNothing();
  // Items put on count only next to a real repair: 3 rows restored and 2 items put on are reported
  // as 5, while 0 and 2 log nothing here.
  if (repaired > 0) repaired += dressed;
  transaction.Commit();
  if (repaired > 0) {
    engine::Log::Warning(
        "[DatabaseManager] ATENCION: Faltaban items de disfraz iniciales en la BBDD; se han repuesto: " +
        std::to_string(repaired));
  }
}

// Returns the number of worn rows it added. Without a Transaction around it, each statement
// commits by itself.
int DatabaseManager::DressPlayersWearingNothing() {
  Connection connection = Connect();
  // Has to come first: once the unknown items are gone, a player who wore nothing else shows up in
  // the query below as undressed.
  const std::map<int, std::vector<std::string>> unknown = DropUnknownWornItems(connection);
  std::vector<int> undressed;
  {
    // The ids are read to the end before anything is inserted, because the query looks at the same
    // table the loop below writes to.
    SQLite::Statement query(connection,
                            "SELECT idUser FROM Users WHERE idUser NOT IN (SELECT idUser FROM "
                            "CostumesEquippedByUser);");
    while (query.executeStep()) {
      undressed.push_back(query.getColumn(0).getInt());
    }
  }
  int dressed = 0;
  const auto& defaults = defaultUserInfo.listDefaultUsers;
  for (int idUser : undressed) {
    // The items the player owns as worn by default, else those of its default player (or the first one).
    SQLite::Statement byDefault(
        connection,
        "INSERT OR IGNORE INTO CostumesEquippedByUser (idUser, idCostumeItem) SELECT "
        "idUser, idCostumeItem FROM CostumesAvailablesByUser WHERE idUser = @idUser AND "
        "equippedByDefault = 1;");
    byDefault.bind("@idUser", idUser);
    int worn = byDefault.exec();
    // Any row added here means the player has a default outfit of its own, so the default players
    // are not consulted.
    if (worn > 0) {
      dressed += worn;
      continue;
    }
    // Looks for the default player with the same id. A player beyond the default ones, say number
    // 7 of a list with ids 1 to 3, gets the outfit of the first.
    const auto match = std::find_if(defaults.begin(), defaults.end(),
                                    [idUser](const DefaultUserInfo& info) { return info.idUser == idUser; });
    const DefaultUserInfo* info =
        match != defaults.end() ? &*match : (defaults.empty() ? nullptr : &defaults[0]);
    if (info == nullptr) {
      continue;
    }
    // Selecting from CostumesAvailables instead of inserting the plain value means that an item
    // missing from that table adds no row and cannot hide the player from the views.
    SQLite::Statement wear(connection,
                           "INSERT OR IGNORE INTO CostumesEquippedByUser (idUser, idCostumeItem) SELECT "
                           "@idUser, idCostumeItem FROM CostumesAvailables WHERE idCostumeItem = "
                           "@idCostumeItem;");
    // Remembers the outfit as the player's own default, so the first statement of the loop finds
    // it next time and ResetUserDataToDefaults can put it back on.
    SQLite::Statement mark(connection,
                           "UPDATE CostumesAvailablesByUser SET equippedByDefault = 1 WHERE idUser = "
                           "@idUser AND idCostumeItem = @idCostumeItem;");
    for (const std::string& id : info->listCostumeItemsEquiped) {
      wear.bind("@idUser", idUser);
      wear.bind("@idCostumeItem", id);
      dressed += wear.exec();
      wear.reset();
      mark.bind("@idUser", idUser);
      mark.bind("@idCostumeItem", id);
      mark.exec();
      mark.reset();
    }
  }
  if (dressed > 0) {
    engine::Log::Warning(
        "[DatabaseManager] ATENCION: Jugadores sin ropa puesta; se les ponen sus items por "
        "defecto: " +
        std::to_string(undressed.size()));
  }
  // A player who still wears known items besides the unknown ones gets the default items of the parts
  // that nothing known dresses now (the part an unknown item was for cannot be told).
  for (const auto& [idUser, items] : unknown) {
    // These players wore unknown items only and got a whole outfit in the loop above.
    if (std::find(undressed.begin(), undressed.end(), idUser) != undressed.end()) continue;
    dressed += DressBareParts(connection, idUser);
  }
  return dressed;
}

// Returns what was removed, listed by player. The rows have to be read before the DELETE, since
// nothing tells afterwards who wore them.
std::map<int, std::vector<std::string>> DatabaseManager::DropUnknownWornItems(SQLite::Database& connection) {
  std::map<int, std::vector<std::string>> unknown;
  {
    SQLite::Statement query(connection,
                            "SELECT idUser, idCostumeItem FROM CostumesEquippedByUser WHERE idCostumeItem "
                            "NOT IN (SELECT idCostumeItem FROM CostumesAvailables) ORDER BY idUser, "
                            "idCostumeItem;");
    while (query.executeStep()) {
      unknown[query.getColumn(0).getInt()].push_back(ReadText(query.getColumn(1)));
    }
  }
  if (unknown.empty()) return unknown;
  // The players' views read the worn items through the known ones, so an unknown item (from a device
  // with other content) would hide its player altogether.
  connection.exec(
      "DELETE FROM CostumesEquippedByUser WHERE idCostumeItem NOT IN (SELECT idCostumeItem FROM "
      "CostumesAvailables);");
  for (const auto& [idUser, items] : unknown) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
    engine::Log::Warning("[DatabaseManager] ATENCION: El jugador " + Id(idUser) +
                         " lleva items de disfraz que este dispositivo no conoce; se quitan y se le ponen "
                         "los de por defecto: " +
                         list);
  }
  return unknown;
}

// Puts on only those default items whose category has nothing worn. With a default outfit in
// categories 1, 2 and 3 and something worn in 1 and 2, only the item of category 3 is added, and
// the result is 1.
int DatabaseManager::DressBareParts(SQLite::Database& connection, int idUser) {
  // The player's own default outfit, else its default player's (or the first one's), as known items.
  std::vector<std::pair<std::string, int>> outfit;
  {
    SQLite::Statement own(connection,
                          "SELECT CostumesAvailablesByUser.idCostumeItem, category FROM "
                          "CostumesAvailablesByUser INNER JOIN CostumesAvailables ON "
                          "CostumesAvailablesByUser.idCostumeItem = CostumesAvailables.idCostumeItem WHERE "
                          "idUser = @idUser AND equippedByDefault = 1;");
    own.bind("@idUser", idUser);
    while (own.executeStep()) outfit.emplace_back(ReadText(own.getColumn(0)), own.getColumn(1).getInt());
  }
  // The same choice as in DressPlayersWearingNothing: the default player with this id, else the
  // first one. A change to one should be made in both.
  if (outfit.empty()) {
    const auto& defaults = defaultUserInfo.listDefaultUsers;
    const auto match = std::find_if(defaults.begin(), defaults.end(),
                                    [idUser](const DefaultUserInfo& info) { return info.idUser == idUser; });
    const DefaultUserInfo* info =
        match != defaults.end() ? &*match : (defaults.empty() ? nullptr : &defaults[0]);
    if (info == nullptr) return 0;
    SQLite::Statement category(
        connection, "SELECT category FROM CostumesAvailables WHERE idCostumeItem = @idCostumeItem;");
    for (const std::string& id : info->listCostumeItemsEquiped) {
      category.bind("@idCostumeItem", id);
      // An item missing from CostumesAvailables returns no row and is left out of the outfit, so
      // no unknown item can come back this way.
      if (category.executeStep()) outfit.emplace_back(id, category.getColumn(0).getInt());
      category.reset();
    }
  }
  // Filled through a join with the item table, because a worn row holds only the item's id and not
  // the part it covers.
  std::set<int> dressedParts;
  {
    SQLite::Statement worn(connection,
                           "SELECT category FROM CostumesEquippedByUser INNER JOIN CostumesAvailables ON "
                           "CostumesEquippedByUser.idCostumeItem = CostumesAvailables.idCostumeItem WHERE "
                           "idUser = @idUser;");
    worn.bind("@idUser", idUser);
    while (worn.executeStep()) dressedParts.insert(worn.getColumn(0).getInt());
  }
  SQLite::Statement wear(connection,
                         "INSERT OR IGNORE INTO CostumesEquippedByUser (idUser, idCostumeItem) "
                         "VALUES(@idUser, @idCostumeItem);");
  int put = 0;
  for (const auto& [id, part] : outfit) {
    if (dressedParts.count(part) != 0) continue;
    wear.bind("@idUser", idUser);
    wear.bind("@idCostumeItem", id);
    put += wear.exec();
    wear.reset();
  }
  return put;
}

// ---------------------------------------------------------------------------------------------------
// Players

std::optional<RecordUser> DatabaseManager::ReadUser(SQLite::Statement& query, bool withServerId) {
  // The views give one row per worn item and repeat the player's data in each. The data comes from
  // the first row and every row adds its item: three rows make one player with three items. The
  // query must be limited to one player, or the items of several would be merged into the first.
  std::optional<RecordUser> user;
  while (query.executeStep()) {
    if (!user) {
      user.emplace();
      user->id = query.getColumn("idUser").getInt();
      // Pass true only for a query that has this column, as asking for a missing name throws. With
      // false, idUserAtServer keeps the value it has in a new record.
      if (withServerId) {
        user->idUserAtServer = ReadText(query.getColumn("idUserAtServer"));
      }
      user->name = ReadText(query.getColumn("name"));
      user->surname = ReadText(query.getColumn("surname"));
      user->leftHanded = ReadFlag(query.getColumn("leftHanded"));
      user->connectedToSchool = ReadFlag(query.getColumn("connectedToSchool"));
    }
    user->listCostumeItemsEquipped.push_back(ReadText(query.getColumn("idCostumeItem")));
  }
  return user;
}

// Empty, with an error line, when the view gives no row. That can also happen with a player
// selected if the view leaves that player out because of what it wears.
std::optional<RecordUser> DatabaseManager::GetCurrentUserInfo() {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT * FROM view_current_user_with_costume_equipped;");
  auto user = ReadUser(query, true);
  if (!user) {
    engine::Log::Error("[DatabaseManager] ERROR: No se ha encontrado el usuario seleccionado");
  }
  return user;
}

std::optional<RecordUser> DatabaseManager::GetUserInfo(int userId) {
  Connection connection = Connect();
  SQLite::Statement query(
      connection, "SELECT * FROM view_all_users_with_costumes_equipped WHERE idUser = " + Id(userId) + ";");
  // The server id is not read here; GetIdStudentForUser returns it.
  auto user = ReadUser(query, false);
  if (!user) {
    engine::Log::Error("[DatabaseManager] ERROR: No se ha encontrado el usuario con id: " + Id(userId));
  }
  return user;
}

std::vector<int> DatabaseManager::GetAllUserIds() {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT idUser FROM Users;");
  std::vector<int> ids;
  while (query.executeStep()) {
    ids.push_back(query.getColumn(0).getInt());
  }
  return ids;
}

// A player the view has no row for is left out, so the result can be shorter than GetAllUserIds().
std::vector<RecordUser> DatabaseManager::GetAllUsersInfo() {
  Connection connection = Connect();
  std::vector<RecordUser> users;
  for (int id : GetAllUserIds()) {
    SQLite::Statement query(
        connection, "SELECT * FROM view_all_users_with_costumes_equipped WHERE idUser = " + Id(id) + ";");
    if (auto user = ReadUser(query, false)) {
      users.push_back(std::move(*user));
    }
  }
  return users;
}

// Clears the old choice first, so at most one player is selected afterwards. An id that does not
// exist leaves none selected.
void DatabaseManager::UpdateCurrentUser(int idUser) {
  Connection connection = Connect();
  connection.exec("UPDATE Users SET currentSelected = 0 WHERE currentSelected=1;");
  connection.exec("UPDATE Users SET currentSelected = 1 WHERE idUser=" + Id(idUser) + ";");
}

// An empty list leaves the worn items as they are. To undress a player, call
// SaveEquippedCostumeItems, where an empty list removes everything.
void DatabaseManager::SaveUserInfo(int idUser, const std::string& name, const std::string& surname,
                                   bool leftHanded, const std::vector<std::string>& listCostumeIds) {
  {
    Connection connection = Connect();
    SQLite::Statement update(
        connection,
        "UPDATE Users SET name = @name, surname = @surname, leftHanded=@leftHanded WHERE idUser=" +
            Id(idUser) + ";");
    update.bind("@name", name);
    update.bind("@surname", surname);
    update.bind("@leftHanded", Flag(leftHanded));
    update.exec();
  }
  if (!listCostumeIds.empty()) {
    SaveEquippedCostumeItems(idUser, listCostumeIds);
  }
}

// The list replaces the whole outfit and is not added to it. Empty ids stand for parts without an
// item and are skipped; an id listed twice does not fail, thanks to OR REPLACE.
void DatabaseManager::SaveEquippedCostumeItems(int idUser, const std::vector<std::string>& listCostumeIds) {
  Connection connection = Connect();
  connection.exec("DELETE FROM CostumesEquippedByUser WHERE idUser=" + Id(idUser) + ";");
  if (listCostumeIds.empty()) {
    return;
  }
  SQLite::Statement insert(
      connection,
      "INSERT OR REPLACE INTO CostumesEquippedByUser(idUser, idCostumeItem) VALUES(@idUser, "
      "@idCostumeItem);");
  for (const std::string& id : listCostumeIds) {
    if (id.empty()) {
      continue;
    }
    insert.bind("@idUser", idUser);
    insert.bind("@idCostumeItem", id);
    insert.exec();
    insert.reset();
  }
}

// Reads the table directly and not a view, so items this device does not know are returned too.
// The order is not fixed.
std::vector<std::string> DatabaseManager::GetEquippedCostumeIds(int idUser) {
  Connection connection = Connect();
  SQLite::Statement query(connection,
                          "SELECT idCostumeItem FROM CostumesEquippedByUser WHERE idUser = @idUser;");
  query.bind("@idUser", idUser);
  std::vector<std::string> ids;
  while (query.executeStep()) ids.push_back(ReadText(query.getColumn(0)));
  return ids;
}

// Changes only the four columns named. Worn items, the selection, the server id and the
// notUploaded mark stay as they were, and an unknown id changes nothing.
void DatabaseManager::UpdateUser(const RecordUser& recordUser) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE Users SET name=@name, surname=@surname, leftHanded=@leftHanded, "
                           "lastUpdate=@lastUpdate WHERE idUser=@idUser;");
  update.bind("@name", recordUser.name);
  update.bind("@surname", recordUser.surname);
  update.bind("@leftHanded", Flag(recordUser.leftHanded));
  update.bind("@lastUpdate", recordUser.dateLastUpdate);
  update.bind("@idUser", recordUser.id);
  update.exec();
}

// Empty text means either that there is no such player or that the player has no server id.
std::string DatabaseManager::GetIdStudentForUser(int idUser) {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT idUserAtServer FROM Users WHERE idUser=" + Id(idUser) + ";");
  return query.executeStep() ? ReadText(query.getColumn(0)) : std::string();
}

// 0 means that no player has this server id; the same convention holds in GetIdUserForCurrentUser.
int DatabaseManager::GetIdUserForIdUserAtServer(const std::string& idUserAtServer) {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT idUser FROM Users WHERE idUserAtServer = @idUserAtServer;");
  query.bind("@idUserAtServer", idUserAtServer);
  return query.executeStep() ? query.getColumn(0).getInt() : 0;
}

int DatabaseManager::GetIdUserForCurrentUser() {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT idUser FROM Users WHERE currentSelected=1;");
  return query.executeStep() ? query.getColumn(0).getInt() : 0;
}

// Mind the direction: the argument says whether the data was uploaded, the column whether it was
// not. True stores 0 and clears the mark, false stores 1. The other setters with NotUploaded in
// their name turn their argument round in the same way.
void DatabaseManager::SetUserInfoNotUploaded(int idUser, bool uploadedToServer) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE Users SET notUploaded = @notUploadedToServer WHERE idUser=@idUser;");
  update.bind("@notUploadedToServer", Flag(!uploadedToServer));
  update.bind("@idUser", idUser);
  update.exec();
}

void DatabaseManager::SaveLastUpdateDateForUser(int idUser, const std::string& date) {
  Connection connection = Connect();
  SQLite::Statement update(connection, "UPDATE Users SET lastUpdate = @lastUpdate WHERE idUser=@idUser;");
  update.bind("@lastUpdate", date);
  update.bind("@idUser", idUser);
  update.exec();
}

// Empty text when the player does not exist or has no date stored.
std::string DatabaseManager::GetLastUpdateForUser(int idUser) {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT lastUpdate FROM Users WHERE idUser = @idUser;");
  query.bind("@idUser", idUser);
  return query.executeStep() ? ReadText(query.getColumn(0)) : std::string();
}

// Adds a player from a complete record in one transaction, so a failure halfway leaves no player
// without items. The new player gets its id from the database; the id in the record is not used.
void DatabaseManager::CreateUserWithInfo(const RecordUser& recordUser, bool currentSelected,
                                         bool connectedToSchool) {
  Transaction transaction(*this);
  Connection connection = Connect();
  {
    SQLite::Statement insert(
        connection,
        "INSERT INTO Users(idUserAtServer, name, surname, leftHanded, currentSelected, "
        "connectedToSchool, lastUpdate) VALUES(@idUserAtServer, @name, @surname, @leftHanded, "
        "@currentSelected, @connectedToSchool, @dateLastUpdate);");
    insert.bind("@idUserAtServer", recordUser.idUserAtServer);
    insert.bind("@name", recordUser.name);
    insert.bind("@surname", recordUser.surname);
    insert.bind("@leftHanded", Flag(recordUser.leftHanded));
    insert.bind("@currentSelected", Flag(currentSelected));
    insert.bind("@connectedToSchool", Flag(connectedToSchool));
    insert.bind("@dateLastUpdate", recordUser.dateLastUpdate);
    insert.exec();
  }
  const int idUser = LastInsertRowId(connection);
  {
    // Pairing the one player with every row of CostumesAvailables gives one owned row per item: 20
    // known items make 20 rows. The columns not named take the defaults of the table.
    SQLite::Statement owned(
        connection,
        "INSERT INTO CostumesAvailablesByUser (idUser, idCostumeItem, dateWhenAvailable) SELECT "
        "idUser, idCostumeItem, @dateWhenAvailable from Users, CostumesAvailables WHERE idUser = "
        "@idUser;");
    owned.bind("@dateWhenAvailable", Utils::GetDateMinValueAsString());
    owned.bind("@idUser", idUser);
    owned.exec();
  }
  const auto& defaults = defaultUserInfo.listDefaultUsers;
  const auto match = std::find_if(defaults.begin(), defaults.end(),
                                  [idUser](const DefaultUserInfo& info) { return info.idUser == idUser; });
  // If the new id happens to be that of a default player, that player's outfit is marked as the
  // default one. Later resets read this mark, not what the record says is worn now.
  if (match != defaults.end() && !match->listCostumeItemsEquiped.empty()) {
    SQLite::Statement update(
        connection,
        "UPDATE CostumesAvailablesByUser SET equippedByDefault = 1 WHERE idUser = @idUser "
        "AND idCostumeItem = @idCostumeItem;");
    for (const std::string& item : match->listCostumeItemsEquiped) {
      update.bind("@idUser", idUser);
      update.bind("@idCostumeItem", item);
      update.exec();
      update.reset();
    }
  }
  if (!recordUser.listCostumeItemsEquipped.empty()) {
    // A part without an item (empty id) wears nothing; one item listed twice is worn once.
    SQLite::Statement worn(
        connection,
        "INSERT OR IGNORE INTO CostumesEquippedByUser (idUser, idCostumeItem) VALUES(@idUser, "
        "@idCostumeItem);");
    for (const std::string& item : recordUser.listCostumeItemsEquipped) {
      if (item.empty()) {
        continue;
      }
      worn.bind("@idUser", idUser);
      worn.bind("@idCostumeItem", item);
      worn.exec();
      worn.reset();
    }
  }
  transaction.Commit();
}

// Takes back won items, restores the default outfit and wipes exercises, progress and robot data,
// all or nothing. The player itself stays, with its server id, selection and upload mark.
void DatabaseManager::ResetUserDataToDefaults(int idUser) {
  Transaction transaction(*this);
  Connection connection = Connect();
  const auto& defaults = defaultUserInfo.listDefaultUsers;
  // Goes by position here, not by the idUser of the default entry: player 2 takes the name at
  // index 1. A player past the end of the list, or whose entry has no name, keeps its own.
  if (idUser >= 1 && static_cast<std::size_t>(idUser) <= defaults.size() &&
      !defaults[static_cast<std::size_t>(idUser) - 1].userName.empty()) {
    SQLite::Statement rename(connection,
                             "UPDATE Users SET name = @name, surname = '' WHERE idUser=" + Id(idUser) + ";");
    rename.bind("@name", defaults[static_cast<std::size_t>(idUser) - 1].userName);
    rename.exec();
  }
  connection.exec(DeleteWonCostumesStatement(idUser));

  // Read after the won items are deleted, so none of those can return as part of the outfit, and
  // read into a list before the worn rows are replaced.
  const std::vector<RecordCostumeItem> items = GetDefaultCostumeItemsEquippedForUser(idUser, connection);
  connection.exec("DELETE FROM CostumesEquippedByUser WHERE idUser=" + Id(idUser) + ";");
  engine::Log::Info("Items para equipar por defecto: " + std::to_string(items.size()));
  if (!items.empty()) {
    SQLite::Statement insert(
        connection,
        "INSERT INTO CostumesEquippedByUser(idCostumeItem, idUser) VALUES (@idCostumeItem, "
        "@idUser);");
    for (const RecordCostumeItem& item : items) {
      engine::Log::Info("Insertando avatar item por defecto: " + item.idCostumeItem);
      insert.bind("@idCostumeItem", item.idCostumeItem);
      insert.bind("@idUser", idUser);
      insert.exec();
      insert.reset();
    }
  }

  connection.exec("DELETE FROM Exercises WHERE idUser=" + Id(idUser) + ";");
  connection.exec("DELETE FROM Progress WHERE idUser=" + Id(idUser) + ";");
  connection.exec("DELETE FROM Robot WHERE idUser=" + Id(idUser) + ";");
  // The failed slots know their session but not their player, so they are found through
  // RobotSessions and have to go before its rows do.
  connection.exec(
      "DELETE FROM RobotSlotsFailedBySession WHERE  idRobotSession IN ( SELECT idRobotSession FROM "
      "RobotSessions "
      "WHERE idUser = " +
      Id(idUser) + ");");
  connection.exec("DELETE FROM RobotSessions WHERE idUser=" + Id(idUser) + ";");
  transaction.Commit();
}

// Empties the tables but keeps the from-start items, the version and the last update date. No
// player is left afterwards, so one has to be created before the game can find a current player
// again.
void DatabaseManager::DeleteAllTablesData() {
  Transaction transaction(*this);
  Connection connection = Connect();
  for (const char* statement :
       {"DELETE FROM Users;", "DELETE FROM CostumesAvailables WHERE availableFromStart=0;",
        "DELETE FROM CostumesAvailablesByUser;", "DELETE FROM CostumesEquippedByUser;",
        "DELETE FROM Exercises;", "DELETE FROM Progress;", "DELETE FROM Robot;", "DELETE FROM RobotSessions;",
        "DELETE FROM RobotSlotsFailedBySession;", "DELETE FROM LoggedUser;"}) {
    connection.exec(statement);
  }
  transaction.Commit();
}

// ---------------------------------------------------------------------------------------------------
// Costume items

std::vector<std::string> DatabaseManager::GetAvailableCostumeIdsForUser(int idUser) {
  // Sorting the stored text as it stands would go by month first and put December of one year
  // ahead of January of the next.
  Connection connection = Connect();
  // Newest first: the stored "MM/dd/yyyy HH:mm:ss" text rearranged into year, month, day, hour,
  // minute, second, compared as text.
  SQLite::Statement query(
      connection,
      "SELECT idCostumeItem FROM CostumesAvailablesByUser WHERE idUser = @idUser ORDER BY "
      "substr(dateWhenAvailable, 7, 4) || substr(dateWhenAvailable, 1, 2) || "
      "substr(dateWhenAvailable, 4, 2) || substr(dateWhenAvailable, 12, 2) || "
      "substr(dateWhenAvailable, 15, 2) || substr(dateWhenAvailable, 18, 2) DESC;");
  query.bind("@idUser", idUser);
  std::vector<std::string> ids;
  while (query.executeStep()) {
    ids.push_back(ReadText(query.getColumn(0)));
  }
  if (ids.empty()) {
    engine::Log::Error("[DatabaseManager] ERROR: No se han encontrado items de disfraz para el usuario: " +
                       Id(idUser));
  }
  return ids;
}

// Records a won item twice: once among the known items and once as owned by the player. The item
// table comes first, because the views and GetCostumeItemsNotUploaded look up an owned item there.
void DatabaseManager::SaveNewCostumeItemForUser(int idUser, const std::string& idCostumeItem, int category,
                                                const std::string& dateWhenAvailable, Mark mark) {
  Connection connection = Connect();
  {
    // Saving a known item again renews its category and date. The final WHERE leaves from-start
    // items untouched, so winning one of those cannot turn it into an item a reset would take
    // away.
    SQLite::Statement catalogue(
        connection,
        "INSERT INTO CostumesAvailables (idCostumeItem, category, availableFromStart, dateWhenAvailable) "
        "VALUES(@idCostumeItem, @category, 0, @dateWhenAvailable) ON CONFLICT(idCostumeItem) DO UPDATE SET "
        "category = excluded.category, dateWhenAvailable = excluded.dateWhenAvailable WHERE "
        "availableFromStart = 0;");
    catalogue.bind("@idCostumeItem", idCostumeItem);
    catalogue.bind("@category", category);
    catalogue.bind("@dateWhenAvailable", dateWhenAvailable);
    catalogue.exec();
  }
  // If the player already owns the item, only the mark can change; the date it was first won and
  // the default flag stay.
  SQLite::Statement owned(
      connection,
      "INSERT INTO CostumesAvailablesByUser (idUser, idCostumeItem, equippedByDefault, "
      "dateWhenAvailable, notUploaded)  VALUES(@idUser, @idCostumeItem, 0, @dateWhenAvailable, "
      "@notUploaded) ON CONFLICT(idUser, idCostumeItem) DO UPDATE SET notUploaded = "
      "CASE @mark WHEN 'keep' THEN notUploaded ELSE excluded.notUploaded END;");
  owned.bind("@idUser", idUser);
  owned.bind("@idCostumeItem", idCostumeItem);
  owned.bind("@dateWhenAvailable", dateWhenAvailable);
  // For a new row this value counts: Pending stores 1, Keep and Clear store 0. For an existing row
  // the CASE decides: Keep leaves a stored 1 at 1, Pending sets 1 and Clear sets 0.
  owned.bind("@notUploaded", Flag(mark == Mark::Pending));
  owned.bind("@mark", MarkName(mark));
  owned.exec();
}

void DatabaseManager::SetCostumeItemNotUploaded(int idUser, const std::string& idCostumeItem,
                                                bool uploadedToServer) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE CostumesAvailablesByUser SET notUploaded = @notUploadedToServer WHERE "
                           "idUser=@idUser AND idCostumeItem = @idCostumeItem;");
  update.bind("@notUploadedToServer", Flag(!uploadedToServer));
  update.bind("@idUser", idUser);
  update.bind("@idCostumeItem", idCostumeItem);
  update.exec();
}

// Covers all the player's items at once, including those won while an upload was running, so it
// fits only when everything is known to be sent or unsent.
void DatabaseManager::SetAllCostumeItemsNotUploaded(int idUser, bool uploadedToServer) {
  Connection connection = Connect();
  SQLite::Statement update(
      connection,
      "UPDATE CostumesAvailablesByUser SET notUploaded = @notUploadedToServer WHERE idUser=@idUser;");
  update.bind("@notUploadedToServer", Flag(!uploadedToServer));
  update.bind("@idUser", idUser);
  update.exec();
}

// Returns 0 for an unknown item, which looks the same as an item stored with category 0.
int DatabaseManager::GetCategoryForCostumeItem(const std::string& idCostumeItem) {
  Connection connection = Connect();
  SQLite::Statement query(connection,
                          "SELECT category FROM CostumesAvailables WHERE idCostumeItem = @idCostumeItem;");
  query.bind("@idCostumeItem", idCostumeItem);
  return query.executeStep() ? query.getColumn(0).getInt() : 0;
}

// The rows of worn items are not touched, so a won item that is worn stays in
// CostumesEquippedByUser until that outfit is saved or deleted.
void DatabaseManager::DeleteCostumesAvailablesForUser(int idUser) {
  Connection connection = Connect();
  connection.exec(DeleteWonCostumesStatement(idUser));
}

void DatabaseManager::DeleteCostumesEquippedByUser(int idUser) {
  Connection connection = Connect();
  SQLite::Statement remove(connection, "DELETE FROM CostumesEquippedByUser WHERE idUser = @idUser;");
  remove.bind("@idUser", idUser);
  remove.exec();
}

// Takes the caller's connection, so within ResetUserDataToDefaults it sees the deletions that are
// not committed yet.
std::vector<RecordCostumeItem> DatabaseManager::GetDefaultCostumeItemsEquippedForUser(
    int idUser, SQLite::Database& connection) {
  SQLite::Statement query(connection, "SELECT * FROM view_all_users_with_available_costumes WHERE idUser=" +
                                          Id(idUser) + " AND equippedByDefault = 1;");
  std::vector<RecordCostumeItem> items;
  while (query.executeStep()) {
    RecordCostumeItem item;
    item.idCostumeItem = ReadText(query.getColumn("idCostumeItem"));
    item.category = query.getColumn("category").getInt();
    item.availableFromStart = query.getColumn("availableFromStart").getInt();
    item.equippedByDefault = query.getColumn("equippedByDefault").getInt();
    items.push_back(std::move(item));
  }
  return items;
}

// ---------------------------------------------------------------------------------------------------
// Progress and exercise cards

void DatabaseManager::SaveExercise(int idUser, int idArea, int idCurso, const std::string& idSlot,
                                   const std::string& idExercise, bool successful) {
  // OR REPLACE overwrites a row that clashes with the table's key instead of failing, so the
  // newest result takes the place of the old one.
  Connection connection = Connect();
  SQLite::Statement insert(
      connection,
      "INSERT OR REPLACE INTO Exercises (idUser, idArea, idCurso, idSlot, idExercise, "
      "successful)  VALUES(@idUser, @idArea, @idCurso, @idSlot, @idExercise, @successful);");
  BindSlotKey(insert, idUser, idArea, idCurso, idSlot);
  insert.bind("@idExercise", idExercise);
  insert.bind("@successful", Flag(successful));
  insert.exec();
}

std::vector<RecordExercise> DatabaseManager::GetExercises(int idUser, int idArea, int idCurso,
                                                          const std::string& idSlot) {
  // An empty result means that nothing is stored for the slot. No order is asked for, so callers
  // must not rely on one.
  Connection connection = Connect();
  SQLite::Statement query(
      connection,
      "SELECT idCurso, idSlot, idExercise, successful FROM Exercises WHERE idUser = @idUser AND "
      "idArea = @idArea AND idCurso = @idCurso AND idSlot = @idSlot;");
  BindSlotKey(query, idUser, idArea, idCurso, idSlot);
  std::vector<RecordExercise> exercises;
  while (query.executeStep()) {
    exercises.emplace_back(query.getColumn(0).getInt(), ReadText(query.getColumn(1)),
                           ReadText(query.getColumn(2)), ReadFlag(query.getColumn(3)));
  }
  return exercises;
}

void DatabaseManager::SaveProgress(int idUser, int idArea, int idCurso, const std::string& idSlot,
                                   int numExercisesCompleted, int numComodines, Mark mark) {
  // The same limits as ReadCount applies when reading, so whatever is stored here can be read
  // back. Values outside them are logged and dropped, and the row already stored keeps its old
  // values.
  if (numExercisesCompleted < 0 || numExercisesCompleted > kMaxStars || numComodines < 0 ||
      numComodines > kMaxComodines) {
    engine::Log::Error("[DatabaseManager] ERROR: Progreso fuera de rango; no se guarda: " + idSlot +
                       " (estrellas " + std::to_string(numExercisesCompleted) + ", comodines " +
                       std::to_string(numComodines) + ")");
    return;
  }
  Connection connection = Connect();
  // The values and the mark in one statement: a row waiting for the server is never stored unmarked.
  SQLite::Statement insert(
      connection,
      "INSERT INTO Progress (idUser, idArea, idCurso, idSlot, numExercisesSuccessful, numComodines, "
      "notUploaded) VALUES(@idUser, @idArea, @idCurso, @idSlot, @numExercisesSuccessful, @numComodines, "
      "@notUploaded) ON CONFLICT(idUser, idArea, idCurso, idSlot) DO UPDATE SET numExercisesSuccessful = "
      "excluded.numExercisesSuccessful, numComodines = excluded.numComodines, notUploaded = CASE @mark "
      "WHEN 'keep' THEN notUploaded ELSE excluded.notUploaded END;");
  BindSlotKey(insert, idUser, idArea, idCurso, idSlot);
  insert.bind("@numExercisesSuccessful", numExercisesCompleted);
  insert.bind("@numComodines", numComodines);
  // Traced for a row that is waiting with 1: Keep leaves it waiting with the new counts, Pending
  // stores 1 again, Clear stores 0. With no row yet, Keep gives 0, as there is no earlier mark to
  // keep.
  insert.bind("@notUploaded", Flag(mark == Mark::Pending));
  insert.bind("@mark", MarkName(mark));
  insert.exec();
}

// For use after an upload, with the numbers that were sent. If 3 stars were sent and the player
// has reached 4 meanwhile, the WHERE finds no row, the mark stays and the 4 goes out next time.
// SetProgressNotUploaded would clear it regardless.
void DatabaseManager::ClearProgressMarkIfUnchanged(int idUser, int idArea, int idCurso,
                                                   const std::string& idSlot, int numExercisesCompleted,
                                                   int numComodines) {
  Connection connection = Connect();
  SQLite::Statement update(
      connection,
      "UPDATE Progress SET notUploaded = 0 WHERE idUser=@idUser AND idArea=@idArea AND idCurso=@idCurso AND "
      "idSlot=@idSlot AND numExercisesSuccessful=@numExercisesSuccessful AND numComodines=@numComodines;");
  BindSlotKey(update, idUser, idArea, idCurso, idSlot);
  update.bind("@numExercisesSuccessful", numExercisesCompleted);
  update.bind("@numComodines", numComodines);
  update.exec();
}

// Empty both when nothing is stored and when a stored count is out of range, so a caller sees a
// damaged row as a slot not yet played.
std::optional<RecordSlotProgress> DatabaseManager::GetProgress(int idUser, int idArea, int idCurso,
                                                               const std::string& idSlot) {
  Connection connection = Connect();
  SQLite::Statement query(
      connection,
      "SELECT numExercisesSuccessful, numComodines FROM Progress WHERE idUser = @idUser AND "
      "idArea = @idArea AND idCurso = @idCurso AND idSlot = @idSlot;");
  BindSlotKey(query, idUser, idArea, idCurso, idSlot);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  const std::optional<int> stars = ReadCount(query.getColumn(0), idSlot, kMaxStars);
  const std::optional<int> jokers = ReadCount(query.getColumn(1), idSlot, kMaxComodines);
  // One bad count discards the pair, so no half-read progress is handed out.
  if (!stars || !jokers) return std::nullopt;
  RecordSlotProgress progress;
  progress.numExercisesCompleted = *stars;
  progress.numComodines = *jokers;
  return progress;
}

void DatabaseManager::SetProgressNotUploaded(int idUser, int idArea, int idCurso, const std::string& idSlot,
                                             bool uploaded) {
  Connection connection = Connect();
  SQLite::Statement update(
      connection,
      "UPDATE Progress SET notUploaded = @uploaded WHERE idUser=@idUser AND idArea=@idArea AND "
      "idCurso=@idCurso AND idSlot=@idSlot;");
  // The SQL parameter is called @uploaded but receives the opposite of the argument, since it
  // fills notUploaded.
  update.bind("@uploaded", Flag(!uploaded));
  BindSlotKey(update, idUser, idArea, idCurso, idSlot);
  update.exec();
}

// Applies to every area, course and slot of the player, whatever their counts are now.
void DatabaseManager::SetAllProgressNotUploaded(int idUser, bool uploaded) {
  Connection connection = Connect();
  SQLite::Statement update(connection, "UPDATE Progress SET notUploaded = @uploaded WHERE idUser=@idUser;");
  update.bind("@uploaded", Flag(!uploaded));
  update.bind("@idUser", idUser);
  update.exec();
}

void DatabaseManager::DeleteProgressForUser(int idUser) {
  Connection connection = Connect();
  SQLite::Statement remove(connection, "DELETE FROM Progress WHERE idUser = @idUser;");
  remove.bind("@idUser", idUser);
  remove.exec();
}

// ---------------------------------------------------------------------------------------------------
// Robot

std::optional<RecordRobot> DatabaseManager::GetRobotData(int userId) {
  Connection connection = Connect();
  SQLite::Statement query(
      connection,
      "SELECT idUser, idLastSession, score, dateLastSession, dateLastScoreCheck FROM Robot WHERE "
      "idUser = '" +
          Id(userId) + "' LIMIT 1;");
  // No row means that no robot session has been saved for this player yet.
  if (!query.executeStep()) {
    return std::nullopt;
  }
  // The columns are read by position, so the order in the SELECT and the order of these arguments
  // must change together.
  return RecordRobot(query.getColumn(0).getInt(), query.getColumn(1).getInt(), query.getColumn(2).getInt(),
                     Utils::GetDateFromString(ReadText(query.getColumn(3))),
                     Utils::GetDateFromString(ReadText(query.getColumn(4))));
}

// Writes the session, its failed slots and the player's Robot row as one unit, and returns the new
// session id. The mark concerns the session only: the notUploaded column of Robot is not written
// here.
int DatabaseManager::SaveRobotSession(int userId, DateTime date, int idCurso, int numExercises,
                                      const std::string& idSlotRefuerzo, int score,
                                      const std::vector<std::string>& listSlotsWithFails, Mark mark) {
  Transaction transaction(*this);
  Connection connection = Connect();
  const std::string dateText = Utils::GetDateAsString(date);
  {
    SQLite::Statement insert(connection,
                             "INSERT INTO RobotSessions (idUser, date, idCurso, numExercisesCompleted, "
                             "idSlotRefuerzo, notUploaded)  VALUES(@idUser, @date, @idCurso, "
                             "@numExercisesSuccessful, @idSlotRefuerzo, @notUploaded);");
    insert.bind("@notUploaded", Flag(mark == Mark::Pending));
    insert.bind("@idUser", userId);
    insert.bind("@date", dateText);
    insert.bind("@idCurso", idCurso);
    insert.bind("@numExercisesSuccessful", numExercises);
    insert.bind("@idSlotRefuerzo", idSlotRefuerzo);
    insert.exec();
  }
  // Must be read before the failed slots are inserted, since each of those changes the last row
  // id. Both the failed slots and the Robot row refer to this number.
  const int idSession = LastInsertRowId(connection);
  if (!listSlotsWithFails.empty()) {
    SQLite::Statement failed(connection,
                             "INSERT INTO RobotSlotsFailedBySession (idRobotSession, idSlot) "
                             "VALUES(@idRobotSession, @idSlot);");
    for (const std::string& slot : listSlotsWithFails) {
      failed.bind("@idRobotSession", idSession);
      failed.bind("@idSlot", slot);
      failed.exec();
      failed.reset();
    }
  }
  // Robot holds one row per player. A later session overwrites it, so idLastSession always leads
  // to the newest session saved, while older ones remain in RobotSessions.
  SQLite::Statement robot(connection,
                          "INSERT INTO Robot (idUser, idLastSession, score, dateLastSession, "
                          "dateLastScoreCheck)  VALUES(@idUser, @idLastSession, @score, @dateLastSession, "
                          "@dateLastScoreCheck) ON CONFLICT(idUser) DO UPDATE SET idLastSession = "
                          "excluded.idLastSession, score = excluded.score, dateLastSession = "
                          "excluded.dateLastSession, dateLastScoreCheck = excluded.dateLastScoreCheck;");
  robot.bind("@idUser", userId);
  robot.bind("@idLastSession", idSession);
  robot.bind("@score", score);
  robot.bind("@dateLastSession", dateText);
  // A new session sets this date back to the minimum; UpdateRobotScoreForUser and
  // UpdateRobotLastScoreCheckForUser write real dates later.
  robot.bind("@dateLastScoreCheck", Utils::GetDateMinValueAsString());
  robot.exec();
  transaction.Commit();
  return idSession;
}

// Changes an existing row only: a player without a saved session has none, and the call then does
// nothing. The CASE spells out all three marks, because an UPDATE has no inserted value to fall
// back on: keep leaves the column, pending gives 1, clear gives 0.
void DatabaseManager::UpdateRobotScoreForUser(int idUser, int score, Mark mark) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE Robot SET score = @score, dateLastScoreCheck = @dateLastScoreCheck, "
                           "notUploaded = CASE @mark WHEN 'keep' THEN notUploaded WHEN 'pending' THEN 1 "
                           "ELSE 0 END WHERE idUser=@idUser;");
  update.bind("@score", score);
  update.bind("@mark", MarkName(mark));
  update.bind("@dateLastScoreCheck", Utils::GetCurrentDateAsString());
  update.bind("@idUser", idUser);
  update.exec();
}

// Leaves the score and its upload mark alone, unlike UpdateRobotScoreForUser, which writes the
// current time as well.
void DatabaseManager::UpdateRobotLastScoreCheckForUser(int idUser, DateTime dateLastScoreCheck) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE Robot SET dateLastScoreCheck = @dateLastScoreCheck WHERE idUser=@idUser;");
  update.bind("@dateLastScoreCheck", Utils::GetDateAsString(dateLastScoreCheck));
  update.bind("@idUser", idUser);
  update.exec();
}

void DatabaseManager::SetRobotSessionNotUploaded(int idRobotSession, bool uploaded) {
  Connection connection = Connect();
  SQLite::Statement update(
      connection,
      "UPDATE RobotSessions SET notUploaded = @notUploaded WHERE idRobotSession=@idRobotSession;");
  update.bind("@notUploaded", Flag(!uploaded));
  update.bind("@idRobotSession", idRobotSession);
  update.exec();
}

// Clears or sets the mark whatever the score is now; ClearRobotScoreMarkIfUnchanged is the one to
// use when the score may have moved since it was sent.
void DatabaseManager::SetRobotScoreNotUploaded(int idUser, bool uploaded) {
  Connection connection = Connect();
  SQLite::Statement update(connection, "UPDATE Robot SET notUploaded = @notUploaded WHERE idUser=@idUser;");
  update.bind("@notUploaded", Flag(!uploaded));
  update.bind("@idUser", idUser);
  update.exec();
}

// Works like ClearProgressMarkIfUnchanged: if 40 was sent and the score is 45 by the time the
// answer arrives, nothing matches and the 45 stays marked for the next upload.
void DatabaseManager::ClearRobotScoreMarkIfUnchanged(int idUser, int score) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE Robot SET notUploaded = 0 WHERE idUser=@idUser AND score=@score;");
  update.bind("@idUser", idUser);
  update.bind("@score", score);
  update.exec();
}

// One player has a single Robot row, so "all" and "one" are the same update.
void DatabaseManager::SetAllRobotScoreNotUploaded(int idUser, bool uploaded) {
  SetRobotScoreNotUploaded(idUser, uploaded);
}

// Reaches every session of the player, the older ones too, whereas SetRobotSessionNotUploaded
// changes one by its id.
void DatabaseManager::SetAllRobotSessionNotUploaded(int idUser, bool uploaded) {
  Connection connection = Connect();
  SQLite::Statement update(connection,
                           "UPDATE RobotSessions SET notUploaded = @notUploaded WHERE idUser=@idUser;");
  update.bind("@notUploaded", Flag(!uploaded));
  update.bind("@idUser", idUser);
  update.exec();
}

// The view repeats the session for each failed slot: two failed slots give two rows, whose common
// columns are taken from the first. For a player without a session the record comes back as it was
// constructed, with no error.
RecordLastRobotSession DatabaseManager::GetLastRobotSessionForUser(int idUser) {
  Connection connection = Connect();
  SQLite::Statement query(connection,
                          "SELECT * FROM view_last_robot_sessions_for_users WHERE idUser=@idUser;");
  query.bind("@idUser", idUser);
  RecordLastRobotSession session;
  bool first = true;
  while (query.executeStep()) {
    if (first) {
      first = false;
      session.idUser = query.getColumn("idUser").getInt();
      session.idUserAtServer = ReadText(query.getColumn("idUserAtServer"));
      session.score = query.getColumn("score").getInt();
      session.dateLastSession = Utils::GetDateFromString(ReadText(query.getColumn("dateLastSession")));
      session.idCurso = query.getColumn("idCurso").getInt();
      session.numExercisesCompleted = query.getColumn("numExercisesCompleted").getInt();
      session.idSlotRefuerzo = ReadText(query.getColumn("idSlotRefuerzo"));
    }
    const SQLite::Column failed = query.getColumn("IdSlotFailed");
    // NULL here is the single row of a session without failed slots; it must not become an empty
    // id in the list.
    if (!failed.isNull()) {
      session.listIdSlotsFailed.push_back(failed.getString());
    }
  }
  return session;
}

// ---------------------------------------------------------------------------------------------------
// Parent account and dates

void DatabaseManager::InsertLoggedUser(const std::string& idUser, const std::string& email,
                                       const std::string& token) {
  // If the token cannot be protected, the account is still saved, but with NULL in place of the
  // token; the plain text is not written.
  const std::optional<std::string> protectedToken = tokenProtector_.Protect(token);
  Connection connection = Connect();
  // Clears the table first, so logging in with another account leaves one row and not two.
  connection.exec("DELETE FROM LoggedUser;");
  SQLite::Statement insert(
      connection, "INSERT OR REPLACE INTO LoggedUser(idUser, email, token) VALUES(@idUser, @email, @token);");
  insert.bind("@idUser", idUser);
  insert.bind("@email", email);
  if (protectedToken) {
    insert.bind("@token", *protectedToken);
  } else {
    insert.bind("@token");
  }
  insert.exec();
}

// The token comes back exactly as stored, in its protected form, or as empty text when none was
// stored. Empty when nobody is logged in.
std::optional<RecordLoggedUser> DatabaseManager::GetLoggedUser() {
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT * FROM LoggedUser LIMIT 1;");
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return RecordLoggedUser(ReadText(query.getColumn("idUser")), ReadText(query.getColumn("email")),
                          ReadText(query.getColumn("token")));
}

// The table holds one date, replaced each time. The value returned is parsed back from the stored
// text, so the caller has exactly what a later read would give, without finer parts of the clock
// that the text does not keep.
DateTime DatabaseManager::UpdateLastUpdateWithCurrentDate() {
  Connection connection = Connect();
  const std::string now = Utils::GetCurrentDateAsString();
  connection.exec("DELETE FROM LastUpdate;");
  // The text comes from the date formatter (digits and separators only).
  connection.exec("INSERT INTO LastUpdate(date) VALUES('" + now + "');");
  return Utils::GetDateFromString(now);
}

// ---------------------------------------------------------------------------------------------------
// Pending uploads

std::vector<RecordUser> DatabaseManager::GetUserDataNotUploaded() {
  // Finds the marked players first and then loads each through GetUserInfo, which adds the worn
  // items but not the server id. A player GetUserInfo cannot find is left out and keeps its mark.
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT * FROM Users WHERE notUploaded=1;");
  std::vector<RecordUser> users;
  while (query.executeStep()) {
    if (auto user = GetUserInfo(query.getColumn("idUser").getInt())) {
      users.push_back(std::move(*user));
    }
  }
  return users;
}

// An owned item without a row in CostumesAvailables has no category to send; the join leaves it
// out and its mark stays.
std::vector<RecordCostumeItemNotUploaded> DatabaseManager::GetCostumeItemsNotUploaded() {
  Connection connection = Connect();
  SQLite::Statement query(connection,
                          "SELECT owned.idUser, owned.idCostumeItem, item.category, item.availableFromStart, "
                          "owned.equippedByDefault, owned.dateWhenAvailable FROM CostumesAvailablesByUser AS "
                          "owned, CostumesAvailables AS item WHERE owned.idCostumeItem = item.idCostumeItem "
                          "AND owned.notUploaded=1;");
  std::vector<RecordCostumeItemNotUploaded> items;
  // Both tables have a dateWhenAvailable: the one sent is the day the player won the item.
  while (query.executeStep()) {
    items.emplace_back(query.getColumn(0).getInt(), ReadText(query.getColumn(1)), query.getColumn(2).getInt(),
                       query.getColumn(3).getInt(), query.getColumn(4).getInt(),
                       ReadText(query.getColumn(5)));
  }
  return items;
}

std::vector<RecordProgressNotUploaded> DatabaseManager::GetProgressNotUploadedToServer() {
  // Both counts have to be readable for a row to be returned. A row that is skipped keeps its
  // mark, so it is looked at, and logged, again at the next call.
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT * FROM Progress WHERE notUploaded = 1;");
  std::vector<RecordProgressNotUploaded> rows;
  while (query.executeStep()) {
    const std::string idSlot = ReadText(query.getColumn("idSlot"));
    const std::optional<int> stars = ReadCount(query.getColumn("numExercisesSuccessful"), idSlot, kMaxStars);
    const std::optional<int> jokers = ReadCount(query.getColumn("numComodines"), idSlot, kMaxComodines);
    if (!stars || !jokers) continue;  // never sent cut to other numbers
    rows.emplace_back(query.getColumn("idUser").getInt(), query.getColumn("idArea").getInt(),
                      query.getColumn("idCurso").getInt(), idSlot, *stars, *jokers);
  }
  return rows;
}

std::vector<RecordRobot> DatabaseManager::GetRobotScoreNotUploadedToServer() {
  // The second argument, idLastSession, is passed as 0 and not read from the row; use GetRobotData
  // for the real one.
  Connection connection = Connect();
  SQLite::Statement query(connection, "SELECT * FROM Robot WHERE notUploaded = 1;");
  std::vector<RecordRobot> rows;
  while (query.executeStep()) {
    rows.emplace_back(query.getColumn("idUser").getInt(), 0, query.getColumn("score").getInt(),
                      Utils::GetDateFromString(ReadText(query.getColumn("dateLastSession"))),
                      Utils::GetDateFromString(ReadText(query.getColumn("dateLastScoreCheck"))));
  }
  return rows;
}

std::vector<RecordLastRobotSession> DatabaseManager::GetLastRobotSessionsNotUploadedToServer() {
  // The ids are collected inside a block, so the query and its connection are finished before
  // GetLastRobotSessionForUser asks for a connection of its own.
  std::vector<int> ids;
  {
    Connection connection = Connect();
    // The mark of a session is on its own row; only each player's latest session is sent.
    SQLite::Statement query(
        connection,
        "SELECT Robot.idUser FROM Robot INNER JOIN RobotSessions ON Robot.idLastSession = "
        "RobotSessions.idRobotSession WHERE RobotSessions.notUploaded = 1;");
    while (query.executeStep()) {
      ids.push_back(query.getColumn(0).getInt());
    }
  }
  std::vector<RecordLastRobotSession> sessions;
  for (int id : ids) {
    sessions.push_back(GetLastRobotSessionForUser(id));
  }
  return sessions;
}

}  // namespace Tavol_Storage
