/*
 * Runs the parts of a card's life that the kinds share: counted loading, narration, answer
 * reporting and release. A load that is not ready raises numItemsToLoad, and its task adds a
 * record to listAssetsLoaded when it ends; the check task sets Loaded once the two counts agree.
 * An answer changes the status and raises an event with the card and its mistakes. ReleaseAssets
 * resets the loading state but leaves the mistake count as it is.
 */
#include "app/viewer/framework/FichaController.h"

#include "app/viewer/framework/FichaViewController.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

using Tavol_Content::FichaStatus;

namespace {
constexpr float kTimeBeforeFailureShows = 0.5f;
const char* const kNarrationErrorLine =
    "[FichaTestController] ERROR: No se ha podido cargar la narracion del planteamiento";
}  // namespace

void FichaController::PlayPrimaryNarration() {
  if (auto* view = View()) view->PlayPrimaryNarration();
}

void FichaController::PlaySecondaryNarration() {
  if (auto* view = View()) view->PlaySecondaryNarration();
}

// Plays the statement after the delay and follows with the problem once the view reports the
// statement played. The view is fetched again after each wait, because the weak reference may have
// emptied meanwhile.
engine::Task FichaController::PlayPrimaryNarrationThenSecondaryNarration(float delay) {
  co_await engine::WaitForSeconds(delay);
  FichaViewController* view = View();
  if (view == nullptr) co_return;
  view->PlayPrimaryNarration();
  co_await engine::WaitUntil([this] { return View() == nullptr || View()->IsPrimaryNarrationPlayed(); });
  // A card solved during the statement does not go on to narrate the problem.
  if (status != FichaStatus::Completed && View() != nullptr) View()->PlaySecondaryNarration();
}

void FichaController::StartPrimaryNarrationThenSecondaryNarration(float delay) {
  StartNarrationTask(PlayPrimaryNarrationThenSecondaryNarration(delay));
}

void FichaController::StartNarrationTask(engine::Task task) {
  narrationTasks_.push_back(StartTask(std::move(task)));
}

void FichaController::StopAllNarrations() {
  // Both halves are needed: the view silences what is sounding, and stopping the tasks keeps a
  // waiting sequence from starting the next clip.
  if (auto* view = View()) view->StopNarrations();
  for (const engine::TaskHandle& handle : narrationTasks_) StopTask(handle);
  narrationTasks_.clear();
}

engine::Task FichaController::CheckForAsyncItemsLoaded() {
  // Failed loads are registered too, so three loads with one failure still reach 3 == 3 and the
  // card becomes Loaded without that item. With nothing counted, 0 == 0 holds from the start, so
  // the loads have to be counted before this check begins.
  co_await engine::WaitUntil(
      [this] { return static_cast<std::size_t>(numItemsToLoad) == listAssetsLoaded.size(); });
  status = FichaStatus::Loaded;
}

void FichaController::StartCheckForAsyncItemsLoaded() {
  // Ends an earlier check first, so that a stale one cannot mark the next card as loaded.
  StopTask(loadCheck_);
  loadCheck_ = StartTask(CheckForAsyncItemsLoaded());
}

void FichaController::OnDisable() { ReleaseAssets(); }

void FichaController::ReleaseAssets() {
  ReleaseLoads(listAssetsLoaded);
  listAssetsLoaded.clear();
  // Reset together with the list, since the load check compares the two counts.
  numItemsToLoad = 0;
  status = FichaStatus::Loading;
}

void FichaController::ReportSuccess() {
  // The status is set first: a narration sequence tests for Completed before it plays the problem,
  // and listeners find the final state when the event arrives.
  status = FichaStatus::Completed;
  StopAllNarrations();
  eventOnFichaSuccess.Invoke(fichaInfo, fails);
}

engine::Task FichaController::ReportFailure(std::function<void()> showFailed) {
  status = FichaStatus::Failed;
  ++fails;
  co_await engine::WaitForSeconds(kTimeBeforeFailureShows);
  if (showFailed) showFailed();
  // The card and the count are read after the wait, so the event carries their values at this
  // moment. A single wrong answer on a count of 0 raises it with 1.
  eventOnFichaFailure.Invoke(fichaInfo, fails);
}

void FichaController::LoadSpriteCounted(const AssetRef& reference, std::function<void(SpriteRef)> deliver,
                                        const std::string& errorLine) {
  // A ready picture is delivered within this call, before the caller continues. It is not
  // registered for release, because that load belongs to the reference and not to this card.
  if (SpriteRef ready = AlreadyLoadedSprite(reference)) {
    deliver(ready);
    return;
  }
  // Counted before the task starts, so a load that ends quickly is not registered ahead of its
  // count.
  ++numItemsToLoad;
  StartTask(LoadCounted<SpriteRef>(world(), reference, std::move(deliver), errorLine, listAssetsLoaded));
}

void FichaController::LoadClipCounted(const AssetRef& reference, std::function<void(AudioClipRef)> deliver,
                                      const std::string& errorLine) {
  if (AudioClipRef ready = AlreadyLoadedClip(reference)) {
    deliver(ready);
    return;
  }
  ++numItemsToLoad;
  StartTask(LoadCounted<AudioClipRef>(world(), reference, std::move(deliver), errorLine, listAssetsLoaded));
}

void FichaController::LoadPrimaryNarration() {
  if (!IsReferenceSet(fichaInfo->locucionEnunciadoSlot)) {
    // Replaces the clip left by the previous card, which would otherwise still be there to play.
    if (auto* view = View()) view->SetClipForPrimaryNarration(nullptr);
    return;
  }
  LoadClipCounted(
      fichaInfo->locucionEnunciadoSlot,
      [this](AudioClipRef clip) {
        // The view is looked up on delivery, as it may have gone while the clip was loading.
        if (auto* view = View()) view->SetClipForPrimaryNarration(std::move(clip));
      },
      kNarrationErrorLine);
}

void FichaController::LoadSecondaryNarration() {
  // Cleared up front, so the previous card's clip cannot be played while the new one loads or if
  // that load fails.
  if (auto* view = View()) view->SetClipForSecondaryNarration(nullptr);
  if (!IsReferenceSet(fichaInfo->locucionPlanteamiento)) return;
  LoadClipCounted(
      fichaInfo->locucionPlanteamiento,
      [this](AudioClipRef clip) {
        if (auto* view = View()) view->SetClipForSecondaryNarration(std::move(clip));
      },
      kNarrationErrorLine);
}

FichaController* ControllerForKind(Tavol_Content::TFicha tipo, FichaController* test, FichaController* images,
                                   FichaController* buttons, FichaController* verbs) {
  switch (tipo) {
    case Tavol_Content::TFicha::TEST_BOTONERA:
      return test;
    case Tavol_Content::TFicha::SELECCION_CON_IMAGENES:
      return images;
    case Tavol_Content::TFicha::SELECCION_CON_BOTONES:
      return buttons;
    case Tavol_Content::TFicha::VERBOS_HORIZONTAL:
    case Tavol_Content::TFicha::VERBOS_VERTICAL:
      return verbs;
  }
  // Reached by a value outside the cases above. A matching controller may itself be null, so
  // callers have to check the result either way.
  return nullptr;
}

void ConnectCardResults(
    std::initializer_list<FichaController*> controllers, std::vector<engine::EventConnection>& connections,
    std::function<void(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int)> onSuccess,
    std::function<void(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int)> onFailure) {
  for (FichaController* controller : controllers) {
    if (controller == nullptr) continue;
    // Four controllers with one of them null add 3 * 2 = 6 connections. Earlier entries stay in
    // the vector, so a second call with the same controllers would deliver each result twice.
    connections.push_back(controller->eventOnFichaSuccess.Connect(onSuccess));
    connections.push_back(controller->eventOnFichaFailure.Connect(onFailure));
  }
}

}  // namespace Tavol_Visores
