#include "app/AppRegistration.h"

#include <memory>
#include <string>

#include "app/StartScreenView.h"
#include "app/account/HomeScene.h"
#include "app/account/LoginScene.h"
#include "app/account/RegisterScene.h"
#include "app/content/AssetsManager.h"
#include "app/content/CataloguePreload.h"
#include "app/content/DefaultUserAsset.h"
#include "app/content/DownloadPanelPrefab.h"
#include "app/core/AppIdentity.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SoundsManager.h"
#include "app/core/Start_SC.h"
#include "app/core/Utils.h"
#include "app/players/PlayersScenes.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotManager.h"
#include "app/robot/RobotScene.h"
#include "app/server/ServerManager.h"
#include "app/server/ServerManagerUploader.h"
#include "app/server/SynchroManager.h"
#include "app/slots/SlotSelectionScene.h"
#include "app/storage/IStorageUploader.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichasScene.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetManifest.h"
#include "engine/core/Log.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/platform/Settings.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {
namespace {

// Ties the storage manager to the rest of the application: the connection type lives in the
// AppManager, and uploads go through the ServerManager. It sits on the storage manager's own object, so
// it lives exactly as long as the manager that uses it.
class StorageWiring : public engine::Component, public Tavol_Storage::IConnectionTypeHolder {
 public:
  // Without an AppManager (also at the end of a run, when it may go before the storage manager writes what
  // still waits) the last type seen holds, so a change written then keeps its not-uploaded mark.
  AppConnectionType GetConnectionType() const override {
    if (const AppManager* app = AppManager::Instance()) lastSeen_ = app->ConnectionType;
    return lastSeen_;
  }
  void SetConnectionType(AppConnectionType type) override {
    lastSeen_ = type;
    if (AppManager* app = AppManager::Instance()) app->ConnectionType = type;
  }
  Tavol_Storage::IStorageUploader& uploader() { return uploader_; }
  std::string KindName() const override { return "StorageWiring"; }

 private:
  Tavol_Server::ServerManagerUploader uploader_;
  mutable AppConnectionType lastSeen_ = AppConnectionType::NO_CONNECTION;
};

// The start screen's listeners on the synchronisation manager's two events.
class StartSynchroLinks : public engine::Component {
 public:
  void Bind(Tavol_Server::SynchroManager& synchro, Start_SC& start) {
    started_ = synchro.eventOnStartDownloadFromServer.Connect(
        engine::Call(&start, &Start_SC::OnStartDownloadFromServer));
    completed_ = synchro.eventOnCompletedDownloadFromServer.Connect(
        engine::Call(&start, &Start_SC::OnFinnishedDownloadFromServer));
  }
  std::string KindName() const override { return "StartSynchroLinks"; }

 private:
  engine::EventConnection started_;
  engine::EventConnection completed_;
};

// Fills the sounds manager's list with the catalogue's clip of every sound once they are loaded. It sits
// on the sounds manager's object and keeps the load while it lives.
class SoundsFromCatalogue : public engine::Behaviour {
 public:
  engine::WeakRef<Tavol_Assets::AssetsManager> holder;
  std::string KindName() const override { return "SoundsFromCatalogue"; }

 protected:
  void Start() override { StartTask(Load()); }
  void OnDestroy() override { engine::AssetCatalogue::Release(load_); }

 private:
  engine::Task Load() {
    const Tavol_Assets::AssetsManager* source = holder.get();
    engine::AssetCatalogue* catalogue = source != nullptr ? source->Catalogue() : nullptr;
    auto* sounds = gameObject().GetComponent<Tavol_Sounds::SoundsManager>();
    if (catalogue == nullptr || sounds == nullptr) {
      co_return;
    }
    std::vector<std::string> keys;
    for (Tavol_Sounds::TSound sound : Tavol_Sounds::kAllSounds) {
      keys.emplace_back(Tavol_Sounds::SoundKey(sound));
    }
    load_ = catalogue->LoadAssetsAsync(std::move(keys));
    co_await engine::WaitUntil([this] { return load_.IsDone(); });
    for (Tavol_Sounds::TSound sound : Tavol_Sounds::kAllSounds) {
      for (const auto& asset : load_.Results()) {
        if (asset != nullptr && asset->key == Tavol_Sounds::SoundKey(sound) && asset->audioClip != nullptr) {
          sounds->listAvailableSounds.push_back({sound, asset->audioClip});
        }
      }
    }
  }

  engine::AsyncOperationHandle load_;
};

// Every text on screen comes from the global table, which the catalogue delivers: this asks the language
// manager on its object to load it as soon as the catalogue is open.
class TranslationsFromCatalogue : public engine::Behaviour {
 public:
  engine::WeakRef<Tavol_Assets::AssetsManager> holder;
  std::string KindName() const override { return "TranslationsFromCatalogue"; }

 protected:
  void Start() override {
    const Tavol_Assets::AssetsManager* source = holder.get();
    auto* language = gameObject().GetComponent<Tavol_Language::LanguageManager>();
    if (source != nullptr && source->Catalogue() != nullptr && language != nullptr) {
      language->LoadGlobalTable(*source->Catalogue());
    }
  }
};

// The definitions the start-up chain's managers read from the catalogue (the default players with their
// costume items, the robot levels, the animated faces), loaded while the start screen's first status is
// shown. A fresh install copies their files into the asset cache meanwhile, so when each manager asks for
// them they are already there and its load ends in the frame it starts instead of a few frames later.
// The load is kept while the start screen lives; the managers hold their own.
class StartupContentWarmup : public engine::Behaviour {
 public:
  engine::WeakRef<Tavol_Assets::AssetsManager> holder;
  std::string KindName() const override { return "StartupContentWarmup"; }

  static bool IsStartupDefinition(const engine::AssetEntry& entry) {
    return entry.key == Tavol_Content::kDefaultUsersKey || entry.type == "RobotLevel_SO" ||
           entry.type == "FacialAnimationsData_SO";
  }

 protected:
  void Start() override { StartTask(Load()); }
  void OnDestroy() override { engine::AssetCatalogue::Release(load_); }

 private:
  engine::Task Load() {
    const Tavol_Assets::AssetsManager* source = holder.get();
    engine::AssetCatalogue* catalogue = source != nullptr ? source->Catalogue() : nullptr;
    if (catalogue == nullptr) {
      co_return;
    }
    co_await engine::WaitUntil(
        [catalogue] { return catalogue->state() != engine::AssetCatalogue::State::Opening; });
    const engine::AssetManifest* manifest = catalogue->manifest();
    if (manifest == nullptr) {
      co_return;
    }
    std::vector<std::string> keys;
    for (const engine::AssetEntry& entry : manifest->entries()) {
      if (IsStartupDefinition(entry)) keys.push_back(entry.key);
    }
    if (!keys.empty()) load_ = catalogue->LoadAssetsAsync(std::move(keys));
  }

  engine::AsyncOperationHandle load_;
};

void BuildStartScene(engine::World& world, const AppOptions& options) {
  // Managers. The storage, user, robot and synchronisation managers start inactive: the start screen
  // activates them one after another.
  engine::GameObject& appObject = world.CreateObject("AppManager");
  auto& app = appObject.AddComponent<AppManager>();
  app.version = TAVOL_VERSION;

  engine::GameObject& loaderObject = SceneLoadManager::Create(world).gameObject();

  // The asset manager owns the application's catalogue; its object is active from the start.
  engine::GameObject& assetsObject = world.CreateObject("AssetsManager");
  auto& assets = assetsObject.AddComponent<Tavol_Assets::AssetsManager>();
  assets.location = options.contentLocation;
  assets.decodeOnWorkers = !options.startupBaseline;
  if (!options.startupBaseline) assets.manifestRead = options.checkedManifest;
  const engine::WeakRef<Tavol_Assets::AssetsManager> catalogueRef(&assets);
  assets.downloadPanelTemplate = Tavol_Assets::DownloadPanelTemplate(assetsObject, catalogueRef);
  // Every screen's interface art comes from the catalogue of the asset manager of the moment.
  InterfaceArt::Provide(world, [] {
    const Tavol_Assets::AssetsManager* owner = Tavol_Assets::AssetsManager::Instance();
    return owner != nullptr ? owner->Catalogue() : nullptr;
  });

  if (options.language) {
    world.settings().SetString(Tavol_Language::LanguageManager::kLanguageSettingKey,
                               std::string(Tavol_Language::LanguageName(*options.language)));
  }
  engine::GameObject& languageObject = world.CreateObject("LanguageManager");
  languageObject.AddComponent<Tavol_Language::LanguageManager>();
  languageObject.AddComponent<TranslationsFromCatalogue>().holder = catalogueRef;

  engine::GameObject& soundsObject = world.CreateObject("SoundsManager");
  soundsObject.AddComponent<Tavol_Sounds::SoundsManager>();
  soundsObject.AddComponent<SoundsFromCatalogue>().holder = catalogueRef;

  engine::GameObject& serverObject = world.CreateObject("ServerManager");
  auto& server = serverObject.AddComponent<Tavol_Server::ServerManager>();
  engine::Settings& settings = world.settings();
  if (options.serverUrl) settings.SetString(kSettingServerUrl, *options.serverUrl);
  if (options.projectId && !options.projectId->empty())
    settings.SetString(kSettingProjectId, *options.projectId);
  server.SetUrlAPI(settings.GetString(kSettingServerUrl).value_or(std::string()));
  if (const std::optional<std::string> project = settings.GetString(kSettingProjectId)) {
    server.SetProjectId(*project);
  }

  engine::GameObject& storageObject = world.CreateObject("StorageManager");
  storageObject.SetActive(false);
  auto& wiring = storageObject.AddComponent<StorageWiring>();
  auto& storage = storageObject.AddComponent<Tavol_Storage::StorageManager>();
  storage.dataFolder = options.dataFolder;
  if (options.headless) {
    // Headless runs keep the token key in a file (mode 0600, in a private folder) beside the data folder
    // instead of the desktop key ring: outside the data folder, so a copy of the data alone never carries
    // the key that opens its token.
    std::filesystem::path data = options.dataFolder;
    while (!data.empty() && data.filename().empty()) data = data.parent_path();
    storage.keyStoreOptions = engine::KeyStore::Options{
        kAppFolderName, data.parent_path() / (data.filename().string() + "-keys"), false, kKeyStoreSchema};
  }
  storage.uploader = &wiring.uploader();
  storage.connectionHolder = &wiring;
  // A new database starts with the catalogue's default players: the manager reads their definition from
  // the catalogue before it creates the database.
  storage.defaultUserLoader = [catalogueRef](Tavol_Storage::DefaultUser_SO* target) {
    return Tavol_Content::LoadDefaultUser(
        [catalogueRef] {
          const Tavol_Assets::AssetsManager* owner = catalogueRef.get();
          return owner != nullptr ? owner->Catalogue() : nullptr;
        },
        Tavol_Content::kDefaultUsersKey, target);
  };

  engine::GameObject& userObject = world.CreateObject("UserManager");
  userObject.SetActive(false);
  userObject.AddComponent<Tavol_User::UserManager>();

  engine::GameObject& robotObject = world.CreateObject("RobotManager");
  robotObject.SetActive(false);
  // A robot session is 20 cards (its end-of-session feedback is made for that many); the levels come from
  // the catalogue.
  robotObject.AddComponent<Tavol_Robot::RobotManager>().numExercisesForSession = 20;

  engine::GameObject& synchroObject = world.CreateObject("SynchroManager");
  synchroObject.SetActive(false);
  auto& synchro = synchroObject.AddComponent<Tavol_Server::SynchroManager>();
  synchro.connectionTypeSource = [] {
    const AppManager* manager = AppManager::Instance();
    return manager != nullptr ? manager->ConnectionType : AppConnectionType::NO_CONNECTION;
  };

  // The start screen.
  const StartScreenView view = BuildStartScreenView(world);
  engine::GameObject& screen = *view.root;

  auto& start = screen.AddComponent<Start_SC>();
  start.appManager = {&appObject, [] { return AppManager::IsInitialized(); }};
  start.storageManager = {&storageObject, [] { return Tavol_Storage::StorageManager::IsInitialized(); }};
  start.userManager = {&userObject, [] { return Tavol_User::UserManager::IsInitialized(); }};
  start.robotManager = {&robotObject, [] { return Tavol_Robot::RobotManager::IsInitialized(); }};
  start.synchroManager = {&synchroObject, [] { return Tavol_Server::SynchroManager::IsInitialized(); }};
  start.sceneLoadManagerObject = &loaderObject;
  start.assetsManagerObject = &assetsObject;
  start.serverManagerObject = &serverObject;
  start.otherManagerObjects = {&languageObject, &soundsObject};
  start.downloadProgress = view.downloadProgress;
  start.imgLoadProgress = view.imgLoadProgress;
  start.txtStatus = view.txtStatus;
  start.assetsManagerReady = [] { return Tavol_Assets::AssetsManager::IsInitialized(); };
  start.preloadCatalogue = std::make_shared<Tavol_Assets::CataloguePreload>([catalogueRef] {
    const Tavol_Assets::AssetsManager* owner = catalogueRef.get();
    return owner != nullptr ? owner->Catalogue() : nullptr;
  });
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
  if (!options.startupBaseline) screen.AddComponent<StartupContentWarmup>().holder = catalogueRef;
}

}  // namespace

std::string RegisterApplication(engine::World& world, const AppOptions& options) {
  // The device identifier sent with uploads and logins comes from this world's platform.
  Utils::SetPlatform(&world.platform());
  world.RegisterScene("Start", [options](engine::World& w) { BuildStartScene(w, options); });
  // The exercise viewer ("VisorFichas") and the card review viewer.
  Tavol_Visores::RegisterViewerScenes(world);
  world.RegisterScene(Tavol_Robot::kSceneRobot, [](engine::World& w) { Tavol_Robot::BuildRobotScene(w); });
  Tavol_SlotSelection::RegisterSlotSelectionScene(world);
  Tavol_Home::RegisterHomeScene(world);
  Tavol_Login::RegisterLoginScene(world);
  Tavol_Register::RegisterRegisterScene(world);
  // The player selection and costume screens ("PlayerSelection", "Costume").
  Tavol_User::RegisterPlayerScenes(world);
  return "Start";
}

void ForgetManagersForTests() {
  AppManager::ResetForTests();
  SceneLoadManager::ResetForTests();
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Sounds::SoundsManager::ResetForTests();
  Tavol_Assets::AssetsManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Server::ServerManager::ResetForTests();
  Tavol_Server::SynchroManager::ResetForTests();
  Tavol_User::UserManager::ResetForTests();
  Tavol_Robot::RobotManager::ResetForTests();
}

engine::CanvasScalerSettings ScreenScaling() {
  engine::CanvasScalerSettings settings;
  settings.referenceResolution = {1280, 800};
  settings.mode = engine::ScaleMode::Expand;
  settings.minAspect = 4.0f / 3.0f;
  settings.maxAspect = 2.4f;
  settings.fillBeyondAspect = true;
  return settings;
}

}  // namespace Tavol_Utils
