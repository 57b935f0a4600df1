#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_PlayerSelection {

class PlayerSelectionView_SC;

// The player selection screen's controller: stores the choices its view raises. Selecting another player
// makes it the selected player of the whole application; with an account connected and the server online
// the player's newer server data is brought in first. Deleting resets a player to its starting state.
class PlayerSelection_SC : public engine::Behaviour {
 public:
  static constexpr float kDelayBeforeLeaving = 0.3f;

  // Set in the scene.
  engine::WeakRef<PlayerSelectionView_SC> viewController;

  // Held.
  int userIdSelectedWhenEnteringScene = 0;

  void OnSelectPlayer(int idUser);
  void OnDeletePlayer(int idUser);
  void OnExitScene(int idUser);
  void OnStartDownloadFromServer();
  void OnCompletedDownloadFromServer();
  void ExitScene();
  // The synchronisation's two events reach this screen (only while it is open).
  bool listeningToSynchro() const { return startConnection_.Connected(); }

  std::string KindName() const override { return "PlayerSelection_SC"; }

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  bool leaving_ = false;
  // A player change started the synchronisation's download; only its events lead on (a synchronisation
  // started elsewhere while the screen is open changes nothing here).
  bool waitingForSynchro_ = false;
  engine::EventConnection startConnection_;
  engine::EventConnection completedConnection_;
};

}  // namespace Tavol_PlayerSelection
