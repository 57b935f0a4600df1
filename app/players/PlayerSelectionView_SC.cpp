/*
 * Shows a button per stored player and turns a tap into either choosing that player or asking to
 * delete it, depending on operationMode. StartScreen loads the texts and the head definition,
 * builds the buttons one after another and then marks the current player. Storage is only read
 * here; choosing, deleting and leaving are announced through events for listeners to act on. The
 * buttons are held by weak reference, and blockedButtons stops further input once a player is
 * chosen or the back button is pressed.
 */
#include "app/players/PlayerSelectionView_SC.h"

#include <exception>

#include "app/content/ContentDefinitions.h"
#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/widgets/Text.h"

namespace Tavol_PlayerSelection {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Storage::StorageManager;
using Tavol_UI::SpinnerController;

namespace {

// Missing storage and a failed read both come back as no value, so the caller treats them like
// having no current player.
std::optional<Tavol_Storage::RecordUser> CurrentUser() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) return std::nullopt;
  try {
    return storage->GetCurrentUserInfo();
  } catch (const std::exception& error) {
    engine::Log::Error(
        std::string("[PlayerSelectionView_SC] ERROR: No se ha podido leer el jugador actual: ") +
        error.what());
    return std::nullopt;
  }
}

}  // namespace

engine::AssetCatalogue* PlayerSelectionView_SC::Catalogue() const {
  return catalogue != nullptr ? catalogue : Tavol_User::UserManager::CurrentCatalogue();
}

// Destroyed buttons are filtered out here. The raw pointers should not be kept across a co_await,
// because a button can be destroyed while the coroutine is suspended.
std::vector<BtnPlayerController*> PlayerSelectionView_SC::Buttons() const {
  std::vector<BtnPlayerController*> buttons;
  for (const auto& ref : listPlayerButtonsControllers) {
    if (BtnPlayerController* button = ref.get()) buttons.push_back(button);
  }
  return buttons;
}

void PlayerSelectionView_SC::Start() { StartTask(StartScreen()); }

// The order matters: the labels need the translations, and bodyToHead has to be settled before the
// buttons are built because LoadPlayerAvatar hands it to them.
engine::Task PlayerSelectionView_SC::StartScreen() {
  ShowSpinner();
  engine::AssetCatalogue* source = Catalogue();
  if (!translations && source != nullptr) {
    // Weak, so texts that arrive after the view is gone are discarded.
    engine::WeakRef<PlayerSelectionView_SC> self(this);
    // Named before awaiting: the compiler must not own temporaries across the suspension.
    std::function<void(Tavol_Utils::TranslationsHandle)> take = [self](Tavol_Utils::TranslationsHandle set) {
      if (PlayerSelectionView_SC* view = self.get()) view->translations = std::move(set);
    };
    engine::Task load = Tavol_Utils::LoadScreenTranslations(source, kTranslationsKey, std::move(take));
    co_await load;
  }
  if (engine::Text* label = txtBtnEliminar.get()) {
    label->SetText(Tavol_UI::ToUpperSpanish(
        Tavol_Utils::TranslatedText(translations, LocalizedTextsDefinitions::VARIOS_ELIMINAR)));
  }
  if (engine::Text* title = txtTitle.get()) {
    title->SetText(Tavol_Utils::TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_JUGADORES));
  }
  if (!bodyToHead && source != nullptr) {
    engine::AsyncOperationHandle load = source->LoadAssetAsync(kBodyToHeadKey);
    co_await engine::WaitFor(load);
    bodyToHead = Tavol_Content::DefinitionOf<BodyToHead_SO>(load);
    // A missing definition is logged and the players are still listed, with a null definition on
    // their buttons.
    if (!bodyToHead) {
      engine::Log::Error(
          std::string("[PlayerSelectionView_SC] ERROR: No se han podido cargar las cabezas: ") +
          kBodyToHeadKey);
    }
    // The definition stays with this screen through the shared pointer; the load is not needed.
    engine::AssetCatalogue::Release(load);
  }
  engine::Task players = LoadAllPlayerAvatars();
  co_await players;
  // Has to follow the loading, since it walks the finished buttons to find the current player.
  SelectCurrentPlayer();
  ready_ = true;
}

// A failed read leaves the list empty, and the closing wait and HideSpinner still run, so the
// spinner does not stay up.
engine::Task PlayerSelectionView_SC::LoadAllPlayerAvatars() {
  ShowSpinner();
  std::vector<Tavol_Storage::RecordUser> players;
  if (StorageManager* storage = StorageManager::Instance()) {
    try {
      players = storage->GetAllUsersInfo();
    } catch (const std::exception& error) {
      engine::Log::Error(
          std::string("[PlayerSelectionView_SC] ERROR: No se han podido leer los jugadores: ") +
          error.what());
    }
  }
  for (const Tavol_Storage::RecordUser& player : players) {
    // Awaited one by one, so the buttons are added in the order storage returned the players.
    engine::Task button = LoadPlayerAvatar(player);
    co_await button;
  }
  co_await engine::WaitForSeconds(kWaitAfterLoadingPlayers);
  HideSpinner();
}

// The record is taken by value because the coroutine outlives the call expression and needs its
// own copy across the wait. An empty template ends it without a button.
engine::Task PlayerSelectionView_SC::LoadPlayerAvatar(Tavol_Storage::RecordUser recordUser) {
  if (!btnPlayerToInstantiate) co_return;
  engine::GameObject& clone = world().Instantiate(btnPlayerToInstantiate, trPlayerButtonsContainer.get());
  clone.rect().localScale = {1, 1, 1};
  clone.rect().rotation = 0;
  clone.SetName("BtnPlayer" + std::to_string(recordUser.id));
  clone.SetActive(true);
  BtnPlayerController* button = clone.GetComponent<BtnPlayerController>();
  if (button == nullptr) co_return;
  button->catalogue = catalogue;
  button->bodyToHeadTranslation = bodyToHead;
  // The listener is stored on the button, so it holds the view weakly and does nothing once the
  // view is gone.
  engine::WeakRef<PlayerSelectionView_SC> self(this);
  button->eventOnClick.AddListener([self](BtnPlayerController& clicked) {
    if (PlayerSelectionView_SC* view = self.get()) view->OnBtnPlayerClicked(clicked);
  });
  // Called after the catalogue, the head definition and the click listener are set, so they are in
  // place when the button starts on its player.
  button->SetWithUserInfo(recordUser);
  listPlayerButtonsControllers.emplace_back(button);
  const engine::WeakRef<BtnPlayerController> ref(button);
  // A destroyed button counts as loaded; otherwise this wait would never end and the remaining
  // players would not be built.
  std::function<bool()> loaded = [ref] { return ref.get() == nullptr || ref->IsLoaded(); };
  co_await engine::WaitUntil(loaded);
}

// Without a current player the buttons are left untouched. With ids 3, 5 and 8 and current id 5,
// the second button is selected and the other two are unselected.
void PlayerSelectionView_SC::SelectCurrentPlayer() {
  const std::optional<Tavol_Storage::RecordUser> current = CurrentUser();
  if (!current) return;
  for (BtnPlayerController* button : Buttons()) {
    if (button->GetUserIdForPlayerAtThisButton() == current->id) {
      button->SetAsSelected();
      currentBtnPlayerControllerSelected = button;
    } else {
      button->SetAsUnSelected();
    }
  }
}

void PlayerSelectionView_SC::OnBtnPlayerClicked(BtnPlayerController& button) {
  if (blockedButtons) return;
  if (operationMode == TMode::SELECTION) {
    BtnPlayerController* current = currentBtnPlayerControllerSelected.get();
    // Tapping the player already selected does nothing and leaves the input open.
    if (current == &button) return;
    // Set before the delay starts, so further player taps and the delete and back buttons are
    // ignored while it runs.
    blockedButtons = true;
    if (current != nullptr) current->SetAsUnSelected();
    button.SetAsSelected();
    currentBtnPlayerControllerSelected = &button;
    // The id is read now and passed by value, so the delayed event does not depend on the button
    // still existing.
    StartTask(SelectAfterDelay(button.GetUserIdForPlayerAtThisButton()));
    return;
  }
  // Remembered because the answer arrives later through the confirmation handlers: tapping player
  // 7 stores 7, and accepting then raises the delete event with 7.
  idUserToDelete = button.GetUserIdForPlayerAtThisButton();
  if (Tavol_UI::MessagesController* messages = messagesController.get()) {
    messages->ShowWithMessageAndButtons(
        Tavol_Utils::TranslatedText(
            translations, LocalizedTextsDefinitions::SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_TITLE),
        Tavol_Utils::TranslatedText(
            translations, LocalizedTextsDefinitions::SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_DESCRIPTION),
        {Tavol_UI::ToUpperSpanish(
             Tavol_Utils::TranslatedText(translations, LocalizedTextsDefinitions::VARIOS_ACEPTAR)),
         Tavol_UI::ToUpperSpanish(
             Tavol_Utils::TranslatedText(translations, LocalizedTextsDefinitions::VARIOS_CANCELAR))},
        false);
  }
}

// The new selection mark is already set when this wait begins; listeners hear of the choice only
// after it.
engine::Task PlayerSelectionView_SC::SelectAfterDelay(int idUser) {
  co_await engine::WaitForSeconds(kDelayBeforeSelectionEvent);
  eventOnPlayerSelected.Invoke(idUser);
}

// The dialog is opened from delete mode, so the switch returns to selection mode and hides the
// delete icons before the listeners run.
void PlayerSelectionView_SC::OnDeleteConfirmationButtonOkClicked() {
  SwitchMode();
  eventOnPlayerDeleted.Invoke(idUserToDelete);
}

// Cancelling changes nothing: the view stays in delete mode and another player can be tapped,
// which overwrites idUserToDelete.
void PlayerSelectionView_SC::OnDeleteConfirmationButtonCancelClicked() {}

void PlayerSelectionView_SC::ClickDelete() {
  if (blockedButtons) return;
  SwitchMode();
}

void PlayerSelectionView_SC::SwitchMode() {
  if (operationMode == TMode::SELECTION) {
    SetDeleteMode();
  } else {
    SetSelectionMode();
  }
}

void PlayerSelectionView_SC::SetDeleteMode() {
  operationMode = TMode::DELETE;
  for (BtnPlayerController* button : Buttons()) button->ShowDeleteIcon();
}

void PlayerSelectionView_SC::SetSelectionMode() {
  operationMode = TMode::SELECTION;
  for (BtnPlayerController* button : Buttons()) button->HideDeleteIcon();
}

// Blocked first, so repeated taps raise the exit event and request the scene once.
void PlayerSelectionView_SC::ClickBack() {
  if (blockedButtons) return;
  blockedButtons = true;
  ExitScene();
}

void PlayerSelectionView_SC::ExitScene() {
  const BtnPlayerController* selected = currentBtnPlayerControllerSelected.get();
  // The id 0 tells listeners that no button is selected, which includes a selected button that has
  // since been destroyed. The event precedes the scene change request.
  eventOnExitScene.Invoke(selected != nullptr ? selected->GetUserIdForPlayerAtThisButton() : 0);
  Tavol_Utils::GoToScene(world(), "Costume", kDelayBeforeLeaving, "", false);
}

// Returns at once; the reload goes on as a task.
void PlayerSelectionView_SC::ReloadPlayerAvatar(int idUser) { StartTask(ReloadPlayerAvatarTask(idUser)); }

engine::Task PlayerSelectionView_SC::ReloadPlayerAvatarTask(int idUser) {
  reloading_ = true;
  if (SpinnerController* spinner = spinnerController.get()) {
    spinner->Show(SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT);
  }
  // The record is read and the button looked up after this wait, so the reload works from what
  // storage and the list hold by then.
  co_await engine::WaitForSeconds(kWaitBeforeReloadingPlayer);
  std::optional<Tavol_Storage::RecordUser> record;
  if (StorageManager* storage = StorageManager::Instance()) {
    try {
      record = storage->GetUserInfo(idUser);
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[PlayerSelectionView_SC] ERROR: No se ha podido leer el jugador: ") +
                         error.what());
    }
  }
  BtnPlayerController* target = nullptr;
  for (BtnPlayerController* button : Buttons()) {
    if (button->GetUserIdForPlayerAtThisButton() == idUser) {
      target = button;
      break;
    }
  }
  // If either the button or the record is missing, nothing is redrawn, but the lines below still
  // hide the spinner and clear reloading_.
  if (target != nullptr && record) {
    target->SetWithUserInfo(*record);
    const engine::WeakRef<BtnPlayerController> ref(target);
    // As when first building the buttons, one destroyed during the wait ends it, so the spinner
    // cannot hang on it.
    std::function<bool()> loaded = [ref] { return ref.get() == nullptr || ref->IsLoaded(); };
    co_await engine::WaitUntil(loaded);
  }
  HideSpinner();
  reloading_ = false;
}

void PlayerSelectionView_SC::ShowSpinner() {
  if (SpinnerController* spinner = spinnerController.get())
    spinner->Show(SpinnerController::SpinnerMode::WHITE_OPAQUE);
}

void PlayerSelectionView_SC::HideSpinner() {
  if (SpinnerController* spinner = spinnerController.get()) spinner->Hide();
}

}  // namespace Tavol_PlayerSelection
