/*
 * Stores the choices raised by the player selection view and decides when to leave for the costume
 * screen. A selection changes the stored current player, then leaves at once, or, with a
 * connection and the server online, starts a download first. The download's start event shows the
 * spinner and its completed event leaves. Two flags keep this in order: one ties the download's
 * events to a selection made here, the other lets the scene change be requested once.
 */
#include "app/players/PlayerSelection_SC.h"

#include <exception>

#include "app/core/AppManager.h"
#include "app/core/ScreenServices.h"
#include "app/players/PlayerSelectionView_SC.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"

namespace Tavol_PlayerSelection {

using Tavol_Server::SynchroManager;
using Tavol_Storage::StorageManager;

void PlayerSelection_SC::OnEnable() {
  // The synchronisation manager outlives the screen: its events reach the screen only while it is open.
  if (SynchroManager* synchro = SynchroManager::Instance()) {
    // The callbacks hold a weak reference, so an event that arrives after the screen is destroyed
    // finds null and does nothing.
    engine::WeakRef<PlayerSelection_SC> self(this);
    startConnection_ = synchro->eventOnStartDownloadFromServer.Connect([self] {
      if (PlayerSelection_SC* screen = self.get()) screen->OnStartDownloadFromServer();
    });
    completedConnection_ = synchro->eventOnCompletedDownloadFromServer.Connect([self] {
      if (PlayerSelection_SC* screen = self.get()) screen->OnCompletedDownloadFromServer();
    });
  }
}

void PlayerSelection_SC::OnDisable() {
  startConnection_.Disconnect();
  completedConnection_.Disconnect();
}

void PlayerSelection_SC::Start() {
  if (StorageManager* storage = StorageManager::Instance()) {
    try {
      // The id stays 0 when there is no current player or reading it throws.
      if (const auto current = storage->GetCurrentUserInfo()) userIdSelectedWhenEnteringScene = current->id;
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[PlayerSelection_SC] ERROR: No se ha podido leer el jugador actual: ") +
                         error.what());
    }
  }
}

void PlayerSelection_SC::OnSelectPlayer(int idUser) {
  if (idUser == userIdSelectedWhenEnteringScene) return;
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return;
  try {
    storage->ChangeCurrentUser(idUser);
  } catch (const std::exception& error) {
    engine::Log::Error(std::string("[PlayerSelection_SC] ERROR: No se ha podido cambiar de jugador: ") +
                       error.what());
    // A failed change still leads on to the costume screen, without a download.
    ExitScene();
    return;
  }
  const Tavol_Utils::AppManager* app = Tavol_Utils::AppManager::Instance();
  const bool connected =
      app != nullptr && app->ConnectionType != Tavol_Utils::AppConnectionType::NO_CONNECTION;
  const Tavol_Server::ServerManager* server = Tavol_Server::ServerManager::Instance();
  SynchroManager* synchro = SynchroManager::Instance();
  if (connected && server != nullptr && server->IsOnline() && synchro != nullptr) {
    // The download's two events lead on (the spinner, then the costume screen).
    waitingForSynchro_ = true;
    // The flag is already set here, so an event raised as soon as the task starts is accepted.
    synchro->StartTask(synchro->CheckDataNotDownloadedFromServerForCurrentUser());
  } else {
    ExitScene();
  }
}

void PlayerSelection_SC::OnDeletePlayer(int idUser) {
  if (StorageManager* storage = StorageManager::Instance()) {
    try {
      storage->ResetUserDataToDefaults(idUser);
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[PlayerSelection_SC] ERROR: No se ha podido reiniciar el jugador: ") +
                         error.what());
    }
  }
  // The button is redrawn even when the reset failed, from whatever is stored then.
  if (PlayerSelectionView_SC* view = viewController.get()) view->ReloadPlayerAvatar(idUser);
}

void PlayerSelection_SC::OnExitScene(int /*idUser*/) {}

void PlayerSelection_SC::OnStartDownloadFromServer() {
  if (!waitingForSynchro_) return;
  if (PlayerSelectionView_SC* view = viewController.get()) view->ShowSpinner();
}

void PlayerSelection_SC::OnCompletedDownloadFromServer() {
  if (waitingForSynchro_) ExitScene();
}

void PlayerSelection_SC::ExitScene() {
  // Later requests are ignored, so the change of scene is started once.
  if (leaving_) return;
  leaving_ = true;
  Tavol_Utils::GoToScene(world(), "Costume", kDelayBeforeLeaving, "", false);
}

}  // namespace Tavol_PlayerSelection
