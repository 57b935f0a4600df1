/*
 * Runs start-up as one coroutine, StartupSequence, which Start launches and which awaits the
 * smaller tasks in turn, so each step begins only once the one before has finished. It ends in one
 * of two ways: it awaits GoToHome itself, or it calls synchronize and returns, and
 * OnFinnishedDownloadFromServer later starts GoToHome as a separate task. Status changes pass
 * through SetStatus, which keeps the text id in statusId_ so that ShowStatus can write the same
 * line again when translations load.
 */
#include "app/core/Start_SC.h"

#include <algorithm>

#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/Utils.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {
namespace {

using Tavol_Language::LocalizedTextsDefinitions;

constexpr double kWaitAfterArrancando = 1.0;
constexpr double kWaitBeforeHome = 1.5;
constexpr double kDownloadPollInterval = 0.5;
constexpr int kSynchroAvailable = 1;
constexpr int kSynchroSynching = 2;

// An empty reference is skipped silently, but WaitForManager still waits on that slot's probe.
void Activate(const engine::WeakRef<engine::GameObject>& object) {
  if (engine::GameObject* target = object.get()) {
    target->SetActive(true);
  }
}

}  // namespace

bool Start_SC::IsSynchroNeeded(int status) {
  return status == kSynchroAvailable || status == kSynchroSynching;
}

// The objects are marked here, before Start launches the sequence whose last step loads another
// scene. Unset references are skipped.
void Start_SC::Awake() {
  // Every manager lives for the whole run.
  for (const engine::WeakRef<engine::GameObject>* object :
       {&appManager.object, &sceneLoadManagerObject, &storageManager.object, &userManager.object,
        &robotManager.object, &assetsManagerObject, &serverManagerObject, &synchroManager.object}) {
    if (engine::GameObject* target = object->get()) {
      world().DontDestroyOnLoad(*target);
    }
  }
  for (const engine::WeakRef<engine::GameObject>& object : otherManagerObjects) {
    if (engine::GameObject* target = object.get()) {
      world().DontDestroyOnLoad(*target);
    }
  }
}

void Start_SC::Start() {
  if (Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance()) {
    // Connected before the first status is set, so a table that arrives later rewrites whichever
    // line is current.
    translationsConnection_ = language->eventOnTranslationsLoaded.Connect([this] { ShowStatus(); });
  }
  SetFill(0.0f);
  StartTask(StartupSequence());
}

engine::Task Start_SC::StartupSequence() {
  SetStatus(LocalizedTextsDefinitions::VARIOS_ARRANCANDO);
  co_await engine::WaitForSeconds(kWaitAfterArrancando);

  co_await WaitForManager(appManager, "AppManager cargado.");
  // From here each object is activated only after the previous manager's probe has returned true,
  // so a manager can rely on those before it. The app manager is waited for but not activated, so
  // its object must already be active.
  Activate(storageManager.object);
  co_await WaitForManager(storageManager, "StorageManager cargado.");
  Activate(userManager.object);
  co_await WaitForManager(userManager, "UserManager cargado.");
  Activate(robotManager.object);
  co_await WaitForManager(robotManager, "RobotManager cargado.");
  Activate(synchroManager.object);
  co_await WaitForManager(synchroManager, "SynchroManager cargado.");

  if (assetsManagerReady) {
    const ReadinessProbe probe = assetsManagerReady;
    std::function<bool()> ready = [probe] { return probe(); };
    co_await engine::WaitUntil(ready);
  }
  co_await PreloadDownload();

  // Without a status function the value is 0, which IsSynchroNeeded rejects, so start-up goes
  // straight to the home screen.
  const int status = synchroStatus ? synchroStatus() : 0;
  if (IsSynchroNeeded(status) && synchronize) {
    // The synchronisation manager's events drive the rest: its completion opens the home screen.
    synchronize();
    co_return;
  }
  co_await GoToHome();
}

engine::Task Start_SC::WaitForManager(const ManagerSlot& slot, const char* loadedLine) {
  // A manager without a probe never reports ready: start-up holds there, as it would for a manager that
  // never finishes initialising.
  const ReadinessProbe probe = slot.isInitialized;
  // The probe is tested before it is called because calling an empty std::function throws.
  std::function<bool()> ready = [probe] { return probe && probe(); };
  co_await engine::WaitUntil(ready);
  engine::Log::Info(loadedLine);
}

engine::Task Start_SC::PreloadDownload() {
  if (!preloadCatalogue) {
    co_return;
  }
  IPreloadCatalogue* catalogue = preloadCatalogue.get();
  co_await engine::WaitUntil([catalogue] { return catalogue->IsReady(); });
  std::unique_ptr<IPreloadDownload> download =
      preloadCatalogue->DownloadDependencies(Utils::kAssetLabelPreload);
  if (!download) {
    co_return;
  }
  // With nothing to fetch, the operation is handed back before the progress bar is activated or
  // the status changes, so the player sees no download step.
  if (download->TotalBytes() == 0) {
    download->Release();
    co_return;
  }
  Activate(downloadProgress);
  SetStatus(LocalizedTextsDefinitions::VARIOS_DESCARGANDO);
  // The bar is read every 0.5 s; the wait ends early in the frame the download ends, so start-up never
  // idles on a download that is already over.
  IPreloadDownload* running = download.get();
  engine::Clock* clock = &world().clock();
  while (!running->IsDone()) {
    SetFill(running->PercentComplete());
    // After a reading at time 10.0 the next is due at 10.5; if the download ends at 10.2, the wait
    // ends then and the loop exits without another reading. The pointer running stays valid across
    // the waits because download lives in this coroutine's frame.
    const double nextReading = clock->time() + kDownloadPollInterval;
    co_await engine::WaitUntil(
        [running, clock, nextReading] { return running->IsDone() || clock->time() >= nextReading; });
  }
  // The loop exits without a last reading, so a bar last drawn at 0.8 would stay there without
  // this.
  SetFill(1.0f);
  download->Release();
}

engine::Task Start_SC::GoToHome() {
  SetStatus(LocalizedTextsDefinitions::VARIOS_EMPEZAMOS);
  co_await engine::WaitForSeconds(kWaitBeforeHome);
  if (SceneLoadManager* loader = SceneLoadManager::Instance()) {
    loader->GoToScene("Home", 0, "", true);
  } else {
    engine::Log::Error("[Start_SC] ERROR: No hay SceneLoadManager; se carga la escena Home directamente.");
    world().LoadScene("Home");
  }
}

void Start_SC::OnStartDownloadFromServer() {
  engine::Log::Info("Sincronizando con server...");
  SetStatus(LocalizedTextsDefinitions::VARIOS_SINCRONIZANDO);
}

void Start_SC::OnFinnishedDownloadFromServer() {
  engine::Log::Info("Sincronizacion terminada...");
  StartTask(GoToHome());
}

void Start_SC::SetStatus(LocalizedTextsDefinitions id) {
  statusId_ = id;
  ShowStatus();
}

// Called both by SetStatus and by the translations event. The event can come before any status is
// chosen, in which case there is no line to write.
void Start_SC::ShowStatus() {
  if (!statusId_) {
    return;
  }
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  if (language != nullptr && language->globalTableLoading()) {
    // The table is on its way: the line is written when it arrives.
    return;
  }
  // The dots are added to whatever text was found, so without a language manager the line is just
  // "...".
  statusText_ =
      (language != nullptr ? language->GetTranslationForTextDefinition(*statusId_) : std::string()) + "...";
  if (engine::Text* text = txtStatus.get()) {
    text->SetText(statusText_);
  }
}

void Start_SC::SetFill(float fraction) {
  // Values outside 0 to 1 are clamped, so 1.2 is stored as 1. fill_ is updated even when no image
  // is set.
  fill_ = std::clamp(fraction, 0.0f, 1.0f);
  if (engine::Image* image = imgLoadProgress.get()) {
    image->SetFillAmount(fill_);
  }
}

}  // namespace Tavol_Utils
