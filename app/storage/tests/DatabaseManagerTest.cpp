/*
 * Runs the SQLite layer against real files in a temporary folder, covering creation, repair,
 * marks, transactions and the protected token. The fixture builds a key store, a token protector
 * and a manager that share one temporary directory, but it does not create the database, so a test
 * that needs one calls CreateDatabase first. Changes mostly go in through the manager and are read
 * back through its getters or by SQL on a second connection, which sees the stored rows without
 * the manager's reading code. Captured log lines count as results too, so rewording a message in
 * the manager can break a test here.
 */
#include "app/storage/DatabaseManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Utils.h"
#include "app/storage/TokenProtector.h"
#include "engine/core/Log.h"
#include "engine/platform/KeyStore.h"
#include "tests/support/TempDir.h"

namespace {

using Tavol_Storage::DatabaseManager;
using Tavol_Storage::DefaultUser_SO;
using Tavol_Utils::Utils;

// Expected sqlite_master texts: the creation statements as SQLite keeps them (no IF NOT EXISTS, no final ;).

const std::vector<std::pair<std::string, std::string>> kExpectedSchema = {
    {"Users",
     "CREATE TABLE 'Users' (  'idUser' INTEGER PRIMARY KEY NOT NULL,  'idUserAtServer' TEXT DEFAULT NULL,  "
     "'name' TEXT NOT NULL,  'surname' TEXT NOT NULL,  'leftHanded' INTEGER NOT NULL,  'connectedToSchool' "
     "INTEGER NOT NULL DEFAULT 0,  'currentSelected' INTEGER NOT NULL,  'lastUpdate' TEXT,  'notUploaded' "
     "INTEGER NOT NULL DEFAULT 0)"},
    {"CostumesAvailables",
     "CREATE TABLE 'CostumesAvailables' (  'idCostumeItem' TEXT NOT NULL, 'category' INTEGER NOT NULL, "
     "'availableFromStart' INTEGER NOT NULL, 'dateWhenAvailable' TEXT NOT NULL, PRIMARY KEY(idCostumeItem))"},
    {"CostumesAvailablesByUser",
     "CREATE TABLE 'CostumesAvailablesByUser' (  'idUser' INTEGER NOT NULL,  'idCostumeItem' TEXT NOT NULL, "
     "'equippedByDefault' INTEGER DEFAULT 0, 'dateWhenAvailable' TEXT NOT NULL, 'notUploaded' INTEGER NOT "
     "NULL DEFAULT 0, PRIMARY KEY(idUser, idCostumeItem) FOREIGN KEY(idUser) REFERENCES Users(idUser) "
     "FOREIGN KEY(idCostumeItem) REFERENCES CostumesAvailables(idCostumeItem))"},
    {"CostumesEquippedByUser",
     "CREATE TABLE 'CostumesEquippedByUser' (  'idCostumeItem' TEXT NOT NULL, 'idUser' INTEGER NOT NULL, "
     "PRIMARY KEY(idCostumeItem, idUser) FOREIGN KEY(idUser) REFERENCES Users(idUser) FOREIGN "
     "KEY(idCostumeItem) REFERENCES CostumesAvailables(idCostumeItem))"},
    {"Progress",
     "CREATE TABLE 'Progress' (  'idUser' INTEGER NOT NULL,  'idArea' INTEGER NOT NULL,  'idCurso' INTEGER "
     "NOT NULL,  'idSlot' TEXT NOT NULL,  'numComodines' INTEGER NOT NULL,  'numExercisesSuccessful' INTEGER "
     "NOT NULL, 'notUploaded' INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(idUser, idArea, idCurso, IdSlot), "
     "FOREIGN KEY(idUser) REFERENCES Users(idUser) ON DELETE CASCADE)"},
    {"Exercises",
     "CREATE TABLE 'Exercises' (  'idUser' INTEGER NOT NULL,  'idArea' INTEGER NOT NULL,  'idCurso' INTEGER "
     "NOT NULL,  'idSlot' TEXT NOT NULL,  'idExercise' TEXT NOT NULL, 'successful' INTEGER NOT NULL,  "
     "PRIMARY KEY(idUser, idArea, idCurso, IdSlot, IdExercise), FOREIGN KEY(idUser) REFERENCES Users(idUser) "
     "ON DELETE CASCADE)"},
    {"Robot",
     "CREATE TABLE 'Robot' (  'idUser' INTEGER PRIMARY KEY NOT NULL,  'score' INTEGER NOT NULL,  "
     "'idLastSession' INTEGER NOT NULL,  'dateLastSession' TEXT NOT NULL,  'dateLastScoreCheck' TEXT NOT "
     "NULL,  'notUploaded' INTEGER NOT NULL DEFAULT 0, FOREIGN KEY(idUser) REFERENCES Users(idUser) ON "
     "DELETE CASCADE)"},
    {"RobotSessions",
     "CREATE TABLE 'RobotSessions' (  'idUser' INTEGER NOT NULL,  'idRobotSession' INTEGER PRIMARY KEY NOT "
     "NULL,  'date' TEXT NOT NULL,  'idCurso' INTEGER NOT NULL,  'numExercisesCompleted' INTEGER NOT NULL,  "
     "'idSlotRefuerzo' TEXT,  'notUploaded' INTEGER NOT NULL DEFAULT 0, FOREIGN KEY(idUser) REFERENCES "
     "Users(idUser) ON DELETE CASCADE)"},
    {"RobotSlotsFailedBySession",
     "CREATE TABLE 'RobotSlotsFailedBySession' (  'idRobotSession' INTEGER NOT NULL,  'idSlot' TEXT NOT "
     "NULL,  FOREIGN KEY(idRobotSession) REFERENCES RobotSessions(idRobotSession) ON DELETE CASCADE)"},
    {"LoggedUser",
     "CREATE TABLE 'LoggedUser' (  'idUser' TEXT NOT NULL PRIMARY KEY,  'email' TEXT NOT NULL,  'token' TEXT "
     ")"},
    {"Version", "CREATE TABLE 'Version' (  'version' TEXT NOT NULL DEFAULT '0.1')"},
    {"LastUpdate", "CREATE TABLE 'LastUpdate' (  'date' TEXT NOT NULL)"},
    {"view_current_user_with_costume_equipped",
     "CREATE VIEW view_current_user_with_costume_equipped AS SELECT Users.idUser, idUserAtServer, name, "
     "surname, connectedToSchool, leftHanded,  CostumesEquippedByUser.idCostumeItem, category, "
     "availableFromStart FROM Users inner join CostumesEquippedByUser ON Users.idUser = "
     "CostumesEquippedByUser.idUser inner join CostumesAvailables ON CostumesEquippedByUser.idCostumeItem = "
     "CostumesAvailables.idCostumeItem WHERE Users.currentSelected=1"},
    {"view_current_user_with_all_available_costumes",
     "CREATE VIEW view_current_user_with_all_available_costumes AS SELECT Users.idUser, "
     "CostumesAvailablesByUser.idCostumeItem, category, availableFromStart, equippedByDefault, "
     "CostumesAvailablesByUser.dateWhenAvailable FROM Users inner join CostumesAvailablesByUser ON "
     "Users.idUser = CostumesAvailablesByUser.idUser inner join CostumesAvailables ON "
     "CostumesAvailablesByUser.idCostumeItem = CostumesAvailables.idCostumeItem WHERE "
     "Users.currentSelected=1"},
    {"view_all_users_with_costumes_equipped",
     "CREATE VIEW view_all_users_with_costumes_equipped AS SELECT Users.idUser, Users.name, Users.surname, "
     "connectedToSchool, leftHanded,  CostumesEquippedByUser.idCostumeItem, category, availableFromStart "
     "FROM Users inner join CostumesEquippedByUser ON Users.idUser = CostumesEquippedByUser.idUser inner "
     "join CostumesAvailables ON CostumesEquippedByUser.idCostumeItem = CostumesAvailables.idCostumeItem"},
    {"view_all_users_with_available_costumes",
     "CREATE VIEW view_all_users_with_available_costumes AS SELECT Users.idUser, name, surname, leftHanded, "
     "CostumesAvailablesByUser.idCostumeItem, category, availableFromStart, equippedByDefault, "
     "CostumesAvailablesByUser.dateWhenAvailable FROM Users inner join CostumesAvailablesByUser ON "
     "Users.idUser = CostumesAvailablesByUser.idUser inner join CostumesAvailables ON "
     "CostumesAvailablesByUser.idCostumeItem = CostumesAvailables.idCostumeItem"},
    {"view_last_robot_sessions_for_users",
     "CREATE VIEW view_last_robot_sessions_for_users AS SELECT Users.idUser, Users.idUserAtServer, "
     "Robot.score, Robot.dateLastSession, RobotSessions.idCurso, RobotSessions.numExercisesCompleted, "
     "RobotSessions.idSlotRefuerzo, RobotSlotsFailedBySession.idSlot as IdSlotFailed, Robot.notUploaded FROM "
     "Users INNER join Robot ON users.idUser = Robot.idUser  INNER JOIN RobotSessions on Robot.idLastSession "
     "= RobotSessions.idRobotSession LEFT join RobotSlotsFailedBySession on Robot.idLastSession = "
     "RobotSlotsFailedBySession.idRobotSession"},
};

// The numbers expected in the tests come from this set: four from-start items, three players with
// the ids 1 to 3, and three worn items for player 2. Player 3 has no name on purpose, because a
// reset treats a player without a default name differently. Changing an entry means changing those
// numbers as well.
DefaultUser_SO TestDefaults() {
  DefaultUser_SO defaults;
  // Each pair is an item id and its category. The order of the list is not the order of the
  // categories: pelo_01 stands third but has category 3, and traje_01 stands last with category 2.
  defaults.listCostumeItemsAvailablesFromStart = {
      {"cara_01", 0}, {"cuerpo_01", 1}, {"pelo_01", 3}, {"traje_01", 2}};
  // The worn lists differ in length (two, three and one), so a test that mixed up two players
  // would see a wrong count. Player 2 is the left-handed one.
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}},
                               {2, "Pablo", "", true, {"cara_01", "pelo_01", "traje_01"}},
                               {3, "", "", false, {"cuerpo_01"}}};
  return defaults;
}

// Binary mode keeps the bytes exact for the before and after comparisons. A file that cannot be
// opened gives an empty string and no error, and the log beside a database is not included, so a
// comparison made with this covers the main file alone.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DatabaseTest : public ::testing::Test {
 protected:
  // Keys and database go into sibling folders under the same temporary directory. The key file
  // therefore never shows up when Leftovers lists the data folder.
  DatabaseTest()
      : keyStore_(engine::KeyStore::Options{"tavol", dir_ / "keys", false}),
        protector_(keyStore_),
        db_(dir_ / "data", TestDefaults(), protector_) {}

  // Opened without the create flag, so asking for a database that does not exist throws and does
  // not leave an empty file behind. As a separate connection it sees what the manager has
  // committed, not what a transaction still holds open.
  SQLite::Database Raw() { return SQLite::Database(db_.getDatabasePath().string(), SQLite::OPEN_READWRITE); }

  // One integer or text answer of a query run straight on the file.
  int Int(const std::string& sql) {
    // A new connection for every query closes again on return, so it holds no lock when the
    // manager writes next. A query that gives no row throws, which fails the test at that point.
    SQLite::Database raw = Raw();
    return raw.execAndGet(sql).getInt();
  }
  std::string Text(const std::string& sql) {
    SQLite::Database raw = Raw();
    return raw.execAndGet(sql).getString();
  }

  // The names in the data folder besides the database and its log and shared index, in order.
  std::vector<std::string> Leftovers() const {
    // The data folder must exist already, because the directory iterator throws on a missing one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "data")) {
      const std::string name = entry.path().filename().string();
      // The log and the shared index are normal companions of a database in log mode while a
      // connection is open, so they do not count as left over. Names such as a build file or a
      // file put aside do count.
      if (name != "database.db" && name != "database.db-wal" && name != "database.db-shm")
        names.push_back(name);
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a fixed list. One test also relies on the sorted order to pick the right file.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these four members matters. The directory comes first because the others take
  // their paths from it, and the protector comes after the key store because it keeps a reference
  // to it. Destruction runs in reverse, so the manager goes before the protector and the folder it
  // uses.
  testsupport::TempDir dir_;
  engine::KeyStore keyStore_;
  Tavol_Storage::TokenProtector protector_;
  DatabaseManager db_;
};

// Compares the stored creation texts character by character, so even a changed space in a CREATE
// statement fails here. The list at the top must then be changed together with the statement.
TEST_F(DatabaseTest, SchemaTextsAreStoredExactly) {
  ASSERT_TRUE(db_.CreateDatabase());
  std::map<std::string, std::string> stored;
  {
    SQLite::Database raw = Raw();
    // The type filter leaves out the indexes that SQLite makes by itself for text and multi-column
    // primary keys. They also have rows in sqlite_master, but no SQL text.
    SQLite::Statement query(raw, "SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'view');");
    while (query.executeStep()) {
      stored[query.getColumn(0).getString()] = query.getColumn(1).getString();
    }
  }
  // The count is checked before the lookups, because indexing the map with a missing name inserts
  // an empty entry. Together the two checks catch a missing table and an extra one.
  EXPECT_EQ(stored.size(), kExpectedSchema.size());
  for (const auto& [name, sql] : kExpectedSchema) {
    EXPECT_EQ(stored[name], sql) << name;
  }
  // Tables in creation order, then the views after them.
  SQLite::Database raw = Raw();
  // In a new database the rows of sqlite_master get rising rowids, so this order is the order of
  // creation. Views come last in the expected list because they select from the tables.
  SQLite::Statement order(raw,
                          "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY rowid;");
  std::vector<std::string> names;
  while (order.executeStep()) names.push_back(order.getColumn(0).getString());
  std::vector<std::string> expected;
  for (const auto& entry : kExpectedSchema) expected.push_back(entry.first);
  EXPECT_EQ(names, expected);
}

TEST_F(DatabaseTest, NewDatabaseHoldsTheDefaultPlayersAndFromStartItems) {
  engine::LogCapture log;
  ASSERT_TRUE(db_.CreateDatabase());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Version SQLlite: 3."));
  // Creation builds under a temporary name, so an empty list shows that no build file stays beside
  // the finished database.
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  EXPECT_EQ(Text("SELECT version FROM Version;"), "0.1");
  EXPECT_EQ(Int("SELECT count(*) FROM Version;"), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM LastUpdate;"), 0);
  // From-start items carry the minimum date, written as month, day and year. That makes them older
  // than any won item, which is what places them last in the newest-first list.
  EXPECT_EQ(
      Int("SELECT count(*) FROM CostumesAvailables WHERE availableFromStart = 1 AND dateWhenAvailable = "
          "'01/01/0001 00:00:00';"),
      4);
  EXPECT_EQ(Int("SELECT category FROM CostumesAvailables WHERE idCostumeItem = 'pelo_01';"), 3);

  EXPECT_EQ(db_.GetAllUserIds(), (std::vector<int>{1, 2, 3}));
  // The inner query fixes the order before the names are joined. Player 3 has an empty name, which
  // is why the expected text ends in a comma.
  EXPECT_EQ(Text("SELECT group_concat(name, ',') FROM (SELECT name FROM Users ORDER BY idUser);"),
            "Luna,Pablo,");
  EXPECT_EQ(Int("SELECT count(*) FROM Users WHERE currentSelected = 1;"), 1);
  EXPECT_EQ(db_.GetIdUserForCurrentUser(), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM Users WHERE idUserAtServer IS NULL;"), 3);
  EXPECT_EQ(Int("SELECT count(*) FROM Users WHERE lastUpdate IS NULL AND notUploaded = 0 AND "
                "connectedToSchool = 0;"),
            3);
  EXPECT_EQ(Int("SELECT leftHanded FROM Users WHERE idUser = 2;"), 1);
  // Ownership does not depend on what a player wears: each of the three owns the four from-start
  // items, including player 3, who wears one.
  for (int id : {1, 2, 3}) {
    EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = " + std::to_string(id) + ";"),
              4);
  }
  // The flag marks which of the owned items are worn by default, so for player 2 it is set on
  // three of four rows. Only pelo_01, cara_01 and traje_01 have it; cuerpo_01 is owned but not
  // worn.
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = 2 AND equippedByDefault = 1;"),
            3);

  const auto current = db_.GetCurrentUserInfo();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->id, 1);
  // The column is NULL for a player without an account, as the count above shows, and the getter
  // turns that into an empty string.
  EXPECT_EQ(current->idUserAtServer, "");
  EXPECT_EQ(current->name, "Luna");
  EXPECT_EQ(current->listCostumeItemsEquipped, (std::vector<std::string>{"cara_01", "cuerpo_01"}));
  const auto pablo = db_.GetUserInfo(2);
  ASSERT_TRUE(pablo.has_value());
  EXPECT_TRUE(pablo->leftHanded);
  EXPECT_EQ(pablo->listCostumeItemsEquipped.size(), 3u);

  // A second start finds the file and changes nothing.
  const std::string before = ReadBytes(db_.getDatabasePath());
  // True means that the database can be used, not that it was made now, so a second start also
  // gives true. The byte comparison after it shows that the existing main file was not rewritten.
  EXPECT_TRUE(db_.CreateDatabase());
  EXPECT_EQ(ReadBytes(db_.getDatabasePath()), before);
}

TEST_F(DatabaseTest, ACreationThatFailsPartWayLeavesNoDatabaseBehind) {
  // A from-start item listed twice breaks the catalogue fill half-way through creation.
  db_.defaultUserInfo.listCostumeItemsAvailablesFromStart.push_back({"cara_01", 0});
  // idCostumeItem is the primary key of the catalogue, so the second cara_01 breaks the insert.
  // The exception reaches the caller, and the file check after it shows that nothing half-built
  // appears under the final name.
  EXPECT_THROW(db_.CreateDatabase(), SQLite::Exception);
  EXPECT_FALSE(std::filesystem::exists(db_.getDatabasePath()));

  // The next start builds a complete database, discarding the half-made one.
  db_.defaultUserInfo = TestDefaults();
  // The same manager object is used again, so a failed creation must not leave state in it that
  // stops the next attempt.
  ASSERT_TRUE(db_.CreateDatabase());
  EXPECT_EQ(db_.GetAllUserIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(DatabaseTest, DamagedFileAtStartUpIsReportedAndLeftAsItWas) {
  // A real database cut in half and plain garbage (an empty file holds no table: it is rebuilt, below).
  std::string real;
  {
    // A second manager in a folder of its own supplies real database bytes. The fixture's path
    // stays free for the damaged copies.
    testsupport::TempDir other;
    engine::KeyStore keys(engine::KeyStore::Options{"tavol", other / "keys", false});
    Tavol_Storage::TokenProtector protector(keys);
    DatabaseManager source(other.path(), TestDefaults(), protector);
    ASSERT_TRUE(source.CreateDatabase());
    real = ReadBytes(source.getDatabasePath());
  }
  // More than 4096 bytes means that the half kept below has at least 2048, so it still starts with
  // SQLite's 100-byte header. That case is thus a recognisable database with its end cut off,
  // unlike the garbage case, which has no valid header.
  ASSERT_GT(real.size(), 4096u);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated", real.substr(0, real.size() / 2)},
      {"garbage", std::string(5000, '\x5a') + "not a database"},
  };
  for (const auto& [label, bytes] : cases) {
    // The manager has not run yet, and an output stream does not create folders, so the data
    // folder has to be made here.
    std::filesystem::create_directories(dir_ / "data");
    {
      // The inner scope closes the stream, so the bytes are on disk before the manager opens the
      // file. Truncating removes what the previous case wrote.
      std::ofstream out(db_.getDatabasePath(), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    engine::LogCapture log;
    // Start-up reports damage by returning false and logging a line, whereas the operation tried
    // later throws. A caller has to handle both.
    EXPECT_FALSE(db_.CreateDatabase()) << label;
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "[DatabaseManager] ERROR: La base de datos esta danada"))
        << label;
    EXPECT_EQ(ReadBytes(db_.getDatabasePath()), bytes) << label;
    // Operations on it report the SQLite error to the caller.
    EXPECT_THROW(db_.GetIdUserForCurrentUser(), SQLite::Exception) << label;
    // The bytes are compared a second time because the failed operation also opened the file.
    // Neither start-up nor a later call may write to a damaged database, whose contents might
    // still be recovered.
    EXPECT_EQ(ReadBytes(db_.getDatabasePath()), bytes) << label;
  }
}

// What an interrupted or raced creation of an older version left (a file without tables, an empty file)
// is rebuilt as on a first start and kept aside; a file with tables that is damaged is still left alone.
TEST_F(DatabaseTest, AFileWithoutTablesIsRebuiltAndKeptAside) {
  struct Case {
    const char* label;
    std::function<void(const std::filesystem::path&)> write;
    // False is for a file that does hold tables. Such a file may contain a player's data, so it
    // must be reported and left in place, even when it is incomplete.
    bool rebuilt;
  };
  const std::vector<Case> cases = {
      {"empty file", [](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary); }, true},
      {"database without tables",
       [](const std::filesystem::path& path) {
         SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         // Switching to log mode writes a first page, so this file is not empty although it has no
         // tables. It checks that the decision rests on the tables and not on the file size.
         raw.exec("PRAGMA journal_mode=WAL;");
       },
       true},
      {"database without tables, log beside it",
       [](const std::filesystem::path& path) {
         SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         raw.exec("PRAGMA journal_mode=WAL;");
         // Turning automatic checkpoints off keeps the next write in the log. Otherwise SQLite
         // could copy it into the main file.
         raw.exec("PRAGMA wal_autocheckpoint=0;");
         // This write puts a page into the log without creating a table, so the database still
         // counts as one without tables.
         raw.exec("PRAGMA user_version=7;");
         // Closing would copy the log into the file and remove it: a copy stands for a log left behind.
         std::filesystem::copy_file(path.string() + "-wal", path.string() + "-wal.kept");
       },
       true},
      {"database missing one table",
       [this](const std::filesystem::path& path) {
         testsupport::TempDir other;
         {
           // The inner scope ends the source manager before its file is copied. A clean end moves
           // the log into the main file, so copying database.db alone gives a whole database.
           DatabaseManager source(other.path(), TestDefaults(), protector_);
           ASSERT_TRUE(source.CreateDatabase());
         }
         std::filesystem::copy_file(other / "database.db", path);
         SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
         // The result is a file that SQLite opens without complaint but whose schema is
         // incomplete. The manager therefore has to compare the tables it finds and cannot rely on
         // SQLite reporting an error.
         raw.exec("DROP TABLE Exercises;");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty folder, since the previous one may have left a rebuilt
    // database, a log and a file put aside.
    std::filesystem::remove_all(dir_ / "data");
    std::filesystem::create_directories(dir_ / "data");
    const std::filesystem::path path = db_.getDatabasePath();
    c.write(path);
    // The copied log gets its real name only now, after the writing connection has closed and
    // removed its own log. Renaming it earlier would have let that close delete or reuse it.
    if (std::filesystem::exists(path.string() + "-wal.kept")) {
      std::filesystem::rename(path.string() + "-wal.kept", path.string() + "-wal");
    }
    const std::string bytes = ReadBytes(path);
    engine::LogCapture log;
    DatabaseManager db(dir_ / "data", TestDefaults(), protector_);
    // Asked before CreateDatabase, because the answer describes the file as it was found. After
    // the rebuild the same question must give false.
    EXPECT_EQ(db.NeedsBuilding(), c.rebuilt);
    if (!c.rebuilt) {
      EXPECT_FALSE(db.CreateDatabase());
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "La base de datos esta danada o incompleta"));
      EXPECT_EQ(ReadBytes(path), bytes);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      continue;
    }
    ASSERT_TRUE(db.CreateDatabase());
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "La base de datos no tiene tablas; se crea de nuevo"));
    EXPECT_EQ(db.GetAllUserIds(), (std::vector<int>{1, 2, 3}));
    // Writing and reading a row shows that the rebuilt file has a working schema and not just
    // default players. The last check of the loop reads the same row after another start.
    db.SaveProgress(1, 0, 1, "slot", 3, 2);
    EXPECT_EQ(db.GetProgress(1, 0, 1, "slot")->numExercisesCompleted, 3);
    EXPECT_FALSE(db.NeedsBuilding());
    // The old file is beside it, byte for byte, with its log; nothing else is left over.
    const std::vector<std::string> beside = Leftovers();
    // (SQLite's read of a file in log mode may have made its log and shared index: they go with it.)
    EXPECT_EQ(std::count_if(beside.begin(), beside.end(),
                            [](const std::string& name) {
                              // Names shorter than four characters are let through first, because
                              // size() - 4 would wrap around for them and substr would throw. The
                              // count of one is for the old main file; its log and shared index
                              // are not counted.
                              return name.size() < 4 || (name.substr(name.size() - 4) != "-wal" &&
                                                         name.substr(name.size() - 4) != "-shm");
                            }),
              1)
        << ::testing::PrintToString(beside);
    // rfind with position 0 tests whether the name starts with the prefix. Names with -shm are not
    // excluded here, but the list is sorted and the plain name comes before the same name with an
    // ending, so the old database itself is found.
    const auto aside = std::find_if(beside.begin(), beside.end(), [](const std::string& name) {
      return name.rfind("database.db.without-tables-", 0) == 0 && name.find("-wal") == std::string::npos;
    });
    ASSERT_NE(aside, beside.end());
    EXPECT_EQ(ReadBytes(dir_ / "data" / *aside), bytes);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, *aside));
    // The label decides whether a log is expected, and just one rebuilt case has the word "log" in
    // it. Rewording the labels can therefore change what is checked.
    if (std::string(c.label).find("log") != std::string::npos) {
      EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / (*aside + "-wal")));
    }
    // The next start uses it as it is.
    const std::string rebuilt = ReadBytes(path);
    // A third manager stands for the next start. Finding the 3 saved above shows that it used the
    // rebuilt file and did not build yet another one.
    DatabaseManager again(dir_ / "data", TestDefaults(), protector_);
    EXPECT_TRUE(again.CreateDatabase());
    EXPECT_EQ(again.GetProgress(1, 0, 1, "slot")->numExercisesCompleted, 3);
  }
}

// Each creation builds under a name of its own; what an interrupted one of a process that has ended left
// is removed, what a running one is building is not.
TEST_F(DatabaseTest, LeftoverBuildsOfEndedProcessesAreRemovedAndRunningOnesKept) {
  // The child ends at once and waitpid collects it, so its number belongs to a process that is
  // gone. Without the wait it would remain as a zombie, and its number would still look alive.
  // _exit leaves without running the test program's exit handlers in the child.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  // The parent of the test process is running and is not this process, so it can stand for another
  // program that is building a database at the same moment.
  const std::string running = std::to_string(static_cast<long>(::getppid()));
  std::filesystem::create_directories(dir_ / "data");
  const std::string base = (dir_ / "data" / "database.db").string();
  // Seven files are laid out. The two .creating names and the two with the ended process's number
  // must go; the other three must stay.
  for (const std::string& name :
       {base + ".creating", base + ".creating-wal", base + ".building-" + std::to_string(ended) + "-1",
        base + ".building-" + std::to_string(ended) + "-1-wal", base + ".building-" + running + "-4",
        base + ".building-x-1", base + ".building-99999999999999999999-1"}) {
    std::ofstream(name) << "half";
  }
  ASSERT_TRUE(db_.CreateDatabase());
  // Two of the kept names carry no usable process number: "x" is not a number, and twenty nines do
  // not fit in 64 bits. Where the owner cannot be told, the file is kept.
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{"database.db.building-" + running + "-4",
                                                   "database.db.building-99999999999999999999-1",
                                                   "database.db.building-x-1"}));
}

// Stars and jokers stored past 32 bits (a file changed by another program) are not read cut to their low
// bits (2^32 + 5 as 5, 2^40 as 0): the row reads as none, with a line, and is never sent.
TEST_F(DatabaseTest, StoredCountsPast32BitsAreNotReadCut) {
  ASSERT_TRUE(db_.CreateDatabase());
  struct Case {
    const char* slot;
    long long stars;
    long long jokers;
    bool read;
  };
  // The limits are narrower than 32 bits: 2147483647 stars fit in an int and are still refused.
  // For jokers, 2147483648 is one past the largest int and would turn negative if it were cut.
  const std::vector<Case> cases = {
      {"valid", 7, 2, true},
      {"at_the_limits", DatabaseManager::kMaxStars, DatabaseManager::kMaxComodines, true},
      {"stars_int_max", 2147483647LL, 1, false},
      {"jokers_int_max_plus_1", 1, 2147483648LL, false},
      {"stars_two_32_plus_5", 4294967301LL, 1, false},
      {"jokers_two_40", 3, 1099511627776LL, false},
      {"stars_minus_1", -1, 1, false},
      {"jokers_just_over", 1, DatabaseManager::kMaxComodines + 1, false},
  };
  for (const Case& c : cases) {
    // The rows are written by SQL because SaveProgress refuses such values. The final 1 marks them
    // as not uploaded, so a bad row would reach the pending list if the reader let it through.
    SQLite::Database raw = Raw();
    SQLite::Statement insert(raw,
                             "INSERT INTO Progress (idUser, idArea, idCurso, idSlot, numExercisesSuccessful, "
                             "numComodines, notUploaded) VALUES (1, 0, 1, ?, ?, ?, 1);");
    insert.bind(1, c.slot);
    // Binding as 64 bits keeps the value whole on its way into the file. A 32-bit bind would cut
    // it here and the test would check nothing.
    insert.bind(2, static_cast<std::int64_t>(c.stars));
    insert.bind(3, static_cast<std::int64_t>(c.jokers));
    insert.exec();
  }
  engine::LogCapture log;
  std::vector<std::string> pending;
  for (const auto& row : db_.GetProgressNotUploadedToServer()) pending.push_back(row.idSlot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const auto progress = db_.GetProgress(1, 0, 1, c.slot);
    EXPECT_EQ(progress.has_value(), c.read);
    // The pending list is what gets sent to the server, so a row that cannot be read must be
    // missing there as well as from GetProgress.
    EXPECT_EQ(std::count(pending.begin(), pending.end(), c.slot), c.read ? 1 : 0);
    // The searched text holds the slot name, so each case looks for its own line, and the valid
    // rows must have produced none.
    EXPECT_EQ(log.Contains(engine::LogLevel::Error, std::string("en el slot ") + c.slot + "; no se lee"),
              !c.read);
    if (c.read) {
      EXPECT_EQ(progress->numExercisesCompleted, c.stars);
      EXPECT_EQ(progress->numComodines, c.jokers);
    }
  }
}

// A save outside the counts' ranges is refused with a line and changes nothing; the limits themselves are
// stored.
TEST_F(DatabaseTest, ProgressOutsideTheCountsRangesIsRefused) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.SaveProgress(1, 0, 1, "slot", 3, 2);
  struct Case {
    int stars;
    int jokers;
    bool stored;
  };
  // The cases build on one another. The row starts at 3 and 2, the first case raises it to the
  // limits, the next five are refused and leave it there, and the last stores 4 and 1, which shows
  // that a refusal does not block later saves.
  for (const Case& c :
       {Case{DatabaseManager::kMaxStars, DatabaseManager::kMaxComodines, true},
        Case{DatabaseManager::kMaxStars + 1, 1, false}, Case{1, DatabaseManager::kMaxComodines + 1, false},
        Case{2147483647, 1, false}, Case{-1, 1, false}, Case{1, -1, false}, Case{4, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.stars) + "/" + std::to_string(c.jokers));
    const auto before = db_.GetProgress(1, 0, 1, "slot");
    ASSERT_TRUE(before.has_value());
    engine::LogCapture log;
    db_.SaveProgress(1, 0, 1, "slot", c.stars, c.jokers);
    const auto after = db_.GetProgress(1, 0, 1, "slot");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(log.Contains(engine::LogLevel::Error, "Progreso fuera de rango; no se guarda: slot"),
              !c.stored);
    // Both numbers are checked, since a save with one value out of range must not store the other.
    // With -1 stars and 1 joker, for example, the jokers keep their old value too.
    EXPECT_EQ(after->numExercisesCompleted, c.stored ? c.stars : before->numExercisesCompleted);
    EXPECT_EQ(after->numComodines, c.stored ? c.jokers : before->numComodines);
  }
}

TEST_F(DatabaseTest, OperationsDoNotCreateAMissingFile) {
  // Creating the file is the job of CreateDatabase alone. If a plain read made an empty file, the
  // next start would find a database without tables.
  EXPECT_THROW(db_.GetAllUserIds(), SQLite::Exception);
  EXPECT_FALSE(std::filesystem::exists(db_.getDatabasePath()));
}

TEST_F(DatabaseTest, OwnedItemsComeNewestFirstAndFromStartItemsLast) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.SaveNewCostumeItemForUser(1, "gafas_05", 5, "03/07/2024 10:05:30");
  db_.SaveNewCostumeItemForUser(1, "gorro_02", 6, "03/07/2024 10:05:40");
  db_.SaveNewCostumeItemForUser(1, "barba_01", 4,
                                "12/31/2023 23:59:59");  // month text sorts after, year first
  db_.SaveNewCostumeItemForUser(1, "extra_09", 7, "01/02/2024 08:00:00");
  const auto ids = db_.GetAvailableCostumeIdsForUser(1);
  // Four from-start items and four won ones. The first four places go to the won items by date:
  // 10:05:40 and 10:05:30 on 7 March 2024, then 2 January 2024, then 31 December 2023.
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4),
            (std::vector<std::string>{"gorro_02", "gafas_05", "extra_09", "barba_01"}));
  std::vector<std::string> rest(ids.begin() + 4, ids.end());
  // From-start items share the minimum date, so their order among themselves is not fixed and they
  // are sorted before the comparison.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"cara_01", "cuerpo_01", "pelo_01", "traje_01"}));

  engine::LogCapture log;
  EXPECT_TRUE(db_.GetAvailableCostumeIdsForUser(42).empty());
  EXPECT_EQ(
      log.CountExact("[DatabaseManager] ERROR: No se han encontrado items de disfraz para el usuario: 42"),
      1);
  EXPECT_EQ(db_.GetCategoryForCostumeItem("gorro_02"), 6);
  // An unknown item gives 0, which is also the category of cara_01. The number alone therefore
  // does not tell a caller whether the item exists.
  EXPECT_EQ(db_.GetCategoryForCostumeItem("no_such_item"), 0);
  // A second win of an owned item (the server listing it twice) keeps the one row and its first date.
  EXPECT_NO_THROW(db_.SaveNewCostumeItemForUser(1, "gorro_02", 6, "03/08/2024 10:00:00"));
  EXPECT_EQ(
      Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = 1 AND idCostumeItem = 'gorro_02';"),
      1);
}

TEST_F(DatabaseTest, ResetReturnsAPlayerToItsDefaultsAndLeavesOthersAlone) {
  ASSERT_TRUE(db_.CreateDatabase());
  // Players 2 and 3 get the same changes, and only player 2 is reset at first. Player 3 shows
  // whether the reset touched rows that were not its own.
  for (int id : {2, 3}) {
    db_.SaveUserInfo(id, "Nuevo", "Apellido", true, {"cara_01"});
    db_.SaveNewCostumeItemForUser(id, "gorro_02", 6, "03/07/2024 10:05:40");
    db_.SaveEquippedCostumeItems(id, {"gorro_02", "cara_01"});
    db_.SaveProgress(id, 0, 1, "slot_a", 4, 2);
    db_.SaveExercise(id, 0, 1, "slot_a", "ficha_1", true);
    db_.SaveRobotSession(id, Utils::GetCurrentDate(), 1, 8, "slot_a", 12, {"slot_b", "slot_c"});
  }
  engine::LogCapture log;
  db_.ResetUserDataToDefaults(2);
  // The three items are player 2's own default list, not the four from-start items that it owns
  // again after the reset.
  EXPECT_EQ(log.CountExact("Items para equipar por defecto: 3"), 1);
  EXPECT_EQ(log.CountExact("Insertando avatar item por defecto: pelo_01"), 1);

  const auto pablo = db_.GetUserInfo(2);
  ASSERT_TRUE(pablo.has_value());
  EXPECT_EQ(pablo->name, "Pablo");
  EXPECT_EQ(pablo->surname, "");
  EXPECT_TRUE(pablo->leftHanded);  // left as it was
  auto worn = pablo->listCostumeItemsEquipped;
  std::sort(worn.begin(), worn.end());
  EXPECT_EQ(worn, (std::vector<std::string>{"cara_01", "pelo_01", "traje_01"}));
  // Back to the four from-start items: gorro_02 is no longer owned by player 2, although it stays
  // in the catalogue for player 3.
  EXPECT_EQ(db_.GetAvailableCostumeIdsForUser(2).size(), 4u);
  EXPECT_FALSE(db_.GetProgress(2, 0, 1, "slot_a").has_value());
  EXPECT_TRUE(db_.GetExercises(2, 0, 1, "slot_a").empty());
  EXPECT_FALSE(db_.GetRobotData(2).has_value());
  EXPECT_EQ(Int("SELECT count(*) FROM RobotSessions WHERE idUser = 2;"), 0);
  // This table has no player column, so the count covers everyone. The two sessions stored two
  // failed slots each, four rows in all, and the reset must remove player 2's pair through its
  // session.
  EXPECT_EQ(Int("SELECT count(*) FROM RobotSlotsFailedBySession;"), 2);  // player 3's session only
  // The won item stays in the catalogue, and player 3 keeps everything.
  EXPECT_EQ(db_.GetCategoryForCostumeItem("gorro_02"), 6);
  EXPECT_EQ(db_.GetAvailableCostumeIdsForUser(3).front(), "gorro_02");
  EXPECT_TRUE(db_.GetProgress(3, 0, 1, "slot_a").has_value());

  // A default player without a default name keeps its own name.
  db_.ResetUserDataToDefaults(3);
  EXPECT_EQ(db_.GetUserInfo(3)->name, "Nuevo");
  EXPECT_EQ(db_.GetUserInfo(3)->listCostumeItemsEquipped, std::vector<std::string>{"cuerpo_01"});
}

TEST_F(DatabaseTest, DeleteAllTablesDataKeepsTheFromStartCatalogue) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.SaveNewCostumeItemForUser(1, "gorro_02", 6, "03/07/2024 10:05:40");
  db_.SaveProgress(1, 0, 1, "slot_a", 4, 2);
  db_.SaveRobotSession(1, Utils::GetCurrentDate(), 1, 8, "", 12, {"slot_b"});
  db_.InsertLoggedUser("parent-7", "familia@example.org", "tok");
  db_.UpdateLastUpdateWithCurrentDate();

  // The rows written above put data in each of the tables checked below, so the zero counts mean
  // that something was really removed.
  db_.DeleteAllTablesData();
  for (const char* table :
       {"Users", "CostumesAvailablesByUser", "CostumesEquippedByUser", "Exercises", "Progress", "Robot",
        "RobotSessions", "RobotSlotsFailedBySession", "LoggedUser"}) {
    EXPECT_EQ(Int(std::string("SELECT count(*) FROM ") + table + ";"), 0) << table;
  }
  // The catalogue held five items after the win of gorro_02. The won one goes, and the four
  // from-start items remain.
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailables;"), 4);
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailables WHERE availableFromStart = 1;"), 4);
  EXPECT_EQ(Int("SELECT count(*) FROM Version;"), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM LastUpdate;"), 1);

  // Filling the players in again works without a new database because the from-start catalogue was
  // kept: each new player is given its items from there.
  db_.CreateDefaultUsers();
  EXPECT_EQ(db_.GetAllUserIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(db_.GetIdUserForCurrentUser(), 1);
  EXPECT_EQ(db_.GetAvailableCostumeIdsForUser(3).size(), 4u);
}

TEST_F(DatabaseTest, HostileTextIsStoredAndReadBackIntact) {
  ASSERT_TRUE(db_.CreateDatabase());
  // The first text would close a quoted value and drop a table if it were pasted into a statement.
  // The second adds quotes, comment marks, a backslash and a non-ASCII letter. Both come back
  // unchanged only if values are bound as parameters.
  const std::string hostile = "Robert'); DROP TABLE Users;--";
  const std::string quotes = "O'Brien \"x\" ; -- /* */ \\ ñ";
  db_.SaveUserInfo(1, hostile, quotes, false, {});
  const auto user = db_.GetUserInfo(1);
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->name, hostile);
  EXPECT_EQ(user->surname, quotes);

  Tavol_Storage::RecordUser record;
  record.idUserAtServer = hostile;
  record.name = quotes;
  record.surname = hostile;
  record.dateLastUpdate = hostile;
  record.listCostumeItemsEquipped = {"cara_01"};
  db_.CreateUserWithInfo(record, false, true);
  const int id = db_.GetIdUserForIdUserAtServer(hostile);
  // The three default players hold 1 to 3, so the new player gets the next number.
  EXPECT_EQ(id, 4);
  EXPECT_EQ(db_.GetIdStudentForUser(id), hostile);
  // The last update is kept as plain text and is not parsed on the way in or out, so even a text
  // that is no date comes back as it was.
  EXPECT_EQ(db_.GetLastUpdateForUser(id), hostile);
  db_.SaveProgress(id, 0, 1, hostile, 1, 2);
  db_.SaveExercise(id, 0, 1, hostile, hostile, false);
  EXPECT_TRUE(db_.GetProgress(id, 0, 1, hostile).has_value());
  ASSERT_EQ(db_.GetExercises(id, 0, 1, hostile).size(), 1u);
  EXPECT_EQ(db_.GetExercises(id, 0, 1, hostile)[0].idExercise, hostile);
  db_.SaveNewCostumeItemForUser(id, hostile, 2, "03/07/2024 10:05:40");
  EXPECT_EQ(db_.GetAvailableCostumeIdsForUser(id).front(), hostile);
  db_.SaveRobotSession(id, Utils::GetCurrentDate(), 1, 3, hostile, 5, {hostile});
  EXPECT_EQ(db_.GetLastRobotSessionForUser(id).listIdSlotsFailed, std::vector<std::string>{hostile});
  db_.InsertLoggedUser(hostile, hostile, hostile);
  EXPECT_EQ(db_.GetLoggedUser()->email, hostile);

  // Twelve is the number of tables in the expected schema, without its five views. A lower count
  // would mean that one of the texts had run as SQL.
  EXPECT_EQ(Int("SELECT count(*) FROM sqlite_master WHERE type = 'table';"), 12);
  EXPECT_EQ(db_.GetAllUserIds().size(), 4u);
}

TEST_F(DatabaseTest, PlayersWithoutWornItemsAndSelection) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.SaveEquippedCostumeItems(2, {});
  // Three players exist but two are listed, because a player who wears nothing is left out of the
  // reads. Saving an empty list of worn items therefore makes the player unreadable, though its
  // row remains.
  EXPECT_EQ(db_.GetAllUsersInfo().size(), 2u);
  engine::LogCapture log;
  EXPECT_FALSE(db_.GetUserInfo(2).has_value());
  EXPECT_EQ(log.CountExact("[DatabaseManager] ERROR: No se ha encontrado el usuario con id: 2"), 1);

  db_.UpdateCurrentUser(3);
  EXPECT_EQ(db_.GetIdUserForCurrentUser(), 3);
  db_.UpdateCurrentUser(99);
  // Selecting an id that does not exist clears the old selection and sets no new one. The id 0
  // then stands for nobody selected.
  EXPECT_EQ(db_.GetIdUserForCurrentUser(), 0);
  EXPECT_FALSE(db_.GetCurrentUserInfo().has_value());
  EXPECT_EQ(log.CountExact("[DatabaseManager] ERROR: No se ha encontrado el usuario seleccionado"), 1);
}

TEST_F(DatabaseTest, ProgressMarksAndPendingLists) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.SaveProgress(1, 0, 2, "slot_a", 4, 2);
  // Passing false sets the mark: the argument tells whether the row has been uploaded, although
  // the method's name suggests the reverse. The other marking calls in these tests work the same
  // way.
  db_.SetProgressNotUploaded(1, 0, 2, "slot_a", false);
  auto pending = db_.GetProgressNotUploadedToServer();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].curso, 2);
  EXPECT_EQ(pending[0].numExercisesCompleted, 4);
  EXPECT_EQ(pending[0].numComodines, 2);
  // Saving the slot again replaces the values and keeps the mark; data from the server clears it.
  db_.SaveProgress(1, 0, 2, "slot_a", 6, 1);
  ASSERT_EQ(db_.GetProgressNotUploadedToServer().size(), 1u);
  EXPECT_EQ(db_.GetProgressNotUploadedToServer()[0].numExercisesCompleted, 6);
  // The optional last argument decides about the mark. Left out, the mark stays as it was; Clear
  // removes it and Pending sets it, while the values are written in each case.
  db_.SaveProgress(1, 0, 2, "slot_a", 6, 1, DatabaseManager::Mark::Clear);
  EXPECT_TRUE(db_.GetProgressNotUploadedToServer().empty());
  db_.SaveProgress(1, 0, 2, "slot_a", 6, 1, DatabaseManager::Mark::Pending);
  EXPECT_EQ(db_.GetProgressNotUploadedToServer().size(), 1u);
  // A confirmation clears the mark only while the row holds the confirmed values.
  db_.ClearProgressMarkIfUnchanged(1, 0, 2, "slot_a", 5, 1);
  // The row holds 6 and 1, but the confirmation is for 5 and 1, as when the player went on while
  // the upload was under way. Clearing the mark then would keep the newer value from being sent.
  EXPECT_EQ(db_.GetProgressNotUploadedToServer().size(), 1u);
  db_.ClearProgressMarkIfUnchanged(1, 0, 2, "slot_a", 6, 1);
  EXPECT_TRUE(db_.GetProgressNotUploadedToServer().empty());
  EXPECT_EQ(db_.GetProgress(1, 0, 2, "slot_a")->numExercisesCompleted, 6);
  // The same slot name in another area is another row, since area and course are part of the key.
  EXPECT_FALSE(db_.GetProgress(1, 1, 2, "slot_a").has_value());

  db_.SaveNewCostumeItemForUser(2, "gorro_02", 6, "03/07/2024 10:05:40");
  db_.SetCostumeItemNotUploaded(2, "gorro_02", false);
  const auto items = db_.GetCostumeItemsNotUploaded();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].idUser, 2);
  EXPECT_EQ(items[0].category, 6);
  EXPECT_EQ(items[0].dateWhenAvailable, "03/07/2024 10:05:40");

  db_.SetUserInfoNotUploaded(2, false);
  db_.SetUserInfoNotUploaded(3, false);
  db_.SaveEquippedCostumeItems(3, {});  // unreadable: left out
  const auto users = db_.GetUserDataNotUploaded();
  // Players 2 and 3 are both marked, but player 3 wears nothing and cannot be read, so a single
  // entry is left to upload.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].id, 2);
}

TEST_F(DatabaseTest, RobotSessionsAndScores) {
  ASSERT_TRUE(db_.CreateDatabase());
  const auto day = *Utils::MakeDate(2024, 3, 7, 9, 5, 3);
  db_.SaveRobotSession(1, day, 2, 8, "slot_r", 10, {"slot_x", "slot_y"});
  db_.UpdateRobotScoreForUser(1, 14);
  // Updating the score records the time of the check, so the date is no longer the minimum. The
  // next session sets it back to the minimum, as checked further down.
  EXPECT_NE(db_.GetRobotData(1)->dateLastScoreCheck, Utils::GetDateMinValue());
  db_.SaveRobotSession(1, day, 3, 9, "", 15, {});
  // Sessions add up as history, while the Robot table keeps one row per player that points to the
  // latest session.
  EXPECT_EQ(Int("SELECT count(*) FROM RobotSessions WHERE idUser = 1;"), 2);
  const auto robot = db_.GetRobotData(1);
  ASSERT_TRUE(robot.has_value());
  EXPECT_EQ(robot->idLastSession, 2);
  EXPECT_EQ(robot->score, 15);
  EXPECT_EQ(robot->dateLastSession, day);
  EXPECT_EQ(robot->dateLastScoreCheck, Utils::GetDateMinValue());

  const auto last = db_.GetLastRobotSessionForUser(1);
  EXPECT_EQ(last.idCurso, 3);
  EXPECT_EQ(last.numExercisesCompleted, 9);
  EXPECT_TRUE(last.listIdSlotsFailed.empty());
  // A player without a session gives an empty record and not an empty optional, so the caller has
  // to test for idUser 0.
  EXPECT_EQ(db_.GetLastRobotSessionForUser(2).idUser, 0);

  // The same slot fails twice on purpose. The table of failed slots has no unique key, so both
  // entries must be stored and later listed.
  const int session = db_.SaveRobotSession(2, day, 1, 5, "slot_r", 3, {"slot_x", "slot_x"});
  EXPECT_TRUE(db_.GetLastRobotSessionsNotUploadedToServer().empty());
  // The session's own mark puts it on the pending list; the score's mark only on the score list.
  db_.SetRobotScoreNotUploaded(2, false);
  EXPECT_TRUE(db_.GetLastRobotSessionsNotUploadedToServer().empty());
  db_.SetRobotSessionNotUploaded(session, false);
  const auto sessions = db_.GetLastRobotSessionsNotUploadedToServer();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].listIdSlotsFailed, (std::vector<std::string>{"slot_x", "slot_x"}));
  EXPECT_EQ(sessions[0].idSlotRefuerzo, "slot_r");
  const auto scores = db_.GetRobotScoreNotUploadedToServer();
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].score, 3);
  // The score list fills in the score but leaves the session at 0, even though player 2 has one. A
  // caller must not use that field to look up the session.
  EXPECT_EQ(scores[0].idLastSession, 0);
}

TEST_F(DatabaseTest, TokenIsOnlyStoredProtected) {
  ASSERT_TRUE(db_.CreateDatabase());
  // The sample holds a recognisable piece, "secret-token", so a simple text search can show
  // whether the plain value was written anywhere.
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.secret-token-value";
  db_.InsertLoggedUser("parent-7", "familia@example.org", token);
  const std::string first = db_.GetLoggedUser()->token;
  db_.InsertLoggedUser("parent-7", "familia@example.org", token);
  const std::string second = db_.GetLoggedUser()->token;
  // Signing in again with the same account replaces the row. The two stored forms differ, yet both
  // open to the same token.
  EXPECT_EQ(Int("SELECT count(*) FROM LoggedUser;"), 1);
  for (const std::string& stored : {first, second}) {
    EXPECT_EQ(stored.find("secret-token"), std::string::npos);
    EXPECT_EQ(protector_.Unprotect(stored), token);
  }
  EXPECT_NE(first, second);  // a fresh nonce on every write
  EXPECT_EQ(ReadBytes(db_.getDatabasePath()).find("secret-token"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat(keyStore_.KeyFilePath(Tavol_Storage::TokenProtector::kKeyName).c_str(), &info), 0);
  // The key file may be read and written by its owner and by nobody else, whatever the file mask
  // of the process.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Another key cannot open it.
  testsupport::TempDir other;
  engine::KeyStore otherKeys(engine::KeyStore::Options{"tavol", other / "keys", false});
  Tavol_Storage::TokenProtector otherProtector(otherKeys);
  EXPECT_FALSE(otherProtector.Unprotect(first).has_value());
  // The prefix is right, but the rest decodes to three bytes, fewer than the 24 of a secretbox
  // nonce. The next line gives the plain token, which lacks the prefix. Both must yield nothing
  // and must not throw.
  EXPECT_FALSE(protector_.Unprotect("sb1:AAAA").has_value());
  EXPECT_FALSE(protector_.Unprotect(token).has_value());
}

TEST_F(DatabaseTest, TokenIsDroppedWhenNoKeyCanBeKept) {
  ASSERT_TRUE(db_.CreateDatabase());
  // The key folder is a file, so no key can be stored.
  { std::ofstream(dir_ / "blocked") << "x"; }
  // The path given as the key folder is a regular file, so the store cannot create a key under it
  // and the protector has none to work with.
  engine::KeyStore blocked(engine::KeyStore::Options{"tavol", dir_ / "blocked", false});
  Tavol_Storage::TokenProtector protector(blocked);
  DatabaseManager db(dir_ / "data", TestDefaults(), protector);
  engine::LogCapture log;
  db.InsertLoggedUser("parent-7", "familia@example.org", "secret-token");
  // The account is still stored and just its token is NULL. Losing the key store therefore costs
  // the saved token, not the record of who signed in.
  EXPECT_EQ(Int("SELECT count(*) FROM LoggedUser WHERE token IS NULL;"), 1);
  // The messages logged about the missing key must not contain the token either, so each captured
  // entry is searched.
  for (const auto& entry : log.Entries()) {
    EXPECT_EQ(entry.text.find("secret-token"), std::string::npos);
  }
}

TEST_F(DatabaseTest, LastUpdateRowKeepsOneDateToTheSecond) {
  ASSERT_TRUE(db_.CreateDatabase());
  db_.UpdateLastUpdateWithCurrentDate();
  const auto date = db_.UpdateLastUpdateWithCurrentDate();
  // The second call replaces the first date and adds no row. It returns the date it wrote, and
  // that date, turned into text, must match the stored text exactly.
  EXPECT_EQ(Int("SELECT count(*) FROM LastUpdate;"), 1);
  EXPECT_EQ(Text("SELECT date FROM LastUpdate;"), Utils::GetDateAsString(date));
}

}  // namespace

namespace {

TEST_F(DatabaseTest, ATransactionCommitsTogetherOrLeavesNothing) {
  ASSERT_TRUE(db_.CreateDatabase());
  EXPECT_THROW(
      {
        DatabaseManager::Transaction transaction(db_);
        db_.SaveProgress(1, 0, 2, "slot_a", 4, 2);
        db_.SaveLastUpdateDateForUser(1, "03/07/2024 10:05:40");
        {
          DatabaseManager::Transaction inner(db_);  // a savepoint of the outer one
          db_.SaveProgress(1, 0, 2, "slot_b", 1, 2);
          inner.Commit();
        }
        db_.createConnection().exec("INSERT INTO NoSuchTable VALUES(1);");  // any failing statement
      },
      SQLite::Exception);
  // The error leaves the outer scope before its Commit, so its rows are rolled back. slot_b goes
  // too: committing the inner scope only hands its rows to the outer one and does not make them
  // permanent.
  EXPECT_FALSE(db_.GetProgress(1, 0, 2, "slot_a").has_value());
  EXPECT_FALSE(db_.GetProgress(1, 0, 2, "slot_b").has_value());
  EXPECT_EQ(db_.GetLastUpdateForUser(1), "");
  {
    // A new transaction on the same manager shows that the rolled-back one left nothing open. It
    // also groups calls that write to several tables.
    DatabaseManager::Transaction transaction(db_);
    db_.SaveProgress(1, 0, 2, "slot_a", 4, 2);
    db_.SaveRobotSession(1, Utils::GetCurrentDate(), 1, 3, "", 5, {"slot_x"});
    transaction.Commit();
  }
  EXPECT_TRUE(db_.GetProgress(1, 0, 2, "slot_a").has_value());
  EXPECT_EQ(Int("SELECT count(*) FROM RobotSlotsFailedBySession;"), 1);
}

// An inner scope that fails undoes only its own statements: the outer scope keeps and commits the rest,
// at any depth.
TEST_F(DatabaseTest, AFailedInnerScopeUndoesOnlyItsOwnStatements) {
  ASSERT_TRUE(db_.CreateDatabase());
  {
    DatabaseManager::Transaction outer(db_);
    // Written before the inner scope opens, so the inner rollback must go back to that point and
    // no further.
    db_.SaveProgress(1, 0, 2, "kept_before", 1, 2);
    EXPECT_THROW(
        {
          DatabaseManager::Transaction inner(db_);
          db_.SaveProgress(1, 0, 2, "undone", 1, 2);
          {
            DatabaseManager::Transaction deeper(db_);
            db_.SaveProgress(1, 0, 2, "undone_deeper", 1, 2);
            deeper.Commit();
          }
          db_.createConnection().exec("INSERT INTO NoSuchTable VALUES(1);");
        },
        SQLite::Exception);
    {
      // A further inner scope after the failed one shows that the outer transaction is still
      // usable and can nest again.
      DatabaseManager::Transaction committed(db_);
      db_.SaveProgress(1, 0, 2, "kept_inner", 1, 2);
      committed.Commit();
    }
    db_.SaveProgress(1, 0, 2, "kept_after", 1, 2);
    outer.Commit();
  }
  for (const char* slot : {"kept_before", "kept_inner", "kept_after"}) {
    EXPECT_TRUE(db_.GetProgress(1, 0, 2, slot).has_value()) << slot;
  }
  // undone_deeper was committed at its own level, but the scope around it failed, so it goes as
  // well. A commit counts only if each enclosing scope also commits.
  for (const char* slot : {"undone", "undone_deeper"}) {
    EXPECT_FALSE(db_.GetProgress(1, 0, 2, slot).has_value()) << slot;
  }
}

TEST_F(DatabaseTest, ANewDatabaseIgnoresALogLeftBesideADeletedFile) {
  const std::filesystem::path path = db_.getDatabasePath();
  const std::filesystem::path wal = path.string() + "-wal";
  {
    // This manager ends with the block, so the main file is whole and closed before the next block
    // starts writing to it.
    DatabaseManager old(dir_ / "data", TestDefaults(), protector_);
    ASSERT_TRUE(old.CreateDatabase());
  }
  {
    // A writer that is still open when the files are copied: its log holds a player the file does not.
    SQLite::Database raw = Raw();
    raw.exec("PRAGMA journal_mode=WAL;");
    // Without automatic checkpoints the new player stays in the log, which is the situation the
    // test needs: a log that knows more than its file.
    raw.exec("PRAGMA wal_autocheckpoint=0;");
    raw.exec("INSERT INTO Users(name, surname, leftHanded, currentSelected) VALUES('Viejo', '', 0, 0);");
    ASSERT_TRUE(std::filesystem::exists(wal));
    // The copy has to be made while the writer is open, because closing the last connection moves
    // the log into the file and deletes it.
    std::filesystem::copy_file(wal, dir_ / "saved-wal");
  }
  DatabaseManager fresh(dir_ / "data", TestDefaults(), protector_);
  std::filesystem::remove(path);
  // The saved log is put back after the database is removed, so it lies beside a path with no
  // file. SQLite ties a log to a database by name, so one left in place could be applied to the
  // new file.
  std::filesystem::copy_file(dir_ / "saved-wal", wal, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(fresh.CreateDatabase());
  EXPECT_EQ(Int("SELECT count(*) FROM Users WHERE name = 'Viejo';"), 0);
  EXPECT_EQ(fresh.GetAllUserIds().size(), 3u);
}

TEST_F(DatabaseTest, ADatabaseMissingItsFromStartItemsIsRepaired) {
  // The second list is empty, so this database has a player whose worn item is not in the
  // catalogue. db_ uses the same folder with the full defaults and does the repair.
  DatabaseManager empty(dir_ / "data", DefaultUser_SO{{{1, "Luna", "", false, {"cara_01"}}}, {}}, protector_);
  ASSERT_TRUE(empty.CreateDatabase());
  EXPECT_FALSE(empty.GetCurrentUserInfo().has_value());  // a player without items cannot be read
  // A from-start item that a server answer turned into a won one.
  Raw().exec("INSERT INTO CostumesAvailables VALUES('pelo_01', 3, 0, '01/01/0001 00:00:00');");
  // The file already exists, so this call does not add the missing items; RepairFromStartItems
  // does that in a step of its own.
  db_.CreateDatabase();
  db_.RepairFromStartItems();
  const auto user = db_.GetCurrentUserInfo();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->name, "Luna");
  std::vector<std::string> worn = user->listCostumeItemsEquipped;
  std::sort(worn.begin(), worn.end());
  // The items come from the defaults of the manager that repairs. The database was made with
  // cara_01 alone, and cuerpo_01 is added from the list in db_.
  EXPECT_EQ(worn, (std::vector<std::string>{"cara_01", "cuerpo_01"}));
  EXPECT_EQ(db_.GetAvailableCostumeIdsForUser(1).size(), 4u);
  // pelo_01 was inserted with the flag at 0, so a count of four shows that the repair also
  // corrects rows that exist and does not just add missing ones.
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesAvailables WHERE availableFromStart = 1;"), 4);
  // A whole database is left as it is.
  engine::LogCapture log;
  // Running the repair again must find nothing to do and log no warning, so it can be called on a
  // healthy database.
  db_.RepairFromStartItems();
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "Faltaban items"));
}

TEST_F(DatabaseTest, AWonItemKeepsTheFromStartFlagOfAnItemKnownFromTheStart) {
  ASSERT_TRUE(db_.CreateDatabase());
  // The item is in the catalogue already as a from-start one. Winning it must not overwrite that
  // row with a flag of 0.
  db_.SaveNewCostumeItemForUser(1, "cara_01", 0, "03/07/2024 10:05:40");
  EXPECT_EQ(Int("SELECT availableFromStart FROM CostumesAvailables WHERE idCostumeItem = 'cara_01';"), 1);
  // A reset gives back the from-start items, so the kept flag matters for other players too:
  // player 2 must still own cara_01 afterwards, exactly once.
  db_.ResetUserDataToDefaults(2);
  EXPECT_EQ(
      Int("SELECT count(*) FROM CostumesAvailablesByUser WHERE idUser = 2 AND idCostumeItem = 'cara_01';"),
      1);
}

TEST_F(DatabaseTest, APlayerWithEmptyPartsIsCreatedWearingTheRest) {
  ASSERT_TRUE(db_.CreateDatabase());
  Tavol_Storage::RecordUser record;
  record.idUserAtServer = "S-5";
  record.name = "Eva";
  // Two empty entries stand for body parts with nothing on, and pelo_01 is listed twice. Item and
  // player together form the key of the worn table, so a second insert of the same pair would
  // fail; one row is expected from the four entries.
  record.listCostumeItemsEquipped = {"", "", "pelo_01", "pelo_01"};
  EXPECT_NO_THROW(db_.CreateUserWithInfo(record, false, false));
  const int id = db_.GetIdUserForIdUserAtServer("S-5");
  EXPECT_EQ(Int("SELECT count(*) FROM CostumesEquippedByUser WHERE idUser = " + std::to_string(id) + ";"), 1);
}

}  // namespace

namespace {

TEST_F(DatabaseTest, AfterACleanExitTheDatabaseFileAloneIsWhole) {
  {
    DatabaseManager session(dir_ / "data", TestDefaults(), protector_);
    ASSERT_TRUE(session.CreateDatabase());
    session.SaveProgress(1, 0, 2, "slot_a", 4, 2);
    // The log exists while the manager is open, so its absence after the block is the effect of
    // closing and not of a database that never used one.
    EXPECT_TRUE(std::filesystem::exists(session.getDatabasePath().string() + "-wal"));
  }
  const std::filesystem::path path = db_.getDatabasePath();
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  // Only the main file is copied, to another name and folder, so no log can be picked up with it.
  // Opening the copy read-only also keeps SQLite from adding anything, and the saved 4 must be in
  // the file itself.
  std::filesystem::copy_file(path, dir_ / "copy.db");
  SQLite::Database copy((dir_ / "copy.db").string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(copy.execAndGet("SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_a';").getInt(),
            4);
}

}  // namespace
