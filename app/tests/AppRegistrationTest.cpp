#include "app/AppRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SoundsManager.h"
#include "app/core/Utils.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotManager.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

void ResetManagers() { Tavol_Utils::ForgetManagersForTests(); }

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
    const std::string first = Tavol_Utils::RegisterApplication(world, options);
    ASSERT_EQ(first, "Start");
    engine::LogCapture log;
    world.LoadScene(first);
    world.RunFor(8.0);

    for (const char* line : {"AppManager cargado.", "StorageManager cargado.", "UserManager cargado.",
                             "RobotManager cargado.", "SynchroManager cargado."}) {
      EXPECT_EQ(log.CountExact(line), 1) << line;
    }
    // No catalogue here, so no costume items for the default players: the database waits for a start
    // that can read them, and start-up still goes on.
    EXPECT_FALSE(std::filesystem::exists(folder / "database.db"));
    // No account: nothing to synchronise, and the way leads to the home screen.
    ASSERT_NE(Tavol_Server::SynchroManager::Instance(), nullptr);
    EXPECT_EQ(Tavol_Server::SynchroManager::Instance()->GetStatus(),
              Tavol_Server::SynchroManager::tStatusForSynchro::NOT_AVAILABLE);
    EXPECT_EQ(Tavol_Utils::AppManager::Instance()->ConnectionType,
              Tavol_Utils::AppConnectionType::NO_CONNECTION);
    EXPECT_EQ(world.activeSceneName(), "Home");
    EXPECT_EQ(
        log.CountExact("[SceneManager] ERROR: No existe la escena 'Home'; se mantiene la escena actual."), 0);
    EXPECT_EQ(Tavol_Utils::Utils::GetDeviceId(), world.platform().DeviceIdentifier());
    EXPECT_FALSE(Tavol_Utils::Utils::GetDeviceId().empty());
    // Every manager object survives scene changes.
    for (const char* name :
         {"AppManager", "SceneLoadManager", "LanguageManager", "ServerManager", "StorageManager",
          "SynchroManager", "UserManager", "RobotManager", "AssetsManager"}) {
      engine::GameObject* object = world.Find(name);
      ASSERT_NE(object, nullptr) << name;
      EXPECT_TRUE(world.IsPersistent(*object)) << name;
    }
  }
  Tavol_Utils::Utils::SetPlatform(nullptr);
  ResetManagers();
}

// The start screen with a catalogue: its texts come from "translations/global", its pictures and font
// from the interface art, the preload group is fetched with the bar shown, and the sounds manager gets
// the catalogue's clips.
TEST(AppRegistrationTest, StartScreenDressesItselfFromTheCatalogueAndFetchesThePreloadGroup) {
  engine::Log::SetConsoleEnabled(false);
  ResetManagers();
  testsupport::TempDir folder;
  testsupport::TestCatalogue catalogue(folder / "catalogue");
  catalogue.AddDefinition("translations/global", "Translations_SO", {"PRELOAD"}, R"({"listTranslations": [
      {"idLocalizedText": "VARIOS_ARRANCANDO", "translations": [{"language": "Esp", "translatedText": "Arrancando"}]},
      {"idLocalizedText": "VARIOS_DESCARGANDO", "translations": [{"language": "Esp", "translatedText": "Descargando"}]},
      {"idLocalizedText": "VARIOS_EMPEZAMOS", "translations": [{"language": "Esp", "translatedText": "¡Vamos allá"}]}]})");
  for (const char* key :
       {"ui/fondo_home", "ui/logo", "ui/mascota_1", "ui/panel", "ui/barra_fondo", "ui/barra_relleno"}) {
    catalogue.AddSprite(key, {"PRELOAD"}, 8, 8);
  }
  for (Tavol_Sounds::TSound sound : Tavol_Sounds::kAllSounds) {
    catalogue.AddWav(std::string(Tavol_Sounds::SoundKey(sound)), {"PRELOAD"}, 0.2);
  }
  // Preload content nothing on the start screen loads itself, so it is still to fetch at the preload step.
  catalogue.AddSprite("avatar/cuerpo_claro", {"PRELOAD"}, 64, 64);
  catalogue.AddWav("music/home", {"PRELOAD"}, 2.0);
  catalogue.Write();
  {
    engine::World world(engine::WorldOptions{folder / "data"});
    Tavol_Utils::AppOptions options;
    options.dataFolder = folder / "data";
    options.contentLocation = catalogue.folder().string();
    options.serverUrl = "http://127.0.0.1:9/";
    options.headless = true;
    world.LoadScene(Tavol_Utils::RegisterApplication(world, options));
    world.Step();
    const auto* status = world.FindPath("Start/SafeArea/StatusPanel/TxtStatus")->GetComponent<engine::Text>();
    ASSERT_NE(status, nullptr);
    world.RunFor(0.5);
    EXPECT_EQ(status->text(), "Arrancando...");
    // The start screen leaves for "Home" once it is done: what it showed is read while it is there.
    engine::WeakRef<engine::GameObject> progress(world.FindPath("Start/SafeArea/DownloadProgress"));
    engine::WeakRef<engine::Image> fill(
        world.FindPath("Start/SafeArea/DownloadProgress/ImgLoadProgress")->GetComponent<engine::Image>());
    engine::WeakRef<engine::Image> background(
        world.FindPath("Start/Background")->GetComponent<engine::Image>());
    bool progressShown = false;
    float fullest = 0;
    std::string backgroundArt;
    std::vector<std::string> statuses;
    engine::WeakRef<engine::Text> statusRef(const_cast<engine::Text*>(status));
    for (int frame = 0; frame < 60 * 4; ++frame) {
      world.Step();
      if (statusRef.get() == nullptr) break;
      progressShown = progressShown || (progress.get() != nullptr && progress.get()->activeSelf());
      if (fill.get() != nullptr) fullest = std::max(fullest, fill.get()->fillAmount());
      if (background.get() != nullptr && background.get()->sprite != nullptr)
        backgroundArt = background.get()->sprite->name;
      if (statuses.empty() || statuses.back() != statusRef.get()->text())
        statuses.push_back(statusRef.get()->text());
    }
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Arrancando...", "Descargando...", "¡Vamos allá..."}));
    EXPECT_FLOAT_EQ(fullest, 1.0f);
    EXPECT_EQ(backgroundArt, "ui/fondo_home");
    // The real player and robot managers came up in the chain.
    EXPECT_TRUE(Tavol_User::UserManager::IsInitialized());
    EXPECT_TRUE(Tavol_Robot::RobotManager::IsInitialized());
    const auto* sounds = Tavol_Sounds::SoundsManager::Instance();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->listAvailableSounds.size(), Tavol_Sounds::kAllSounds.size());
    EXPECT_TRUE(world.IsPersistent(*world.Find("SoundsManager")));
  }
  Tavol_Utils::Utils::SetPlatform(nullptr);
  ResetManagers();
}

// The server given on the command line is kept in the settings: a later run without the options talks to
// the same server with the same project; an empty URL forgets it, and without a server nothing is sent.
TEST(AppRegistrationTest, TheServerGivenOnceIsKeptForTheNextRunsUntilAnEmptyUrlForgetsIt) {
  engine::Log::SetConsoleEnabled(false);
  struct Case {
    const char* what;
    std::optional<std::string> url;
    std::optional<std::string> project;
    std::string expectedUrl;
    std::string expectedProject;
  };
  const Case cases[] = {
      {"given", "http://127.0.0.1:9/api", "proj-7", "http://127.0.0.1:9/api/", "proj-7"},
      {"stored", std::nullopt, std::nullopt, "http://127.0.0.1:9/api/", "proj-7"},
      {"another project", std::nullopt, "proj-8", "http://127.0.0.1:9/api/", "proj-8"},
      {"forgotten", "", std::nullopt, "", "proj-8"},
      {"still none", std::nullopt, std::nullopt, "", "proj-8"},
  };
  testsupport::TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetManagers();
    engine::LogCapture log;
    {
      engine::World world(engine::WorldOptions{folder.path()});
      Tavol_Utils::AppOptions options;
      options.dataFolder = folder.path();
      options.serverUrl = c.url;
      options.projectId = c.project;
      options.headless = true;
      world.LoadScene(Tavol_Utils::RegisterApplication(world, options));
      world.RunFor(0.5);
      const auto* server = Tavol_Server::ServerManager::Instance();
      ASSERT_NE(server, nullptr);
      EXPECT_EQ(server->urlAPI, c.expectedUrl);
      EXPECT_EQ(server->projectId, c.expectedProject);
      EXPECT_EQ(server->HasServer(), !c.expectedUrl.empty());
    }
    const int noServerLines =
        log.CountExact("[ServerManager] No hay servidor configurado: el juego funciona sin conexion.");
    EXPECT_EQ(noServerLines, c.expectedUrl.empty() ? 1 : 0);
    if (c.expectedUrl.empty()) {
      EXPECT_FALSE(log.Contains("Error en la request"));
    }
  }
  ResetManagers();
}

}  // namespace
