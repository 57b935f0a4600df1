/*
 * Starts the application headless on a database seeded by an earlier world and checks what the
 * player and robot managers make of it. The test writes a small catalogue, stores a player and a
 * robot session through one world, and lets that world go before a second one opens the same data
 * folder. The managers are reached through static instances, so they are forgotten before, between
 * and after the two worlds. A fixed clock makes the robot's loss of score come out the same on
 * every run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppRegistration.h"
#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SoundsManager.h"
#include "app/core/Utils.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotManager.h"
#include "app/robot/tests/RobotTestSupport.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

void ResetManagers() { Tavol_Utils::ForgetManagersForTests(); }

// The application's start scene on a database from an earlier run and a catalogue with the content the
// player and robot managers read: the worn items, the animated faces and the robot levels.
TEST(StartupWithPlayersAndRobotTest, TheStartSceneBringsThePlayerAndTheRobotUp) {
  ResetManagers();
  // The session stored below is dated 7 March at 9:00, so this moment lies three days and half an
  // hour after it.
  robottest::FixedClock clock(robottest::Date(2025, 3, 10, 9, 30));
  // Declared outside both world blocks, so the data outlives the first world and is still there
  // for the second.
  testsupport::TempDir folder;
  testsupport::TestCatalogue catalogue(folder / "catalogue");
  const char* levels[] = {"PRINCIPIANTE", "ELEMENTAL", "INTERMEDIO", "AVANZADO", "SUPERIOR", "EXCELENTE"};
  const int starts[] = {0, 100, 250, 450, 700, 950};
  for (int i = 0; i < 6; ++i) {
    // Each range ends at 1200 and only its start differs: i = 2 gives robot_level_3 with
    // INTERMEDIO and [250, 1200].
    catalogue.AddDefinition("robot_level_" + std::to_string(i + 1), "RobotLevel_SO", {"PRELOAD"},
                            std::string(R"({"scoreRangeForLevel": [)") + std::to_string(starts[i]) +
                                ", 1200], " + R"("level": ")" + levels[i] + R"(", "levelDescription": []})");
  }
  for (const char* item : {"item_cuerpo_claro", "item_cara_sonriente"}) {
    // The id decides the category: item_cara_sonriente contains "cara" and becomes Cara,
    // item_cuerpo_claro does not and becomes Cuerpo.
    const std::string part = std::string(item).find("cara") != std::string::npos ? "Cara" : "Cuerpo";
    catalogue.AddDefinition(item, "AvatarItem_SO", {"PRELOAD"},
                            std::string(R"({"id": ")") + item + R"(", "categoriaAvatarItem": ")" + part +
                                R"(", "assetReferenceForImage": "avatar/)" + item + R"("})");
    // The sprite goes under the same path that the definition names in assetReferenceForImage.
    catalogue.AddSprite(std::string("avatar/") + item, {"PRELOAD"});
  }
  catalogue.AddDefinition("facial_animations", "FacialAnimationsData_SO", {"PRELOAD"},
                          R"({"listFaces": [{"id": "item_cara_sonriente", "eyesColor": "#3B2F3F",
                              "isMaleFace": true, "listTriggers": ["ChicoGuinyo"]}]})");
  catalogue.Write();

  // An earlier run left a player and a robot trained three days ago with 12 points.
  {
    engine::World earlier(engine::WorldOptions{folder / "data"});
    // Assigned inside the build scope but used after it closes; the world owns the component, so
    // the pointer must not leave this block.
    Tavol_Storage::StorageManager* storage = nullptr;
    {
      engine::World::BuildScope scope(earlier);
      storage = &earlier.CreateObject("StorageManager").AddComponent<Tavol_Storage::StorageManager>();
      storage->dataFolder = folder / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol", folder / "data" / "keys", false};
      storage->defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"item_cuerpo_claro", 1},
                                                                      {"item_cara_sonriente", 0}};
      storage->defaultUserInfo.listDefaultUsers = {
          {1, "Luna", "Soler", false, {"item_cuerpo_claro", "item_cara_sonriente"}}};
    }
    storage->databaseManager().SaveRobotSession(1, robottest::Date(2025, 3, 7, 9, 0), 1, 20, "", 12, {});
  }
  ResetManagers();

  {
    engine::World world(engine::WorldOptions{folder / "data"});
    Tavol_Utils::AppOptions options;
    options.dataFolder = folder / "data";
    options.contentLocation = catalogue.folder().string();
    options.serverUrl = "http://127.0.0.1:9/";
    options.headless = true;
    // Capturing begins before the scene loads, so the managers' start-up lines are among the
    // entries.
    engine::LogCapture log;
    world.LoadScene(Tavol_Utils::RegisterApplication(world, options));
    ASSERT_TRUE(testsupport::StepUntil(world, [] { return Tavol_Server::SynchroManager::IsInitialized(); }));

    const std::vector<engine::LogEntry> lines = log.Entries();
    // Gives the index of the first entry whose whole text matches, or -1 when there is none, so a
    // smaller result means an earlier line.
    auto position = [&](const std::string& text) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == text) return static_cast<long>(i);
      }
      return -1L;
    };
    EXPECT_LT(position("UserManager cargado."), position("Robot manager Start!"));
    EXPECT_LT(position("Robot manager Start!"), position("RobotManager cargado."));

    const auto* users = Tavol_User::UserManager::Instance();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->Info.Name, "Luna");
    EXPECT_EQ(users->Info.ListCostumeItemsInfo.size(), 2U);
    const auto* robot = Tavol_Robot::RobotManager::Instance();
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->numExercisesForSession, 20);
    EXPECT_EQ(robot->listRobotLevels.size(), 6U);
    // The 12 stored points less the 10 taken off leave 2.
    EXPECT_EQ(robot->GetCurrentScore(), 2) << "three days without training cost 10 points";
    EXPECT_EQ(log.CountExact("Se van a restar 10 de la puntuación del robot"), 1);
    // The face data may arrive later than the end of the synchronisation, so the world is stepped
    // again until it is there.
    ASSERT_TRUE(testsupport::StepUntil(world, [&] { return users->facialAnimationsData != nullptr; }));
  }
  Tavol_Utils::Utils::SetPlatform(nullptr);
  ResetManagers();
}

}  // namespace
