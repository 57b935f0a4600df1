/*
 * Checks the robot's score, level and daily training permission across starts of the app, against
 * a real database in a temporary folder. A test sets the fixed clock, stores a robot row if it
 * needs one, and then brings up storage followed by the robot manager, which reads the row and
 * takes off points for days without training. Restart repeats that on the same files, so what
 * survives it has really been stored. Expected values are checked in the manager and in the
 * database, since the two must agree. The managers keep static state, which is reset around each
 * test and at each restart.
 */
#include "app/robot/RobotManager.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>
#include <string>

#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "app/robot/tests/RobotTestSupport.h"
#include "app/storage/StorageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using robottest::Date;
using robottest::FixedClock;
using Tavol_Robot::RobotLevel;
using Tavol_Robot::RobotManager;
using Tavol_Storage::StorageManager;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;
using namespace std::chrono_literals;

// Two default players, with ids 1 and 2. Most tests work with player 1, who is the current one
// after a start; player 2 is there for the change of player.
Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"item_cara_sonriente", 0}, {"item_cuerpo_claro", 1}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"item_cara_sonriente", "item_cuerpo_claro"}},
                               {2, "Pablo", "", true, {"item_cuerpo_claro"}}};
  return defaults;
}

// A run of the application on one data folder: storage and the robot manager as start-up brings them up.
// Restart() ends the run and starts another on the same database, as a new start of the app would.
class RobotManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetManagers(); }
  // The world goes first, so that its managers are destroyed before their static state is cleared.
  void TearDown() override {
    world.reset();
    ResetManagers();
  }
  static void ResetManagers() {
    StorageManager::ResetForTests();
    RobotManager::ResetForTests();
    Tavol_Utils::AppManager::ResetForTests();
  }

  // Creates storage on the first call and returns the same object until Restart clears the
  // pointer. A test can therefore store rows through it before the robot manager exists.
  StorageManager& Storage() {
    if (storage == nullptr) {
      engine::World::BuildScope scope(*world);
      storage = &world->CreateObject("StorageManager").AddComponent<StorageManager>();
      storage->defaultUserInfo = TestDefaults();
      // Data and keys lie in the test's temporary folder, which outlives a restart, so the next
      // run finds the same database and the same keys.
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    }
    return *storage;
  }

  // Brings the robot manager up after storage and runs frames until it reports ready.
  RobotManager& StartRobot() {
    Storage();
    {
      engine::World::BuildScope scope(*world);
      robot = &world->CreateObject("RobotManager").AddComponent<RobotManager>();
      // Levels set here keep the manager from needing a catalogue.
      robot->listRobotLevels = robottest::ContentLevels();
      robot->numExercisesForSession = 20;
    }
    // One frame is enough because the levels are already there. The tests that load them from a
    // catalogue wait with StepUntil instead.
    world->Step();
    EXPECT_TRUE(RobotManager::IsInitialized());
    return *robot;
  }

  void Restart() {
    // The assignment destroys the old world and its managers; their static state is cleared after
    // that and before new ones are created.
    world = std::make_unique<engine::World>();
    ResetManagers();
    // Both pointers now refer to destroyed objects. If storage kept its value, Storage() would
    // return it instead of creating a new one.
    storage = nullptr;
    robot = nullptr;
    StartRobot();
  }

  // A robot row for player 1 with a session at `lastSession`, and optionally a later score check.
  void StoreRobot(int score, DateTime lastSession, std::optional<DateTime> lastCheck = std::nullopt) {
    auto& database = Storage().databaseManager();
    // The row gets the given score as it is, for a session of 20 exercises in year 1. The manager
    // reads it while starting, so this must come before StartRobot.
    database.SaveRobotSession(1, lastSession, 1, 20, "", score, {});
    if (lastCheck) database.UpdateRobotLastScoreCheckForUser(1, *lastCheck);
  }

  std::optional<Tavol_Storage::RecordRobot> StoredRobot() { return Storage().GetRobotData(1); }

  // Opens its own read-only connection for each query and so sees what is in the file, not what a
  // manager holds in memory. The query must yield a row, because the value is taken from its first
  // column.
  int Int(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    return raw.execAndGet(sql).getInt();
  }
  std::string Text(const std::string& sql) {
    SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    return raw.execAndGet(sql).getString();
  }

  engine::LogCapture logs;
  testsupport::TempDir dir;
  // Time stands still unless a test calls Set or Advance, so dates written during a start can be
  // compared for equality.
  FixedClock clock{Date(2025, 3, 10, 9, 30)};
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
  StorageManager* storage = nullptr;
  RobotManager* robot = nullptr;
};

TEST_F(RobotManagerTest, WithoutARobotRecordTheRobotStartsAtZeroAndNothingIsWritten) {
  RobotManager& manager = StartRobot();
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Robot manager Start!"));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "No tengo datos del robot!!!"));
  EXPECT_EQ(manager.GetCurrentScore(), 0);
  EXPECT_EQ(manager.GetCurrentLevel(), RobotLevel::PRINCIPIANTE);
  // The minimum date stands for "never": no session has been held, so training is open and there
  // is no absence to charge for.
  EXPECT_EQ(manager.robotInfo.dateLastSession, Utils::GetDateMinValue());
  EXPECT_EQ(manager.robotInfo.dateLastScoreCheck, Utils::GetDateMinValue());
  EXPECT_EQ(manager.GetCurrentLevelDescription().at(0).translatedText, "Nivel 1");
  EXPECT_TRUE(manager.CanTrainToday());
  // Starting only reads. The first row for the robot comes from a saved session or a sign-in.
  EXPECT_FALSE(StoredRobot().has_value());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM RobotSessions;"), 0);
  EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "Se van a restar"));
}

// The loss depends on the whole 24-hour periods since the last session: none for the first, then 5
// points for each further one, so n periods cost 5 * (n - 1). Ten days ago gives 5 * 9 = 45, and
// 500 becomes 455.
struct DailyLossCase {
  const char* name;
  int score;
  DateTime lastSession;
  // When the last check is less than 24 hours old, no loss is worked out and the check date stays
  // as it was.
  std::optional<DateTime> lastCheck;  // none: the check date the session left (the minimum date)
  // Never below 0: with a score of 7 and a loss of 10 the result is 0, although the warning still
  // names the full 10.
  int expectedScore;
  std::optional<DateTime> expectedCheck;  // none: the clock's now
  const char* expectedWarning;            // nullptr: no loss
};

// The cases sit around the limits. One day, 23 hours, 59 minutes and 59 seconds is still one whole
// period and costs nothing; one second more makes two and costs 5. A check 23 and a half hours old
// blocks the loss of 10 that the three days would otherwise bring.
class RobotDailyLossTest : public RobotManagerTest, public ::testing::WithParamInterface<DailyLossCase> {};

// Now is 10 March 2025 09:30 in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RobotDailyLossTest,
    ::testing::Values(DailyLossCase{"Yesterday", 30, Date(2025, 3, 9, 8, 0), std::nullopt, 30, std::nullopt,
                                    nullptr},
                      DailyLossCase{"JustUnderTwoDays", 30, Date(2025, 3, 8, 9, 30, 1), std::nullopt, 30,
                                    std::nullopt, nullptr},
                      DailyLossCase{"ExactlyTwoDays", 30, Date(2025, 3, 8, 9, 30), std::nullopt, 25,
                                    std::nullopt, "Se van a restar 5 de la puntuación del robot"},
                      DailyLossCase{"ThreeDaysAgoScore12", 12, Date(2025, 3, 7, 9, 0), std::nullopt, 2,
                                    std::nullopt, "Se van a restar 10 de la puntuación del robot"},
                      DailyLossCase{"ThreeDaysAgoScore7", 7, Date(2025, 3, 7, 9, 0), std::nullopt, 0,
                                    std::nullopt, "Se van a restar 10 de la puntuación del robot"},
                      DailyLossCase{"TenDaysAgo", 500, Date(2025, 2, 28, 9, 0), std::nullopt, 455,
                                    std::nullopt, "Se van a restar 45 de la puntuación del robot"},
                      DailyLossCase{"CheckedWithinTheLast24Hours", 12, Date(2025, 3, 7, 9, 0),
                                    Date(2025, 3, 9, 10, 0), 12, Date(2025, 3, 9, 10, 0), nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_P(RobotDailyLossTest, StartTakesOffTheDailyLoss) {
  const DailyLossCase& c = GetParam();
  StoreRobot(c.score, c.lastSession, c.lastCheck);
  RobotManager& manager = StartRobot();

  EXPECT_EQ(manager.GetCurrentScore(), c.expectedScore);
  // The reduced score must be written back during the start. Otherwise the new check date would
  // hide the loss from the next start and the old score would return.
  EXPECT_EQ(StoredRobot()->score, c.expectedScore);
  // Taking points off must not touch the session date, since later losses are counted from it.
  EXPECT_EQ(StoredRobot()->dateLastSession, c.lastSession);
  // The check date moves to now even when nothing was lost, except when the earlier check still
  // holds.
  EXPECT_EQ(StoredRobot()->dateLastScoreCheck, c.expectedCheck.value_or(clock.Now()));
  EXPECT_EQ(manager.robotInfo.score, StoredRobot()->score);
  if (c.expectedWarning != nullptr) {
    // Exactly one warning, so the loss was applied once during the start.
    EXPECT_EQ(logs.CountExact(c.expectedWarning), 1);
  } else {
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "Se van a restar"));
  }
}

TEST_F(RobotManagerTest, DailyStartsWithoutTrainingLoseMoreEachDay) {
  clock.Set(Date(2025, 3, 1, 18, 0));
  StoreRobot(100, Date(2025, 3, 1, 17, 0));
  StartRobot();
  EXPECT_EQ(robot->GetCurrentScore(), 100) << "same day: nothing lost";

  const int expected[] = {100, 95, 85, 70};
  // day counts the days since the session, so the start on day 2 comes two days and one hour after
  // it. The losses of 5, 10 and 15 add up: 100 becomes 95, then 85, then 70. From day 3 on, each
  // start is exactly 24 hours after the previous check, which is enough for a new one.
  for (int day = 2; day <= 4; ++day) {
    clock.Set(Date(2025, 3, 1 + day, 18, 0));
    Restart();
    EXPECT_EQ(robot->GetCurrentScore(), expected[day - 1]) << "day " << day;
    EXPECT_EQ(StoredRobot()->dateLastScoreCheck, clock.Now());
  }
  EXPECT_EQ(logs.CountExact("Se van a restar 5 de la puntuación del robot"), 1);
  EXPECT_EQ(logs.CountExact("Se van a restar 10 de la puntuación del robot"), 1);
  EXPECT_EQ(logs.CountExact("Se van a restar 15 de la puntuación del robot"), 1);

  // A second start on day 4 finds the check of this morning and changes nothing.
  clock.Advance(3h);
  Restart();
  EXPECT_EQ(robot->GetCurrentScore(), 70);
  EXPECT_EQ(StoredRobot()->dateLastScoreCheck, Date(2025, 3, 5, 18, 0));
}

// A device clock set back between two starts neither takes points off nor unlocks another session: the
// robot keeps its score, and training opens again only on a later day than the last session's.
TEST_F(RobotManagerTest, AClockSetBackNeitherPunishesNorUnlocksTraining) {
  clock.Set(Date(2025, 3, 10, 18, 0));
  StoreRobot(100, Date(2025, 3, 10, 17, 0));
  StartRobot();
  EXPECT_FALSE(robot->CanTrainToday());
  // One day back, more than a month back and into the previous year. Each of these is a different
  // date from the session's, so a test for "not the same day" would open training; the date has to
  // be later.
  for (DateTime earlier : {Date(2025, 3, 9, 18, 0), Date(2025, 2, 1, 8, 0), Date(2024, 12, 31, 23, 0)}) {
    clock.Set(earlier);
    Restart();
    EXPECT_EQ(robot->GetCurrentScore(), 100);
    EXPECT_FALSE(robot->CanTrainToday());
  }
  // Fifteen hours after the session it is already the next calendar day, so training opens, while
  // less than two whole days have passed and nothing is lost.
  clock.Set(Date(2025, 3, 11, 8, 0));
  Restart();
  EXPECT_EQ(robot->GetCurrentScore(), 100);
  EXPECT_TRUE(robot->CanTrainToday());
  EXPECT_FALSE(logs.Contains("Se van a restar"));
}

TEST_F(RobotManagerTest, ARobotTakenOverAtSignInKeepsItsScoreUntilTheFirstSession) {
  Tavol_Server::ServerResponseAllUserData data(Tavol_Server::ServerResponseStatus::SUCCESS, std::nullopt, {},
                                               std::nullopt, {}, std::nullopt);
  data.studentId = "S-1";
  data.robotScore = 140;
  data.name = "Alumna";
  data.lastUpdate = "03/01/2025 09:05:03";
  Storage().OnStudentLogIn("S-1", data);
  // The sign-in brings a score but no session on this device, so the session date stays at the
  // minimum.
  ASSERT_EQ(StoredRobot()->dateLastSession, Utils::GetDateMinValue());

  StartRobot();
  EXPECT_EQ(robot->GetCurrentScore(), 140);
  // 140 lies between the starts of the second level (100) and the third (250).
  EXPECT_EQ(robot->GetCurrentLevel(), RobotLevel::ELEMENTAL);
  EXPECT_TRUE(robot->CanTrainToday());
  // Counted from the minimum date, the absence would be enormous and wipe out the score. That date
  // has to be recognised as "no session" before any days are counted.
  for (int later : {3, 9, 30}) {
    clock.Set(Date(2025, 3, 10, 10, 0) + std::chrono::days(later));
    Restart();
    EXPECT_EQ(robot->GetCurrentScore(), 140) << later << " days later";
  }
  EXPECT_EQ(StoredRobot()->dateLastScoreCheck, Utils::GetDateMinValue()) << "nothing was written";
  EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "Se van a restar"));

  // The first session on the device starts the daily loss.
  robot->SaveSession(150, 15, "", {});
  clock.Advance(24h * 3);
  Restart();
  EXPECT_EQ(robot->GetCurrentScore(), 140);
}

// Calendar dates decide here, not elapsed time: almost 24 hours within one day keep training
// closed, while two seconds across midnight open it.
struct TrainTodayCase {
  const char* name;
  DateTime lastSession;
  DateTime now;
  bool canTrain;
};

class RobotCanTrainTodayTest : public RobotManagerTest,
                               public ::testing::WithParamInterface<TrainTodayCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, RobotCanTrainTodayTest,
    ::testing::Values(TrainTodayCase{"SameMinute", Date(2025, 3, 10, 0, 5), Date(2025, 3, 10, 0, 5), false},
                      TrainTodayCase{"JustBeforeMidnight", Date(2025, 3, 10, 0, 5),
                                     Date(2025, 3, 10, 23, 59, 59), false},
                      TrainTodayCase{"AtMidnight", Date(2025, 3, 10, 0, 5), Date(2025, 3, 11, 0, 0, 0), true},
                      TrainTodayCase{"LateYesterdayEarlyToday", Date(2025, 3, 9, 23, 59, 59),
                                     Date(2025, 3, 10, 0, 0, 1), true},
                      TrainTodayCase{"SessionAtMidnightExactly", Date(2025, 3, 10, 0, 0, 0),
                                     Date(2025, 3, 10, 12, 0), false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_P(RobotCanTrainTodayTest, OneSessionPerCalendarDay) {
  const TrainTodayCase& c = GetParam();
  // SaveSession stamps the session with the clock's time, so the clock is set to the wanted
  // session time first and moved to the moment of the question afterwards.
  clock.Set(c.lastSession);
  StartRobot();
  robot->SaveSession(10, 10, "", {});
  ASSERT_EQ(robot->robotInfo.dateLastSession, c.lastSession);

  clock.Set(c.now);
  // Starting and saving may have logged the same lines. Clearing here makes the counts below
  // belong to a single CanTrainToday call.
  logs.Clear();
  EXPECT_EQ(robot->CanTrainToday(), c.canTrain);
  EXPECT_EQ(logs.CountExact("Ultima sesion con el robot: " + Utils::GetDateAsString(c.lastSession)), 1);
  // Today is logged cut down to midnight, the last session with its full time.
  EXPECT_EQ(logs.CountExact("Fecha de hoy: " +
                            Utils::GetDateAsString(std::chrono::floor<std::chrono::days>(c.now))),
            1);
  EXPECT_EQ(logs.CountExact(std::string("Puedes entrenar: ") + (c.canTrain ? "True" : "False")), 1);
}

TEST_F(RobotManagerTest, SaveSessionStoresTheSessionAndReloadsTheRobot) {
  engine::GameObject* appObject = nullptr;
  {
    engine::World::BuildScope scope(*world);
    appObject = &world->CreateObject("AppManager");
    appObject->AddComponent<Tavol_Utils::AppManager>();
  }
  // The year stored with the session is taken from the app manager, so one has to exist, with its
  // year set, before the session is saved.
  Tavol_Utils::AppManager::Instance()->SetCurso(static_cast<Tavol_Content::Curso>(3));
  StartRobot();
  int changes = 0;
  auto connection = robot->eventOnRobotInfoChanged.Connect([&] { ++changes; });

  robot->SaveSession(260, 17, "slot_ter_ort_02", {"slot_ter_ort_01", "slot_ter_gra_03"});

  // One save gives one notification, so listeners refresh once.
  EXPECT_EQ(changes, 1);
  // The manager shows the new score, level and session date without a restart, because saving
  // reloads the robot.
  EXPECT_EQ(robot->GetCurrentScore(), 260);
  EXPECT_EQ(robot->GetCurrentLevel(), RobotLevel::INTERMEDIO);
  EXPECT_EQ(robot->robotInfo.dateLastSession, clock.Now());
  EXPECT_FALSE(robot->CanTrainToday());
  // These queries need no filter: the database is new and this is its only session.
  EXPECT_EQ(Int("SELECT idCurso FROM RobotSessions;"), 3);
  EXPECT_EQ(Int("SELECT numExercisesCompleted FROM RobotSessions;"), 17);
  EXPECT_EQ(Text("SELECT idSlotRefuerzo FROM RobotSessions;"), "slot_ter_ort_02");
  EXPECT_EQ(Text("SELECT group_concat(idSlot, ',') FROM RobotSlotsFailedBySession;"),
            "slot_ter_ort_01,slot_ter_gra_03");
  EXPECT_EQ(Int("SELECT score FROM Robot WHERE idUser=1;"), 260);
}

TEST_F(RobotManagerTest, ReloadsWhenTheSelectedPlayerChanges) {
  // Stored before the start and dated an hour and a half ago, so player 2's 480 points suffer no
  // loss when they are loaded.
  Storage().databaseManager().SaveRobotSession(2, Date(2025, 3, 10, 8, 0), 1, 20, "", 480, {});
  StartRobot();
  EXPECT_EQ(robot->GetCurrentScore(), 0);
  int changes = 0;
  auto connection = robot->eventOnRobotInfoChanged.Connect([&] { ++changes; });

  Storage().ChangeCurrentUser(2);
  // The manager follows storage by itself: the change of player alone brings the reload, one
  // notification, and the level and year that go with 480 points.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(robot->GetCurrentScore(), 480);
  EXPECT_EQ(robot->GetCurrentLevel(), RobotLevel::AVANZADO);
  EXPECT_EQ(static_cast<int>(robot->GetCursoForCurrentLevel()), 4);

  // Disabled, the manager no longer follows storage.
  robot->gameObject().SetActive(false);
  Storage().ChangeCurrentUser(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(robot->GetCurrentScore(), 480);
}

struct LevelCase {
  int score;
  RobotLevel level;
};

// Only the start of a range decides. The starts are 0, 100 and 200, so 99 is still the first
// level, 100 is the second, and 1200 stays in the third because no later range begins.
TEST_F(RobotManagerTest, LevelForScoreTakesTheLastRangeStartingAtOrBelowTheScore) {
  StartRobot();
  // The list can be replaced after the start, because each lookup reads it anew.
  robot->listRobotLevels = robottest::Levels({0, 100, 200});
  for (const LevelCase& c :
       {LevelCase{0, RobotLevel::PRINCIPIANTE}, LevelCase{99, RobotLevel::PRINCIPIANTE},
        LevelCase{100, RobotLevel::ELEMENTAL}, LevelCase{199, RobotLevel::ELEMENTAL},
        LevelCase{200, RobotLevel::INTERMEDIO}, LevelCase{1200, RobotLevel::INTERMEDIO}}) {
    EXPECT_EQ(robot->GetLevelForScore(c.score), c.level) << c.score;
  }
  robot->listRobotLevels = robottest::ContentLevels();
  // The real level starts are 0, 100, 250, 450, 700 and 950, tried on both sides of several
  // limits. 5000 is above the top of the scale and still gets the last level.
  for (const LevelCase& c :
       {LevelCase{0, RobotLevel::PRINCIPIANTE}, LevelCase{99, RobotLevel::PRINCIPIANTE},
        LevelCase{100, RobotLevel::ELEMENTAL}, LevelCase{249, RobotLevel::ELEMENTAL},
        LevelCase{250, RobotLevel::INTERMEDIO}, LevelCase{449, RobotLevel::INTERMEDIO},
        LevelCase{450, RobotLevel::AVANZADO}, LevelCase{700, RobotLevel::SUPERIOR},
        LevelCase{949, RobotLevel::SUPERIOR}, LevelCase{950, RobotLevel::EXCELENTE},
        LevelCase{1200, RobotLevel::EXCELENTE}, LevelCase{5000, RobotLevel::EXCELENTE}}) {
    EXPECT_EQ(robot->GetLevelForScore(c.score), c.level) << c.score;
    EXPECT_EQ(robot->GetLevelDescriptionsNoLocalizedForScore(c.score).at(0).translatedText,
              "Nivel " + std::to_string(static_cast<int>(c.level)));
  }
  EXPECT_FALSE(logs.Contains(engine::LogLevel::Error, "[RobotManager] ERROR"));
}

TEST_F(RobotManagerTest, MissingLevelEntriesAreLogged) {
  StartRobot();
  // With the first range starting at 10, a score of 5 lies below them all. The lookup then gives
  // null and an error, while GetLevelForScore falls back to the lowest level.
  robot->listRobotLevels = robottest::Levels({10, 100});
  EXPECT_EQ(robot->GetLevelInfoForScore(5), nullptr);
  EXPECT_TRUE(logs.Contains(
      engine::LogLevel::Error,
      "[RobotManager] ERROR: No se ha encontrado informacion de nivel de robot para la puntuación: 5"));
  EXPECT_EQ(robot->GetLevelForScore(5), RobotLevel::PRINCIPIANTE);

  // The list has entries for levels 1 and 2 only. Asking for level 5 gives the nearest one below,
  // so null is left for a list with nothing at or below the level.
  EXPECT_EQ(robot->GetLevelInfoForLevel(RobotLevel::SUPERIOR)->level, RobotLevel::ELEMENTAL)
      << "the last entry not above the level";
  robot->listRobotLevels.clear();
  EXPECT_EQ(robot->GetLevelInfoForLevel(RobotLevel::SUPERIOR), nullptr);
  EXPECT_TRUE(logs.Contains(
      engine::LogLevel::Error,
      "[RobotManager] ERROR: No se ha encontrado informacion de nivel de robot para el nivel: SUPERIOR"));
}

// Levels 1 to 6 lead to the school years of the same number. The level is set directly, so no
// score is involved.
TEST_F(RobotManagerTest, CourseForTheCurrentLevel) {
  StartRobot();
  for (int level = 1; level <= 6; ++level) {
    robot->robotInfo.level = static_cast<RobotLevel>(level);
    EXPECT_EQ(static_cast<int>(robot->GetCursoForCurrentLevel()), level);
  }
  // 0 is not a level of the robot. The answer is then year 1 together with an error, so callers
  // get a usable year in any case.
  robot->robotInfo.level = static_cast<RobotLevel>(0);
  EXPECT_EQ(static_cast<int>(robot->GetCursoForCurrentLevel()), 1);
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error,
                    "[RobotManager] ERROR: No se ha encontrado un curso para el actual nivel del robot: 0"));
}

TEST_F(RobotManagerTest, AnUnreadableDatabaseDoesNotHoldStartUp) {
  // Storage comes up first, while the database is still intact. A folder then takes the file's
  // place, which makes opening it fail when the manager reads the robot. The manager must log that
  // and report ready with a score of 0, since the start waits for it.
  Storage();
  std::filesystem::remove(dir / "data" / "database.db");
  std::filesystem::create_directory(dir / "data" / "database.db");
  StartRobot();
  EXPECT_TRUE(RobotManager::IsInitialized());
  EXPECT_EQ(robot->GetCurrentScore(), 0);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[RobotManager] ERROR: No se han podido leer los datos del robot: "));
}

TEST_F(RobotManagerTest, WithoutLevelsSetUpTheManagerTakesTheCataloguesLevels) {
  testsupport::TestCatalogue source(dir / "catalogue");
  const char* names[] = {"Principiante", "Elemental", "Intermedio", "Avanzado", "Superior", "Excelente"};
  const char* levels[] = {"PRINCIPIANTE", "ELEMENTAL", "INTERMEDIO", "AVANZADO", "SUPERIOR", "EXCELENTE"};
  const int starts[] = {0, 100, 250, 450, 700, 950};
  // The levels have to be sorted by the manager, because a score takes the last range that starts
  // at or below it. In this order the last such start for 949 would be 250, which gives INTERMEDIO
  // instead of SUPERIOR.
  for (int i : {3, 0, 5, 1, 4, 2}) {  // not in level order in the manifest
    source.AddDefinition("robot_level_" + std::to_string(i + 1), "RobotLevel_SO", {"PRELOAD"},
                         std::string(R"({"scoreRangeForLevel": [)") + std::to_string(starts[i]) +
                             ", 1200], " + R"("level": ")" + levels[i] +
                             R"(", "levelDescription": [{"language": "Esp", )" + R"("translatedText": ")" +
                             names[i] + R"("}]})");
  }
  source.Write();
  engine::AssetCatalogue::Options options;
  options.location = source.folder().string();
  options.cacheFolder = dir / "cache";
  engine::AssetCatalogue catalogue(*world, options);
  Tavol_Content::RegisterContentDefinitions(catalogue);
  // Dated now, so the daily loss does not change the 260 points that the level check below relies
  // on.
  StoreRobot(260, clock.Now());

  Storage();
  {
    engine::World::BuildScope scope(*world);
    // Built by hand and not with StartRobot, which would fill in the levels and leave nothing to
    // load.
    robot = &world->CreateObject("RobotManager").AddComponent<RobotManager>();
    // Set inside the scope with the object's creation, before a frame runs, so the manager has it
    // when it starts.
    robot->catalogue = &catalogue;
  }
  // Loading from the catalogue can take several frames, so a single Step would not do.
  ASSERT_TRUE(testsupport::StepUntil(*world, [] { return RobotManager::IsInitialized(); }));
  ASSERT_EQ(robot->listRobotLevels.size(), 6U);
  for (std::size_t i = 0; i < 6; ++i) {
    // Position i must hold level i + 1 whatever the manifest's order.
    EXPECT_EQ(static_cast<int>(robot->listRobotLevels[i]->level), static_cast<int>(i) + 1);
  }
  EXPECT_EQ(robot->GetCurrentLevel(), RobotLevel::INTERMEDIO);
  // The fixture's own levels are named "Nivel" and a number, so this text shows that the
  // description came from the catalogue.
  EXPECT_EQ(robot->GetCurrentLevelDescription().at(0).translatedText, "Intermedio");
  EXPECT_EQ(robot->GetLevelForScore(949), RobotLevel::SUPERIOR);
  EXPECT_EQ(robot->GetLevelForScore(1200), RobotLevel::EXCELENTE);
}

TEST_F(RobotManagerTest, ACatalogueWithoutLevelsIsLoggedAndStartUpGoesOn) {
  testsupport::TestCatalogue source(dir / "catalogue");
  // One definition of another type, so the catalogue itself is valid and only the levels are
  // absent.
  source.AddDefinition("otra_cosa", "Curso_SO", {"PRELOAD"}, "{}");
  source.Write();
  engine::AssetCatalogue::Options options;
  options.location = source.folder().string();
  options.cacheFolder = dir / "cache";
  engine::AssetCatalogue catalogue(*world, options);
  Storage();
  {
    engine::World::BuildScope scope(*world);
    robot = &world->CreateObject("RobotManager").AddComponent<RobotManager>();
    robot->catalogue = &catalogue;
  }
  // Having no levels is logged as an error but does not stop the manager from reporting ready,
  // which would otherwise hold up the start of the app.
  ASSERT_TRUE(testsupport::StepUntil(*world, [] { return RobotManager::IsInitialized(); }));
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error,
                    "[RobotManager] ERROR: No se han podido cargar los niveles del robot del catálogo."));
  EXPECT_EQ(robot->GetCurrentScore(), 0);
}

}  // namespace
