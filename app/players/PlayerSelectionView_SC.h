#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/BodyToHead_SO.h"
#include "app/core/ScreenServices.h"
#include "app/players/BtnPlayerController.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "engine/core/World.h"

namespace engine {
class AssetCatalogue;
class Text;
}  // namespace engine
namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_PlayerSelection {

// The player selection screen's view: one button per player of the device, the selected one marked. In
// selection mode a tap on another player selects it; in delete mode a tap on any player asks whether to
// reset it. It raises the choices as events; PlayerSelection_SC does the storage work.
class PlayerSelectionView_SC : public engine::Behaviour {
 public:
  enum class TMode { SELECTION = 0, DELETE = 1 };

  static constexpr const char* kSceneName = "PlayerSelection";
  static constexpr const char* kTranslationsKey = "translations/player_selection";
  static constexpr const char* kBodyToHeadKey = "body_to_head";
  static constexpr float kDelayBeforeSelectionEvent = 0.3f;
  static constexpr float kDelayBeforeLeaving = 0.3f;
  static constexpr double kWaitAfterLoadingPlayers = 1.0;
  static constexpr double kWaitBeforeReloadingPlayer = 1.0;

  // Set in the scene.
  engine::Prefab btnPlayerToInstantiate;
  engine::WeakRef<engine::GameObject> trPlayerButtonsContainer;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::WeakRef<Tavol_UI::MessagesController> messagesController;
  Tavol_Utils::TranslationsHandle translations;
  engine::WeakRef<engine::Text> txtBtnEliminar;
  // Optional: the screen's title ("Jugadores").
  engine::WeakRef<engine::Text> txtTitle;
  engine::Event<int> eventOnPlayerSelected;
  engine::Event<int> eventOnPlayerDeleted;
  engine::Event<int> eventOnExitScene;
  // The heads for the bodies; loaded from the catalogue when the screen starts unless set.
  std::shared_ptr<const BodyToHead_SO> bodyToHead;
  // Where the screen's content comes from (non-owning); the application's catalogue when not set.
  engine::AssetCatalogue* catalogue = nullptr;

  // Held.
  std::vector<engine::WeakRef<BtnPlayerController>> listPlayerButtonsControllers;
  engine::WeakRef<BtnPlayerController> currentBtnPlayerControllerSelected;
  TMode operationMode = TMode::SELECTION;
  bool blockedButtons = false;
  int idUserToDelete = 0;

  engine::Task LoadAllPlayerAvatars();
  engine::Task LoadPlayerAvatar(Tavol_Storage::RecordUser recordUser);
  void SelectCurrentPlayer();
  void OnBtnPlayerClicked(BtnPlayerController& button);
  void OnDeleteConfirmationButtonOkClicked();
  void OnDeleteConfirmationButtonCancelClicked();
  void ClickDelete();
  void SwitchMode();
  void ClickBack();
  void ExitScene();
  // Redraws one player's button (after a reset); started as a task of this view.
  void ReloadPlayerAvatar(int idUser);
  void ShowSpinner();
  void HideSpinner();
  // The buttons have been built and the selected one marked.
  bool ready() const { return ready_; }
  // A reload started by ReloadPlayerAvatar is still running.
  bool reloading() const { return reloading_; }

  std::string KindName() const override { return "PlayerSelectionView_SC"; }

 protected:
  void Start() override;

 private:
  engine::Task StartScreen();
  engine::Task SelectAfterDelay(int idUser);
  engine::Task ReloadPlayerAvatarTask(int idUser);
  void SetDeleteMode();
  void SetSelectionMode();
  engine::AssetCatalogue* Catalogue() const;
  std::vector<BtnPlayerController*> Buttons() const;

  bool ready_ = false;
  bool reloading_ = false;
};

}  // namespace Tavol_PlayerSelection
