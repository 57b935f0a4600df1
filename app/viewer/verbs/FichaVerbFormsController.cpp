/*
 * Runs one verb card from loading to its end. LoadFicha fills the view and the layout and connects
 * the check button; a click there goes to CheckSolution, which compares the chosen word of each
 * unsolved option with the right id in the card data. The outcome leads to Success after a delay,
 * or to Fail, whose callback unblocks the check button for another try. Marks and success arrive
 * in delayed tasks, so ClearFicha stops the tasks before it empties the layout.
 */
#include "app/viewer/verbs/FichaVerbFormsController.h"

#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"

namespace Tavol_Visores {

using Tavol_Content::FichaStatus;

FichaVerbFormsUIController* FichaVerbFormsController::Layout() const {
  FichaViewController* view = View();
  return view != nullptr ? view->verbFormsUIController.get() : nullptr;
}

void FichaVerbFormsController::LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> info) {
  fichaInfo = info;
  // The cast gives null when the card is of another kind; the method then returns before it
  // touches the view.
  fichaVerbFormsInfo = std::dynamic_pointer_cast<const Tavol_Content::FichaVerbForms_SO>(info);
  status = FichaStatus::Loading;
  FichaViewController* view = View();
  if (view == nullptr || fichaVerbFormsInfo == nullptr) return;
  view->ShowItemsForFichaType(info->tipo);
  if (kShowFichaIds) view->ShowFichaIdForDebug(info->id);
  view->SetEnunciado(info->enunciado);
  view->SetPlanteamiento(info->textoPlanteamiento);
  view->HideKeypad();
  if (FichaVerbFormsUIController* layout = Layout()) layout->Init(fichaVerbFormsInfo->listaOpciones);
  LoadPrimaryNarration();
  LoadSecondaryNarration();
  view->UnblockCheckButton();
  connections_.push_back(view->eventOnBtnCheckClicked.Connect([this] { OnBtnCheckClicked(); }));
  StartCheckForAsyncItemsLoaded();
}

void FichaVerbFormsController::OnBtnCheckClicked() {
  if (FichaViewController* view = View()) {
    view->BlockCheckButton();
    view->BlockKeypad();
    view->HideCheckButtonWithDelay(0.3f);
  }
  if (CheckSolution()) {
    StartTask(ShowSuccessAfterDelay(kTimeBeforeSuccess));
  } else {
    StartTask(Fail());
  }
}

bool FichaVerbFormsController::CheckSolution() {
  FichaVerbFormsUIController* layout = Layout();
  if (layout == nullptr) return false;
  bool allRight = true;
  for (VerbOptionController* option : layout->GetVerbOptionControllers()) {
    if (option->IsOptionSolved()) continue;
    // The option's id is its position in listaOpciones, handed out by the layout's Init, so it
    // serves directly as the index.
    const int right =
        fichaVerbFormsInfo->listaOpciones[static_cast<std::size_t>(option->GetIdOption())].idBotonCorrecto;
    VerbButtonController* selected = option->GetButtonSelected();
    if (selected != nullptr && selected->GetButtonId() == right) {
      // Locked at once, not after the delay, so the right choice cannot change in the 0.3 seconds
      // before it is marked.
      option->BlockButtons();
      StartTask(SetButtonSelectedAfterDelay(option, true, kTimeShowOptionResult));
    } else {
      StartTask(SetButtonSelectedAfterDelay(option, false, kTimeShowOptionResult));
      allRight = false;
    }
  }
  return allRight;
}

engine::Task FichaVerbFormsController::SetButtonSelectedAfterDelay(
    engine::WeakRef<VerbOptionController> option, bool success, float delay) {
  co_await engine::WaitForSeconds(delay);
  // The option may be destroyed during the wait; the weak reference then tests false and nothing
  // is marked.
  if (!option) co_return;
  if (success) {
    option->SetButtonSelectedAsSuccess();
  } else {
    option->SetButtonSelectedAsFailed();
  }
}

// Started with 0.5 seconds against 0.3 for the marks, so the right words change their look before
// the success indicator appears.
engine::Task FichaVerbFormsController::ShowSuccessAfterDelay(float delay) {
  co_await engine::WaitForSeconds(delay);
  Success();
}

void FichaVerbFormsController::Success() {
  status = FichaStatus::Completed;
  if (FichaVerbFormsUIController* layout = Layout()) {
    for (VerbOptionController* option : layout->GetVerbOptionControllers()) option->BlockButtons();
    layout->ShowAsSuccess();
  }
  ReportSuccess();
}

engine::Task FichaVerbFormsController::Fail() {
  std::function<void()> showFailed = [this] {
    if (FichaViewController* view = View()) view->UnblockCheckButton();
    if (FichaVerbFormsUIController* layout = Layout()) layout->ShowAsFailed();
  };
  engine::Task report = ReportFailure(showFailed);
  co_await report;
}

void FichaVerbFormsController::ClearFicha() {
  // Nothing of the card that leaves runs on into the next one (narrations, pending checks).
  StopAllTasks();
  connections_.clear();
  if (FichaVerbFormsUIController* layout = Layout()) layout->Clear();
  fails = 0;
  ReleaseAssets();
}

}  // namespace Tavol_Visores
