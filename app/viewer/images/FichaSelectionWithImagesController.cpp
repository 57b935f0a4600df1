/*
 * Runs a picture card from loading to solution: it fills the view, has one item built per picture,
 * waits for the assets, plays the narrations in order and judges the selected picture. Clicks
 * arrive through view events; choosing a picture reveals the check button, and pressing it
 * compares the selected id with the right one. Sequences run as tasks that poll statuses, so the
 * card status is what stops a solved card from reading on. ClearFicha undoes the loading before
 * another card is shown.
 */
#include "app/viewer/images/FichaSelectionWithImagesController.h"

#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/images/SelectionWithImagesUIController.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

using Tavol_Content::FichaStatus;
using Tavol_Content::TFicha;

void FichaSelectionWithImagesController::LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> info) {
  fichaInfo = info;
  fichaSelectionWithImagesInfo =
      std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithImages_SO>(info);
  // Set before the early return, so a card without a view or of the wrong kind stays in Loading.
  status = FichaStatus::Loading;
  FichaViewController* view = View();
  if (view == nullptr || fichaSelectionWithImagesInfo == nullptr) return;
  if (kShowFichaIds) view->ShowFichaIdForDebug(info->id);
  view->ShowItemsForFichaType(TFicha::SELECCION_CON_IMAGENES);
  view->SetEnunciado(info->enunciado);
  view->SetPlanteamiento(info->textoPlanteamiento);
  view->HideKeypad();
  // The items have to exist before the loading check starts, since that check walks the list
  // filled here.
  SetSelectionItems(fichaSelectionWithImagesInfo->listSeleccionItems);
  LoadPrimaryNarration();
  LoadSecondaryNarration();
  connections_.push_back(view->eventOnSelectionItemWithImageClicked.Connect(
      [this](const std::string& id) { OnSelectionItemWithImageClicked(id); }));
  connections_.push_back(view->eventOnBtnCheckClicked.Connect([this] { OnBtnCheckClicked(); }));
  StartCheckForAsyncItemsLoaded();
}

void FichaSelectionWithImagesController::SetSelectionItems(
    const std::vector<Tavol_Content::SelectionImageItemInfo>& items) {
  FichaViewController* view = View();
  if (view == nullptr || view->selectionWithImagesUIController.get() == nullptr) return;
  for (engine::GameObject* object : view->selectionWithImagesUIController->Init(items)) {
    // The references are weak because the picture UI destroys the objects in its Clear; Items()
    // filters out those that are gone.
    listSelectionItemsControllers.emplace_back(object->GetComponent<SelectionImageItemController>());
  }
}

std::vector<SelectionImageItemController*> FichaSelectionWithImagesController::Items() const {
  std::vector<SelectionImageItemController*> items;
  for (const auto& ref : listSelectionItemsControllers) {
    if (ref) items.push_back(ref.get());
  }
  return items;
}

// Loaded requires the card's own assets first and then every item's. With nothing to load, 0 >= 0
// ends the first wait. Items are awaited one after another, but their loads already run side by
// side, so the total is set by the slowest. An item that has been destroyed counts as loaded.
engine::Task FichaSelectionWithImagesController::CheckForAsyncItemsLoaded() {
  co_await engine::WaitUntil(
      [this] { return listAssetsLoaded.size() >= static_cast<std::size_t>(numItemsToLoad); });
  // Iterates over a copy, so changes to the member list while the task is suspended cannot
  // invalidate the loop.
  for (const auto& ref : std::vector(listSelectionItemsControllers)) {
    std::function<bool()> loaded = [ref] { return !ref || ref->IsLoaded(); };
    co_await engine::WaitUntil(loaded);
  }
  status = FichaStatus::Loaded;
}

void FichaSelectionWithImagesController::StartItemsReading() {
  if (FichaViewController* view = View()) {
    auto* ui = view->selectionWithImagesUIController.get();
    // Item reading is skipped while the picture UI is hidden, for instance when its container is
    // inactive.
    if (ui != nullptr && ui->gameObject().activeInHierarchy()) ui->StartSelectionItemsNarrations();
  }
}

engine::Task FichaSelectionWithImagesController::PlayPrimaryNarrationThenSecondaryNarration(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (View() == nullptr) co_return;
  View()->PlayPrimaryNarration();
  // The view is fetched again after each wait because it may vanish in the meantime; an absent
  // view also ends the wait, so the task cannot hang on it.
  co_await engine::WaitUntil([this] { return View() == nullptr || View()->IsPrimaryNarrationPlayed(); });
  if (View() == nullptr) co_return;
  View()->PlaySecondaryNarration();
  co_await engine::WaitUntil([this] { return View() == nullptr || View()->IsSecondaryNarrationPlayed(); });
  // Solving the card forces the narrations to PLAYED and so releases this wait; the status test
  // keeps the items from being read out after that.
  if (status != FichaStatus::Completed) StartItemsReading();
}

engine::Task FichaSelectionWithImagesController::SecondaryThenItems() {
  if (View() == nullptr) co_return;
  View()->PlaySecondaryNarration();
  co_await engine::WaitUntil([this] { return View() == nullptr || View()->IsSecondaryNarrationPlayed(); });
  if (status != FichaStatus::Completed) StartItemsReading();
}

void FichaSelectionWithImagesController::PlaySecondaryNarration() {
  if (status == FichaStatus::Completed) return;
  StartNarrationTask(SecondaryThenItems());
}

void FichaSelectionWithImagesController::OnSelectionItemWithImageClicked(const std::string&) {
  if (FichaViewController* view = View()) {
    // OnBtnCheckClicked leaves the button blocked, so a new choice after a wrong answer has to
    // unblock it before it is shown.
    view->UnblockCheckButton();
    view->ShowCheckButtonWithDelay(0.3f);
  }
}

void FichaSelectionWithImagesController::OnBtnCheckClicked() {
  if (FichaViewController* view = View()) {
    // Blocking comes before the 0.3 delayed hide, so a second click in that interval is ignored.
    view->BlockCheckButton();
    view->HideCheckButtonWithDelay(0.3f);
  }
  CheckSolution();
}

// Returns the first selected item's id. The picture UI unselects the previous item on each click,
// so normally there is just one; with none, the error is logged and an empty string returned.
std::string FichaSelectionWithImagesController::GetIdItemSelected() const {
  for (SelectionImageItemController* item : Items()) {
    if (item->IsSelected()) return item->GetId();
  }
  engine::Log::Error("[FichaSelectionWithImagesController] ERROR: No se ha encontrado el item seleccionado.");
  return "";
}

void FichaSelectionWithImagesController::CheckSolution() {
  if (fichaSelectionWithImagesInfo == nullptr) return;
  const std::string id = GetIdItemSelected();
  if (id == fichaSelectionWithImagesInfo->idItemCorrecto) {
    Success(id);
  } else {
    StartTask(Fail(id));
  }
}

void FichaSelectionWithImagesController::Success(const std::string& idSelectionItem) {
  for (SelectionImageItemController* item : Items()) item->Block();
  // Must precede StopNarrations: the sequences it releases look at this status to decide whether
  // to start reading the items.
  status = FichaStatus::Completed;
  if (FichaViewController* view = View()) {
    view->StopNarrations();
    if (auto* ui = view->selectionWithImagesUIController.get()) ui->ShowItemAsSuccess(idSelectionItem);
  }
  ReportSuccess();
}

engine::Task FichaSelectionWithImagesController::Fail(const std::string& idSelectionItem) {
  // Captures the id by value because the parameter refers to a local of CheckSolution, which is
  // gone once that function returns.
  std::function<void()> showFailed = [this, idSelectionItem] {
    if (FichaViewController* view = View()) {
      if (auto* ui = view->selectionWithImagesUIController.get()) ui->ShowItemAsFailed(idSelectionItem);
    }
  };
  engine::Task report = ReportFailure(showFailed);
  co_await report;
}

void FichaSelectionWithImagesController::ClearFicha() {
  // Nothing of the card that leaves runs on into the next one (narrations, pending checks).
  StopAllTasks();
  fails = 0;
  if (FichaViewController* view = View()) {
    if (auto* ui = view->selectionWithImagesUIController.get()) ui->Clear();
  }
  // The UI has just destroyed these items, so the references are dropped too; otherwise the next
  // card's items would be appended behind dead entries.
  listSelectionItemsControllers.clear();
  connections_.clear();
  ReleaseAssets();
}

}  // namespace Tavol_Visores
