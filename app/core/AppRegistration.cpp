#include "app/core/AppRegistration.h"

#include <memory>
#include <string>

#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/Start_SC.h"
#include "app/core/Utils.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/IStorageUploader.h"
#include "app/storage/ServerManagerUploader.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/SafeAreaFitter.h"

namespace Tavol_Utils {
namespace {

// Ties the storage manager to the rest of the application: the connection type lives in the
// AppManager, and uploads go through the ServerManager. It sits on the storage manager's own object, so
// it lives exactly as long as the manager that uses it.
class StorageWiring : public engine::Component, public Tavol_Storage::IConnectionTypeHolder {
 public:
  AppConnectionType GetConnectionType() const override {
    const AppManager* app = AppManager::Instance();
    return app != nullptr ? app->ConnectionType : fallback_;
  }
  void SetConnectionType(AppConnectionType type) override {
    if (AppManager* app = AppManager::Instance()) {
      app->ConnectionType = type;
    } else {
      fallback_ = type;
    }
  }
  Tavol_Storage::IStorageUploader& uploader() { return uploader_; }
  std::string KindName() const override { return "StorageWiring"; }

 private:
  Tavol_Storage::ServerManagerUploader uploader_;
  AppConnectionType fallback_ = AppConnectionType::NO_CONNECTION;
};

// The start screen's listeners on the synchronisation manager's two events.
class StartSynchroLinks : public engine::Component {
 public:
  void Bind(Tavol_Server::SynchroManager& synchro, Start_SC& start) {
    engine::WeakRef<Start_SC> screen(&start);
    started_ = synchro.eventOnStartDownloadFromServer.Connect([screen] {
      if (Start_SC* target = screen.get()) target->OnStartDownloadFromServer();
    });
    completed_ = synchro.eventOnCompletedDownloadFromServer.Connect([screen] {
      if (Start_SC* target = screen.get()) target->OnFinnishedDownloadFromServer();
    });
  }
  std::string KindName() const override { return "StartSynchroLinks"; }

 private:
  engine::EventConnection started_;
  engine::EventConnection completed_;
};

// A manager slot of the start-up chain whose manager is not part of the application yet: its object
// stands in the chain and reports ready at once.
Start_SC::ManagerSlot StandInSlot(engine::World& world, const char* name, bool active) {
  engine::GameObject& object = world.CreateObject(name);
  object.SetActive(active);
  return Start_SC::ManagerSlot{&object, [] { return true; }};
}

void BuildStartScene(engine::World& world, const AppOptions& options) {
  // Managers. The storage, user, robot and synchronisation managers start inactive: the start screen
  // activates them one after another.
  engine::GameObject& appObject = world.CreateObject("AppManager");
  auto& app = appObject.AddComponent<AppManager>();
  app.version = TAVOL_VERSION;

  engine::GameObject& loaderObject = world.CreateObject("SceneLoadManager");
  engine::GameObject& cover = world.CreateObject("FadeCover", &loaderObject);
  cover.rect().Stretch();
  auto& loader = loaderObject.AddComponent<SceneLoadManager>();
  loader.coverObject = &cover;

  engine::GameObject& languageObject = world.CreateObject("LanguageManager");
  languageObject.AddComponent<Tavol_Language::LanguageManager>();

  engine::GameObject& serverObject = world.CreateObject("ServerManager");
  auto& server = serverObject.AddComponent<Tavol_Server::ServerManager>();
  if (!options.serverUrl.empty()) {
    server.SetUrlAPI(options.serverUrl);
  }
  if (!options.projectId.empty()) {
    server.SetProjectId(options.projectId);
  }

  engine::GameObject& storageObject = world.CreateObject("StorageManager");
  storageObject.SetActive(false);
  auto& wiring = storageObject.AddComponent<StorageWiring>();
  auto& storage = storageObject.AddComponent<Tavol_Storage::StorageManager>();
  storage.dataFolder = options.dataFolder;
  if (options.headless) {
    // Headless runs keep the token key in a file of the data folder instead of the desktop key ring.
    storage.keyStoreOptions = engine::KeyStore::Options{"tavol", options.dataFolder / "keys", false};
  }
  storage.uploader = &wiring.uploader();
  storage.connectionHolder = &wiring;

  engine::GameObject& synchroObject = world.CreateObject("SynchroManager");
  synchroObject.SetActive(false);
  auto& synchro = synchroObject.AddComponent<Tavol_Server::SynchroManager>();
  synchro.connectionTypeSource = [] {
    const AppManager* manager = AppManager::Instance();
    return manager != nullptr ? manager->ConnectionType : AppConnectionType::NO_CONNECTION;
  };

  // The start screen.
  engine::GameObject& screen = world.CreateObject("Start");
  screen.rect().Stretch();
  // The status line and the progress bar stay inside the device's safe area.
  engine::GameObject& safeArea = world.CreateObject("SafeArea", &screen);
  safeArea.AddComponent<engine::SafeAreaFitter>();
  engine::GameObject& status = world.CreateObject("TxtStatus", &safeArea);
  status.rect().anchorMin = {0.5f, 0.0f};
  status.rect().anchorMax = {0.5f, 0.0f};
  status.rect().anchoredPosition = {0, 120};
  status.rect().sizeDelta = {900, 60};
  engine::GameObject& progress = world.CreateObject("DownloadProgress", &safeArea);
  progress.rect().anchorMin = {0.5f, 0.0f};
  progress.rect().anchorMax = {0.5f, 0.0f};
  progress.rect().anchoredPosition = {0, 60};
  progress.rect().sizeDelta = {700, 28};
  progress.SetActive(false);

  auto& start = screen.AddComponent<Start_SC>();
  start.appManager = {&appObject, [] { return AppManager::IsInitialized(); }};
  start.storageManager = {&storageObject, [] { return Tavol_Storage::StorageManager::IsInitialized(); }};
  start.userManager = StandInSlot(world, "UserManager", false);
  start.robotManager = StandInSlot(world, "RobotManager", false);
  start.synchroManager = {&synchroObject, [] { return Tavol_Server::SynchroManager::IsInitialized(); }};
  start.sceneLoadManagerObject = &loaderObject;
  start.assetsManagerObject = StandInSlot(world, "AssetsManager", true).object;
  start.serverManagerObject = &serverObject;
  start.otherManagerObjects = {&languageObject};
  start.downloadProgress = &progress;
  start.synchroStatus = [] {
    const Tavol_Server::SynchroManager* manager = Tavol_Server::SynchroManager::Instance();
    return manager != nullptr ? static_cast<int>(manager->GetStatus()) : 0;
  };
  start.synchronize = [] {
    if (Tavol_Server::SynchroManager* manager = Tavol_Server::SynchroManager::Instance()) {
      manager->Synchronize();
    }
  };
  // The synchronisation manager's events, bound as the scene binds them; the connections live on the
  // screen, so they go with it.
  auto& links = screen.AddComponent<StartSynchroLinks>();
  links.Bind(synchro, start);
}

}  // namespace

std::string RegisterApplication(engine::World& world, const AppOptions& options) {
  // The device identifier sent with uploads and logins comes from this world's platform.
  Utils::SetPlatform(&world.platform());
  world.RegisterScene("Start", [options](engine::World& w) { BuildStartScene(w, options); });
  return "Start";
}

}  // namespace Tavol_Utils
