/*
 * Runs the application's own registration and start scene in a headless world with a temporary
 * data folder and an unreachable server. It then checks what start-up leaves behind: one load
 * message per listed manager, a database file, an offline status and manager objects that persist
 * across scenes. The managers are process-wide singletons, so they are reset before the world is
 * built and again after it is gone.
 */
#include "app/core/AppRegistration.h"

#include <gtest/gtest.h>

#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/Utils.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace {

// Each manager keeps its own static instance, so a manager whose instance has to be fresh for this
// test needs a line here.
void ResetManagers() {
  Tavol_Utils::AppManager::ResetForTests();
  Tavol_Utils::SceneLoadManager::ResetForTests();
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Server::ServerManager::ResetForTests();
  Tavol_Server::SynchroManager::ResetForTests();
}

TEST(AppRegistrationTest, StartSceneBringsTheRealManagersUpAndHeadsHome) {
  engine::Log::SetConsoleEnabled(false);
  ResetManagers();
  testsupport::TempDir folder;
  {
    engine::World world(engine::WorldOptions{folder.path()});
    Tavol_Utils::AppOptions options;
    options.dataFolder = folder.path();
    options.serverUrl = "http://127.0.0.1:9/";  // nothing listens there: the probe answers offline
    options.headless = true;
    // Registration only returns the name of the first scene; loading it is left to the caller.
    const std::string first = Tavol_Utils::RegisterApplication(world, options);
    ASSERT_EQ(first, "Start");
    // Capturing starts before the scene loads, so that the managers' load messages are counted.
    engine::LogCapture log;
    world.LoadScene(first);
    // Eight seconds of world time leave room for the start-up sequence, the failed server probe
    // and the attempt to go home.
    world.RunFor(8.0);

    for (const char* line : {"AppManager cargado.", "StorageManager cargado.", "UserManager cargado.",
                             "RobotManager cargado.", "SynchroManager cargado."}) {
      // Exactly one: zero would mean a manager that never came up, two a manager that was loaded
      // twice.
      EXPECT_EQ(log.CountExact(line), 1) << line;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "database.db"));
    // No account: nothing to synchronise, and the way home meets the missing home screen.
    ASSERT_NE(Tavol_Server::SynchroManager::Instance(), nullptr);
    EXPECT_EQ(Tavol_Server::SynchroManager::Instance()->GetStatus(),
              Tavol_Server::SynchroManager::tStatusForSynchro::NOT_AVAILABLE);
    EXPECT_EQ(Tavol_Utils::AppManager::Instance()->ConnectionType,
              Tavol_Utils::AppConnectionType::NO_CONNECTION);
    EXPECT_EQ(
        log.CountExact("[SceneManager] ERROR: No existe la escena 'Home'; se mantiene la escena actual."), 1);
    // The overload without arguments depends on a registered platform, so equal identifiers show
    // that start-up registered this world's own.
    EXPECT_EQ(Tavol_Utils::Utils::GetDeviceId(), world.platform().DeviceIdentifier());
    EXPECT_FALSE(Tavol_Utils::Utils::GetDeviceId().empty());
    // Every manager object survives scene changes.
    for (const char* name :
         {"AppManager", "SceneLoadManager", "LanguageManager", "ServerManager", "StorageManager",
          "SynchroManager", "UserManager", "RobotManager", "AssetsManager"}) {
      engine::GameObject* object = world.Find(name);
      // Asserted, not expected, because the next line dereferences the pointer.
      ASSERT_NE(object, nullptr) << name;
      EXPECT_TRUE(world.IsPersistent(*object)) << name;
    }
  }
  // The registration is static and is not tied to the world, so it is dropped here to keep later
  // tests from reaching this world's platform.
  Tavol_Utils::Utils::SetPlatform(nullptr);
  ResetManagers();
}

}  // namespace
