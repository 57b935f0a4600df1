/*
 * Runs a card on which the player picks one of several buttons and confirms the choice with a
 * check button. LoadFicha fills the shared view, requests the image and narrations and connects
 * the view's events; the answer buttons are created when the image callback runs. A choice brings
 * up the check button, and pressing it compares the selected id with the correct one and reports
 * success or failure. ClearFicha must run before the next LoadFicha, because buttons and
 * connections are added to lists that only it empties.
 */
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"

#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/buttons/SelectionWithButtonsUIController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

using Tavol_Content::FichaStatus;
using Tavol_Content::TFicha;

void FichaSelectionWithButtonsController::LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> info) {
  fichaInfo = info;
  // Gives null for a card of another type. The load then stops before touching the view, with the
  // status left at Loading and no events connected.
  fichaSelectionWithButtonsInfo =
      std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithButtons_SO>(info);
  status = FichaStatus::Loading;
  FichaViewController* view = View();
  if (view == nullptr || fichaSelectionWithButtonsInfo == nullptr) return;
  if (kShowFichaIds) view->ShowFichaIdForDebug(info->id);
  view->ShowItemsForFichaType(TFicha::SELECCION_CON_BOTONES);
  view->SetEnunciado(info->enunciado);
  view->SetPlanteamiento(info->textoPlanteamiento);
  view->HideKeypad();
  // The view is looked up again inside the callback, since it may have gone by the time the image
  // arrives.
  LoadMainImage([this](SpriteRef sprite) {
    FichaViewController* v = View();
    if (v == nullptr || v->selectionWithButtonsViewController.get() == nullptr) return;
    for (engine::GameObject* object :
         v->selectionWithButtonsViewController->Init(sprite, fichaSelectionWithButtonsInfo->listButtons)) {
      // An object without the expected component adds an empty reference, which Buttons() filters
      // out.
      listSelectionButtonControllers.emplace_back(object->GetComponent<SelectionButtonItemController>());
    }
  });
  LoadPrimaryNarration();
  LoadSecondaryNarration();
  // A connection left over from an earlier card would make one press of the check button evaluate
  // the answer twice.
  connections_.push_back(view->eventOnSelectionItemWithButtonClicked.Connect(
      [this](const std::string& id) { OnSelectionButtonClicked(id); }));
  connections_.push_back(view->eventOnBtnCheckClicked.Connect([this] { OnBtnCheckClicked(); }));
  // Comes after the image and narration requests, so the check begins with them already made.
  StartCheckForAsyncItemsLoaded();
}

// Reads the card data without a null test, so call it only after the cast in LoadFicha has
// succeeded.
void FichaSelectionWithButtonsController::LoadMainImage(std::function<void(SpriteRef)> callback) {
  LoadSpriteCounted(fichaSelectionWithButtonsInfo->imagen, std::move(callback),
                    "[FichaTestController] ERROR: No se ha podido cargar la imagen central");
}

// Returns plain pointers for immediate use; do not keep them, as the buttons belong to the view
// and can disappear.
std::vector<SelectionButtonItemController*> FichaSelectionWithButtonsController::Buttons() const {
  std::vector<SelectionButtonItemController*> buttons;
  for (const auto& ref : listSelectionButtonControllers) {
    if (ref) buttons.push_back(ref.get());
  }
  return buttons;
}

// The id is not needed: the selection is read from the buttons when the answer is checked.
// Unblocking here also makes the check button usable again after a wrong answer.
void FichaSelectionWithButtonsController::OnSelectionButtonClicked(const std::string&) {
  if (FichaViewController* view = View()) {
    view->UnblockCheckButton();
    view->ShowCheckButtonWithDelay(0.3f);
  }
}

void FichaSelectionWithButtonsController::OnBtnCheckClicked() {
  if (FichaViewController* view = View()) {
    // Blocked at once because hiding takes 0.3 to begin, and a second tap in that time would check
    // the same answer again.
    view->BlockCheckButton();
    view->HideCheckButtonWithDelay(0.3f);
  }
  CheckSolution();
}

// The first selected button in list order wins.
std::string FichaSelectionWithButtonsController::GetIdItemSelected() const {
  for (SelectionButtonItemController* button : Buttons()) {
    if (button->IsSelected()) return button->GetId();
  }
  engine::Log::Error(
      "[FichaSelectionWithButtonsController] ERROR: No se ha encontrado el item seleccionado.");
  return "";
}

void FichaSelectionWithButtonsController::CheckSolution() {
  if (fichaSelectionWithButtonsInfo == nullptr) return;
  if (GetIdItemSelected() == fichaSelectionWithButtonsInfo->idItemCorrecto) {
    Success();
  } else {
    StartTask(Fail());
  }
}

void FichaSelectionWithButtonsController::Success() {
  // A solved card stays quiet until the next one: no new choice can bring the check button back.
  for (SelectionButtonItemController* button : Buttons()) button->Block();
  // Set before ReportSuccess, so code reacting to the report already sees the card as completed.
  status = FichaStatus::Completed;
  if (FichaViewController* view = View()) {
    if (auto* ui = view->selectionWithButtonsViewController.get()) ui->ShowSuccess();
  }
  ReportSuccess();
}

// Leaves the buttons unblocked and the status unchanged, so this method does not itself prevent
// another try.
engine::Task FichaSelectionWithButtonsController::Fail() {
  // Handed to ReportFailure, which decides when the failure is shown. As a local of this coroutine
  // it stays alive until the awaited report has ended.
  std::function<void()> showFailed = [this] {
    if (FichaViewController* view = View()) {
      if (auto* ui = view->selectionWithButtonsViewController.get()) ui->ShowFailure();
    }
  };
  engine::Task report = ReportFailure(showFailed);
  co_await report;
}

void FichaSelectionWithButtonsController::ClearFicha() {
  // Nothing of the card that leaves runs on into the next one (narrations, pending checks).
  StopAllTasks();
  // The next card counts its mistakes from zero.
  fails = 0;
  if (FichaViewController* view = View()) {
    if (auto* ui = view->selectionWithButtonsViewController.get()) ui->Clear();
  }
  listSelectionButtonControllers.clear();
  connections_.clear();
  // Comes last, after the view has been told to clear the buttons and image it was given.
  ReleaseAssets();
}

}  // namespace Tavol_Visores
