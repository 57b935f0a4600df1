// Changes the database refuses for a while (another program holding its lock, a read-only file) are kept
// in memory and written once it can be written again; nothing played meanwhile is lost.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/storage/SaveRetryQueue.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutFileOverride.h"

namespace {

using Tavol_Storage::SaveRetryQueue;
using Tavol_Storage::StorageManager;
using Outcome = SaveRetryQueue::Outcome;

// ---------------------------------------------------------------------------------------------------
// The queue on its own: each step is a write that succeeds, is refused for a passing reason or for good.

enum class Result { Ok, Busy, ReadOnly, Broken };

struct Step {
  const char* what;
  Result result;
};

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
  // Outcome of each Save, in order.
  std::vector<Outcome> outcomes;
  // What was written, in order, once the failures stop and Retry runs.
  std::vector<std::string> writtenAtTheEnd;
};

TEST(SaveRetryQueueTest, KeepsPassingFailuresInOrderAndDropsTheOthers) {
  const std::vector<QueueCase> cases = {
      {"all written",
       {{"a", Result::Ok}, {"b", Result::Ok}},
       {Outcome::Written, Outcome::Written},
       {"a", "b"}},
      {"busy keeps it and everything after, in order",
       {{"a", Result::Busy}, {"b", Result::Ok}, {"c", Result::Ok}},
       {Outcome::Kept, Outcome::Kept, Outcome::Kept},
       {"a", "b", "c"}},
      {"read-only later in the run",
       {{"a", Result::Ok}, {"b", Result::ReadOnly}, {"c", Result::Ok}},
       {Outcome::Written, Outcome::Kept, Outcome::Kept},
       {"a", "b", "c"}},
      {"a broken statement is dropped and holds nothing",
       {{"a", Result::Broken}, {"b", Result::Ok}},
       {Outcome::Dropped, Outcome::Written},
       {"b"}},
  };
  for (const QueueCase& test : cases) {
    SCOPED_TRACE(test.name);
    engine::LogCapture logs;
    SaveRetryQueue queue;
    bool refusing = true;
    std::vector<std::string> written;
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
      const Step step = test.steps[i];
      const Outcome outcome = queue.Save(step.what, [&refusing, &written, step] {
        if (refusing && step.result == Result::Busy)
          throw SQLite::Exception("database is locked", SQLITE_BUSY);
        if (refusing && step.result == Result::ReadOnly) {
          throw SQLite::Exception("attempt to write a readonly database", SQLITE_READONLY);
        }
        if (step.result == Result::Broken) throw SQLite::Exception("no such table: Progress", SQLITE_ERROR);
        written.emplace_back(step.what);
      });
      EXPECT_EQ(outcome, test.outcomes[i]) << step.what;
    }
    refusing = false;
    EXPECT_TRUE(queue.Retry());
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(written, test.writtenAtTheEnd);
  }
}

TEST(SaveRetryQueueTest, OnlyTheSqliteErrorsThatMayPassAreKept) {
  for (const int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_READONLY, SQLITE_FULL, SQLITE_IOERR,
                         SQLITE_IOERR_WRITE, SQLITE_CANTOPEN, SQLITE_PERM}) {
    EXPECT_TRUE(SaveRetryQueue::IsPassing(SQLite::Exception("x", code))) << code;
  }
  for (const int code : {SQLITE_ERROR, SQLITE_CONSTRAINT, SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_MISUSE}) {
    EXPECT_FALSE(SaveRetryQueue::IsPassing(SQLite::Exception("x", code))) << code;
  }
  EXPECT_FALSE(SaveRetryQueue::IsPassing(std::runtime_error("x")));
}

// ---------------------------------------------------------------------------------------------------
// The storage manager over a real database file.

Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"cuerpo_01", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01"}}};
  return defaults;
}

class UnsavedChangesTest : public ::testing::Test {
 protected:
  static constexpr int kShortBusyWaitMs = 100;

  void SetUp() override {
    StorageManager::ResetForTests();
    {
      engine::World::BuildScope scope(world);
      storage = &world.CreateObject("Storage").AddComponent<StorageManager>();
      storage->defaultUserInfo = TestDefaults();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    }
    // The lock of the other program outlasts any wait; a short one keeps the test quick.
    if (StorageManager::IsInitialized()) storage->databaseManager().SetBusyTimeout(kShortBusyWaitMs);
  }
  void TearDown() override { StorageManager::ResetForTests(); }

  std::filesystem::path DatabasePath() const { return dir / "data" / "database.db"; }

  // Another program's connection that holds the database's write lock until Release.
  void Lock() {
    locker = std::make_unique<SQLite::Database>(DatabasePath().string(), SQLite::OPEN_READWRITE);
    locker->exec("BEGIN EXCLUSIVE;");
  }
  void Release() {
    locker->exec("ROLLBACK;");
    locker.reset();
  }

  // The stored progress of slot "slot_a" (player 1, area 0, course 1), read past the manager.
  std::optional<std::pair<int, int>> StoredProgress() {
    SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(raw,
                            "SELECT numExercisesSuccessful, numComodines FROM Progress WHERE idUser = 1 AND "
                            "idArea = 0 AND idCurso = 1 AND idSlot = 'slot_a';");
    if (!query.executeStep()) return std::nullopt;
    return std::make_pair(query.getColumn(0).getInt(), query.getColumn(1).getInt());
  }
  int StoredExercises() {
    SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
    return raw.execAndGet("SELECT COUNT(*) FROM Exercises WHERE idUser = 1 AND idSlot = 'slot_a';").getInt();
  }

  // One clean answer of a session: the card's result and the slot's progress, as the viewer stores them.
  void Answer(const std::string& card, int stars, int jokers) {
    storage->SaveExerciseResult(1, 0, 1, "slot_a", card, true);
    storage->KeepProgressForSlot(1, 0, 1, "slot_a", stars, jokers);
  }

  engine::LogCapture logs;
  testsupport::TempDir dir;
  engine::World world;
  StorageManager* storage = nullptr;
  std::unique_ptr<SQLite::Database> locker;
};

TEST_F(UnsavedChangesTest, ALockedDatabaseKeepsTheAnswersAndTheRetryWritesThemAll) {
  ASSERT_TRUE(StorageManager::IsInitialized());
  Answer("f1", 1, 3);
  ASSERT_FALSE(storage->HasUnsavedChanges());

  Lock();
  Answer("f2", 2, 3);
  Answer("f3", 3, 3);
  EXPECT_TRUE(storage->HasUnsavedChanges());
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error,
                    "[StorageManager] ERROR: No se ha podido guardar el resultado de la ficha; se guarda "
                    "en memoria y se reintentara: database is locked"));
  // The slot reads as played while the rows wait, so leaving and coming back cannot go back a star.
  const auto shown = storage->GetProgressForSlot(1, 0, 1, "slot_a");
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->numExercisesCompleted, 3);
  // A retry while the lock is still held keeps everything (and does not wait for the lock).
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  EXPECT_TRUE(storage->HasUnsavedChanges());

  int reloads = 0;
  const engine::EventConnection reloaded = storage->eventOnUserDataChangedAtBBDD.Connect([&] { ++reloads; });
  Release();
  EXPECT_EQ(StoredProgress(), std::make_pair(1, 3));
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  EXPECT_FALSE(storage->HasUnsavedChanges());
  EXPECT_EQ(StoredProgress(), std::make_pair(3, 3));
  EXPECT_EQ(StoredExercises(), 3);
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(logs.Contains("[StorageManager] Se han guardado los cambios pendientes."));
}

TEST_F(UnsavedChangesTest, TheNextAnswerWritesWhatWaitsBeforeItself) {
  Lock();
  Answer("f1", 1, 3);
  storage->SaveNewCostume(1, "gorro_07", 6);
  ASSERT_TRUE(storage->HasUnsavedChanges());
  Release();
  // Well before the timed retry: the next answer takes the waiting rows with it, oldest first.
  Answer("f2", 2, 2);
  EXPECT_FALSE(storage->HasUnsavedChanges());
  EXPECT_EQ(StoredProgress(), std::make_pair(2, 2));
  EXPECT_EQ(StoredExercises(), 2);
  SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT COUNT(*) FROM CostumesAvailablesByUser WHERE idCostumeItem = 'gorro_07';")
                .getInt(),
            1);
}

TEST_F(UnsavedChangesTest, ACleanExitWritesWhatWaitsOrNamesWhatIsLost) {
  for (const bool lockedAtExit : {false, true}) {
    SCOPED_TRACE(lockedAtExit ? "still locked at exit" : "lock gone before exit");
    if (storage == nullptr) SetUp();
    Lock();
    Answer(lockedAtExit ? "g1" : "f1", lockedAtExit ? 5 : 4, 1);
    ASSERT_TRUE(storage->HasUnsavedChanges());
    if (!lockedAtExit) Release();
    world.Destroy(storage->gameObject());
    world.RunFrames(1);
    storage = nullptr;
    if (lockedAtExit) {
      EXPECT_TRUE(
          logs.Contains(engine::LogLevel::Error,
                        "[StorageManager] ERROR: Se cierra sin poder guardar: el resultado de la ficha, "
                        "el progreso (database is locked)"));
      Release();
      EXPECT_EQ(StoredProgress(), std::make_pair(4, 1));
    } else {
      EXPECT_EQ(StoredProgress(), std::make_pair(4, 1));
    }
    StorageManager::ResetForTests();
  }
}

TEST_F(UnsavedChangesTest, AReadOnlyDatabaseKeepsTheAnswersUntilItCanBeWritten) {
  Answer("f1", 1, 3);
  // The next start finds the file read-only (its mode, with no power to pass over it).
  world.Destroy(storage->gameObject());
  world.RunFrames(1);
  StorageManager::ResetForTests();
  namespace fs = std::filesystem;
  fs::permissions(DatabasePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  {
    testsupport::WithoutFileOverride asAnyUser;
    if (!asAnyUser.holds()) GTEST_SKIP() << "running as root without the right to drop the file override";
    SetUp();
    ASSERT_TRUE(StorageManager::IsInitialized());
    Answer("f2", 2, 3);
    EXPECT_TRUE(storage->HasUnsavedChanges());
    EXPECT_TRUE(logs.Contains("readonly database"));
    world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
    EXPECT_TRUE(storage->HasUnsavedChanges());
    EXPECT_EQ(StoredProgress(), std::make_pair(1, 3));
  }
  fs::permissions(DatabasePath(), fs::perms::owner_write, fs::perm_options::add);
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  EXPECT_FALSE(storage->HasUnsavedChanges());
  EXPECT_EQ(StoredProgress(), std::make_pair(2, 3));
}

// Player edits, resets and the robot's score go through the same queue as the answers: each waits in
// order behind what waits before it, reads as made meanwhile, and the database ends with the newest.
TEST_F(UnsavedChangesTest, PlayerEditsWaitInOrderAndTheScreensReadTheNewest) {
  Lock();
  storage->SaveUserInfo(1, "Sol", "Ruiz", true, {"cara_01"});
  storage->SaveUserInfo(1, "Mar", "Gil", false, {});
  EXPECT_TRUE(storage->HasUnsavedChanges());
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error,
                    "[StorageManager] ERROR: No se ha podido guardar los datos del jugador; se guarda "
                    "en memoria y se reintentara: database is locked"));
  // The second edit kept the first one's worn items (an empty list leaves them as they are).
  for (const auto& shown : {storage->GetCurrentUserInfo(), storage->GetUserInfo(1)}) {
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->name, "Mar");
    EXPECT_EQ(shown->surname, "Gil");
    EXPECT_FALSE(shown->leftHanded);
    EXPECT_EQ(shown->listCostumeItemsEquipped, std::vector<std::string>{"cara_01"});
  }
  ASSERT_EQ(storage->GetAllUsersInfo().size(), 1u);
  EXPECT_EQ(storage->GetAllUsersInfo()[0].name, "Mar");
  EXPECT_EQ(storage->GetAvatarItemsEquippedForUser(1)[1], "");

  Release();
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  ASSERT_FALSE(storage->HasUnsavedChanges());
  SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT name || '/' || surname || '/' || leftHanded FROM Users WHERE idUser = 1;")
                .getString(),
            "Mar/Gil/0");
  EXPECT_EQ(raw.execAndGet("SELECT group_concat(idCostumeItem) FROM CostumesEquippedByUser WHERE idUser = 1;")
                .getString(),
            "cara_01");
  EXPECT_EQ(storage->GetCurrentUserInfo()->name, "Mar");
}

TEST_F(UnsavedChangesTest, AResetThatWaitsReadsAsDoneAndWhatIsPlayedAfterItIsKept) {
  Answer("f1", 2, 3);
  storage->SaveNewCostume(1, "gorro_07", 6);
  storage->SaveRobotSession(1, 1, 4, "", 30, {});
  storage->SaveUserInfo(1, "Sol", "", false, {"cara_01"});
  ASSERT_FALSE(storage->HasUnsavedChanges());

  Lock();
  int reloads = 0;
  const engine::EventConnection reloaded = storage->eventOnUserDataChangedAtBBDD.Connect([&] { ++reloads; });
  storage->ResetUserDataToDefaults(1);
  EXPECT_TRUE(storage->HasUnsavedChanges());
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(storage->GetProgressForSlot(1, 0, 1, "slot_a").has_value());
  EXPECT_TRUE(storage->GetExercisesSavedForSlot(1, 0, 1, "slot_a").empty());
  EXPECT_FALSE(storage->GetRobotData(1).has_value());
  EXPECT_EQ(storage->GetAllCostumesIdsAvailablesForUser(1),
            (std::vector<std::string>{"cara_01", "cuerpo_01"}));
  EXPECT_EQ(storage->GetCurrentUserInfo()->name, "Luna");
  EXPECT_EQ(storage->GetCurrentUserInfo()->listCostumeItemsEquipped,
            (std::vector<std::string>{"cara_01", "cuerpo_01"}));
  // Played after the reset, still locked: it reads on top of the reset and is written after it.
  Answer("f2", 1, 4);
  storage->SaveNewCostume(1, "gafas_02", 7);
  EXPECT_EQ(storage->GetProgressForSlot(1, 0, 1, "slot_a")->numExercisesCompleted, 1);
  const auto owned = storage->GetAllCostumesIdsAvailablesForUser(1);
  EXPECT_NE(std::find(owned.begin(), owned.end(), "gafas_02"), owned.end());
  EXPECT_EQ(std::find(owned.begin(), owned.end(), "gorro_07"), owned.end());
  EXPECT_EQ(StoredProgress(), std::make_pair(2, 3));

  Release();
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  ASSERT_FALSE(storage->HasUnsavedChanges());
  EXPECT_EQ(StoredProgress(), std::make_pair(1, 4));
  EXPECT_EQ(StoredExercises(), 1);
  SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT name FROM Users WHERE idUser = 1;").getString(), "Luna");
  EXPECT_EQ(raw.execAndGet("SELECT COUNT(*) FROM Robot WHERE idUser = 1;").getInt(), 0);
  EXPECT_EQ(raw.execAndGet("SELECT group_concat(idCostumeItem) FROM CostumesAvailablesByUser WHERE "
                           "idUser = 1 AND idCostumeItem IN ('gorro_07', 'gafas_02');")
                .getString(),
            "gafas_02");
}

// The daily penalty and a robot session while the database is held: the robot reads its new score (so
// the penalty is not taken twice on the same day) and the database gets the last one.
TEST_F(UnsavedChangesTest, TheRobotsScoreWaitsAndReadsAsChanged) {
  storage->SaveRobotSession(1, 1, 4, "", 30, {});
  ASSERT_FALSE(storage->HasUnsavedChanges());
  Lock();
  storage->UpdateRobotScore(1, 25);
  EXPECT_TRUE(storage->HasUnsavedChanges());
  ASSERT_TRUE(storage->GetRobotData(1).has_value());
  EXPECT_EQ(storage->GetRobotData(1)->score, 25);
  EXPECT_EQ(Tavol_Utils::Utils::GetDateAsString(storage->GetRobotData(1)->dateLastScoreCheck).substr(0, 10),
            Tavol_Utils::Utils::GetCurrentDateAsString().substr(0, 10));
  storage->SaveRobotSession(1, 1, 6, "", 41, {});
  EXPECT_EQ(storage->GetRobotData(1)->score, 41);
  Release();
  world.RunFor(StorageManager::kRetryUnsavedSeconds + 0.1);
  ASSERT_FALSE(storage->HasUnsavedChanges());
  SQLite::Database raw(DatabasePath().string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("SELECT score FROM Robot WHERE idUser = 1;").getInt(), 41);
  EXPECT_EQ(raw.execAndGet("SELECT COUNT(*) FROM RobotSessions WHERE idUser = 1;").getInt(), 2);
}

}  // namespace
