#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/StartupServices.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_Utils {

// The controller of the start screen: brings the managers up one after another, downloads the preload
// content, synchronises with the server when an account is connected, and opens the home screen.
// The status line is always a text of the global table; when the table arrives from the catalogue after a
// status was shown, the line is written again with the loaded text.
//
// Each manager of the chain is seen through its readiness probe (its single-instance IsInitialized) and
// its scene object, so the screen depends on no manager's own interface. The synchronisation manager is
// reached through its status and its Synchronize call; its two events are connected by the scene to
// OnStartDownloadFromServer and OnFinnishedDownloadFromServer.
class Start_SC : public engine::Behaviour {
 public:
  using ReadinessProbe = std::function<bool()>;

  // One manager of the start-up chain.
  struct ManagerSlot {
    engine::WeakRef<engine::GameObject> object;
    ReadinessProbe isInitialized;
  };

  // Editor-set objects. The storage, user, robot and synchronisation managers' objects are inactive when
  // the screen opens and are activated in turn.
  ManagerSlot appManager;
  ManagerSlot storageManager;
  ManagerSlot userManager;
  ManagerSlot robotManager;
  ManagerSlot synchroManager;
  engine::WeakRef<engine::GameObject> sceneLoadManagerObject;
  engine::WeakRef<engine::GameObject> assetsManagerObject;
  engine::WeakRef<engine::GameObject> serverManagerObject;
  // The other managers that must survive scene changes (language, sounds).
  std::vector<engine::WeakRef<engine::GameObject>> otherManagerObjects;

  engine::WeakRef<engine::GameObject> downloadProgress;
  engine::WeakRef<engine::Image> imgLoadProgress;
  engine::WeakRef<engine::Text> txtStatus;

  // The synchronisation manager's status (its SynchroStatus value) and its Synchronize call.
  std::function<int()> synchroStatus;
  std::function<void()> synchronize;
  // The platform's asset catalogue for the preload download; none skips the download.
  std::shared_ptr<IPreloadCatalogue> preloadCatalogue;
  // The asset manager's readiness (it owns the catalogue): the preload step waits for it, re-testing once
  // per frame. None: no wait.
  ReadinessProbe assetsManagerReady;

  // True for the synchronisation statuses AVAILABLE (1) and SYNCHING (2).
  static bool IsSynchroNeeded(int status);

  void OnStartDownloadFromServer();
  void OnFinnishedDownloadFromServer();

  // The status line's current text (as shown on txtStatus).
  const std::string& statusText() const { return statusText_; }
  // The progress bar's fill fraction (as shown by imgLoadProgress).
  float fill() const { return fill_; }

  std::string KindName() const override { return "Start_SC"; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  engine::Task StartupSequence();
  engine::Task WaitForManager(const ManagerSlot& slot, const char* loadedLine);
  engine::Task PreloadDownload();
  engine::Task GoToHome();
  void SetStatus(Tavol_Language::LocalizedTextsDefinitions id);
  void ShowStatus();
  void SetFill(float fraction);

  std::optional<Tavol_Language::LocalizedTextsDefinitions> statusId_;
  std::string statusText_;
  engine::EventConnection translationsConnection_;
  float fill_ = 0.0f;
};

}  // namespace Tavol_Utils
