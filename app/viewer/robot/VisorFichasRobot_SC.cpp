/*
 * Runs a robot training session as a chain of coroutines and events. Start connects the handlers
 * and launches the preload, which draws the cards, caches their media and fixes the session length
 * before the first card is loaded. From then on each solved card leads, directly or through the
 * level message, to one check that either ends the session or loads the next card after a delay.
 * Two counters, first-try successes and cards failed at least once, are compared with the session
 * length to decide the end. Media handles gathered on the way are held until the component is
 * disabled.
 */
#include "app/viewer/robot/VisorFichasRobot_SC.h"

#include <algorithm>
#include <set>

#include "app/core/AppManager.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/robot/ExercisesGeneratorForRobot.h"
#include "app/robot/RobotFichasPool.h"
#include "app/robot/RobotManager.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/framework/FichaAssets.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Robot {

using Tavol_Content::TFicha;
using Tavol_Sounds::TSound;
using Tavol_Visores::FichaController;
using Tavol_Visores::VisorFichas_UI;

namespace {

void PlaySound(TSound sound) {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(sound, 0);
}

// One entry per card: a card listed by two slots of the year is drawn at most once.
std::vector<FichaInfoForRobot> WithoutRepeatedCards(const std::vector<FichaInfoForRobot>& pool) {
  std::vector<FichaInfoForRobot> unique;
  std::set<std::string> seen;
  for (const FichaInfoForRobot& ficha : pool) {
    if (seen.insert(ficha.idFicha).second) unique.push_back(ficha);
  }
  return unique;
}

}  // namespace

bool VisorFichasRobot_SC::IsRobotMode() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  return app != nullptr && app->Mode == Tavol_Utils::AppMode::Robot;
}

// Outside Robot mode nothing is connected or started, so the component stays idle. The events are
// connected before the launch task starts, so that no result or level change can come before its
// handler.
void VisorFichasRobot_SC::Start() {
  if (!IsRobotMode()) return;
  Tavol_Visores::ConnectCardResults(
      {fichaTestController.get(), fichaSelectionWithImagesController.get(),
       fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get()},
      connections_,
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) {
        OnFichaCompletedWithSuccess(f, n);
      },
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) { OnFichaFailed(f, n); });
  if (VisorFichas_UI* ui = uiController.get()) {
    connections_.push_back(
        ui->eventOnRobotLevelChanged.Connect([this](bool up) { OnRobotLevelChanged(up); }));
    connections_.push_back(ui->eventOnContinueAfterRobotLevelChanged.Connect(
        [this] { OnRobotMessagesContinueAfterLevelChanges(); }));
    connections_.push_back(ui->eventOnRobotWarningBeforeExitShowed.Connect(
        [this] { OnRobotMessagesWarningBeforeExitShowed(); }));
  }
  StartTask(LaunchRobotMode());
}

engine::Task VisorFichasRobot_SC::LaunchRobotMode() {
  if (VisorFichas_UI* ui = uiController.get()) {
    ui->ShowRobotBackButton();  // Escape and the back button lead to the robot while the cards load
    ui->ShowSpinner();
  }
  // The session adds to the score the robot already has; without a manager it counts from 0.
  if (const RobotManager* manager = RobotManager::Instance()) robotScore = manager->GetCurrentScore();

  std::vector<FichaInfoForRobot> pool;
  // The callback writes into a local of this coroutine, which stays alive because the load is
  // awaited before the pool is used.
  engine::Task poolLoad = RobotFichasPool::LoadAllFichasFromCurso(
      Tavol_Visores::ViewerCatalogue(world()),
      [&pool](std::vector<FichaInfoForRobot> loaded) { pool = std::move(loaded); });
  co_await poolLoad;

  ExercisesGeneratorForRobot* generator = exercisesGenerator.get();
  if (generator == nullptr) co_return;
  // Repeats must go before the count is taken, or a card listed twice would make the pool look
  // bigger than it is. With 10 cards wanted and 8 entries of which 2 are repeats, the session asks
  // for 6.
  pool = WithoutRepeatedCards(pool);
  const int wanted = ExercisesGeneratorForRobot::NumExercisesForSession();
  const int count = std::min(wanted, static_cast<int>(pool.size()));
  if (count < wanted) {
    engine::Log::Warning("[VisorFichasRobot_SC] ATENCION: El curso solo tiene " +
                         std::to_string(pool.size()) + " fichas; la sesion sera de " + std::to_string(count) +
                         ".");
  }
  generator->SelectExercises(pool, count);

  co_await CacheAllAssetsForRobotExercises();
  // Cards that failed to preload leave the generator before the session length is read, so the
  // stars panel and the end check count only cards that can be shown.
  for (const std::string& id : unloadable_) generator->RemoveFicha(id);
  numExercisesForSession_ = generator->GetNumFichasForSession();
  if (numExercisesForSession_ == 0) {
    engine::Log::Error("[VisorFichasRobot_SC] ERROR: No hay fichas para entrenar al robot en este curso.");
    Tavol_Utils::GoToScene(world(), "Robot", 0, "", true);
    co_return;
  }

  VisorFichas_UI* ui = uiController.get();
  if (ui != nullptr) {
    ui->ShowRobotMode();
    ui->InitStarsPanelForRobot(numExercisesForSession_);
  }
  co_await LoadNextFicha();
}

// Starts the loads of the whole queue together and waits for the counter to reach the queue's
// size. The target and the counter are set before any task starts, since a task may add to the
// counter. An empty queue passes at once, 0 against 0, and the caller then handles the session
// without cards.
engine::Task VisorFichasRobot_SC::CacheAllAssetsForRobotExercises() {
  const ExercisesGeneratorForRobot* generator = exercisesGenerator.get();
  if (generator == nullptr) co_return;
  const auto& queue = generator->GetListFichasForSession();
  cardsToCache_ = static_cast<int>(queue.size());
  numFichasInCache = 0;
  // Every card at once; each one counts as cached when it is done, also when it failed.
  for (const FichaInfoForRobot& ficha : queue) StartTask(LoadFichaWithAssets(ficha.idFicha));
  co_await engine::WaitUntil([this] { return numFichasInCache >= cardsToCache_; });
  preloadFinished_ = true;
}

// The id is taken by value because the coroutine outlives the call that started it. A missing
// definition marks the card as unloadable; media that fail to load do not, so such a card stays in
// the session.
engine::Task VisorFichasRobot_SC::LoadFichaWithAssets(std::string idFicha) {
  Tavol_Visores::DefinitionLoad load = Tavol_Visores::DefinitionLoad::Start(world(), idFicha);
  co_await engine::WaitUntil([&load] { return load.IsDone(); });
  const Tavol_Assets::AssetInfo definition = load.Register();
  if (auto ficha = load.As<Tavol_Content::FichaBase_SO>()) {
    std::vector<std::string> keys = Tavol_Visores::MediaKeysOf(*ficha);
    engine::AssetCatalogue* catalogue = Tavol_Visores::ViewerCatalogue(world());
    if (!keys.empty() && catalogue != nullptr) {
      engine::AsyncOperationHandle media = catalogue->LoadAssetsAsync(std::move(keys));
      co_await engine::WaitFor(media);
      // Kept for the whole session, whatever came of it.
      listAssetsLoaded.push_back(Tavol_Visores::RegisterLoad(media, true));
    }
  } else {
    engine::Log::Error("[VisorFichasRobot] ERROR: No se ha podido cargar el asset para la ficha: " + idFicha);
    unloadable_.push_back(idFicha);
  }
  // The definition is needed here just to find the media keys; LoadFichaWithId loads it again when
  // the card's turn comes.
  Tavol_Visores::ReleaseLoads({definition});
  // Every path must reach this line: a card that left without being counted would keep
  // CacheAllAssetsForRobotExercises waiting for ever.
  ++numFichasInCache;
}

FichaController* VisorFichasRobot_SC::ControllerFor(TFicha tipo) const {
  return Tavol_Visores::ControllerForKind(
      tipo, fichaTestController.get(), fichaSelectionWithImagesController.get(),
      fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get());
}

// An empty queue also ends the session, whatever the counters say, so running out of cards cannot
// leave the child without a next step.
engine::Task VisorFichasRobot_SC::LoadNextFicha() {
  ExercisesGeneratorForRobot* generator = exercisesGenerator.get();
  std::optional<FichaInfoForRobot> next = generator != nullptr ? generator->GetNextFicha() : std::nullopt;
  if (!next) {
    GameOver();
    co_return;
  }
  currentFichaInfoForRobot = next;
  co_await LoadFichaWithId(next->idFicha);
}

engine::Task VisorFichasRobot_SC::LoadFichaWithId(std::string idFicha) {
  Tavol_Visores::DefinitionLoad load = Tavol_Visores::DefinitionLoad::Start(world(), idFicha);
  co_await engine::WaitUntil([&load] { return load.IsDone(); });
  // Registered before the result is checked, so that a failed load is released with the others.
  listAssetsLoaded.push_back(load.Register());
  if (Tavol_Visores::kShowFichaIds) engine::Log::Info("Hemos cargado el SO de la ficha: " + idFicha);
  auto ficha = load.As<Tavol_Content::FichaBase_SO>();
  FichaController* controller = ficha != nullptr ? ControllerFor(ficha->tipo) : nullptr;
  if (controller == nullptr) {
    engine::Log::Error("[VisorFichasRobot_SC] ERROR: No se ha podido cargar la ficha: " + idFicha);
    // The card leaves the session instead of stopping it: the child goes on with the next one.
    numExercisesForSession_ = std::max(0, numExercisesForSession_ - 1);
    // If 9 of 10 cards are done and the last one fails to load, the length drops to 9 and the
    // check goes straight to the results.
    CheckGameOverOrLoadNextExercise();
    co_return;
  }
  fichaController_ = controller;
  controller->LoadFicha(ficha);
  // The wait also ends when the controller is destroyed, because its loaded state could then never
  // be reached.
  co_await engine::WaitUntil([this] { return !fichaController_ || fichaController_->IsLoaded(); });
  if (!fichaController_) co_return;
  OnFichaLoaded();
}

void VisorFichasRobot_SC::OnFichaLoaded() {
  VisorFichas_UI* ui = uiController.get();
  if (ui != nullptr) ui->FadeOutExerciseArea();
  if (FichaController* controller = fichaController_.get())
    controller->StartPrimaryNarrationThenSecondaryNarration(0);
  if (ui != nullptr) ui->HideSpinner();
  ++fichasShown_;
}

void VisorFichasRobot_SC::OnFichaCompletedWithSuccess(
    std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo, int numFails) {
  // Results that arrive once the session is over are dropped, so they cannot change a score
  // already handed to the results panel and saved.
  if (!IsRobotMode() || fichaInfo == nullptr || gameOver_) return;
  ExerciseCompletedWithSuccess(numFails);
}

// Advances the session after a solved card. With earlier fails it gives no point and no star,
// because ExerciseFailed already counted the card and marked its star.
void VisorFichasRobot_SC::ExerciseCompletedWithSuccess(int numFails) {
  if (numFails != 0) {
    PlaySound(TSound::ACIERTO_CORTO);
  } else {
    // Both counters go up before the view gets the score, because OnRobotLevelChanged runs inside
    // that call and asks whether all cards are done. On the tenth success of ten the answer is
    // already yes, so no level message is put before the results.
    ++numExercisesCompletedWithSuccess;
    ++robotScore;
    if (VisorFichas_UI* ui = uiController.get()) {
      ui->EnableNextStarAsSuccess();
      // A new level is announced by the view while this runs (OnRobotLevelChanged).
      ui->SetRobotAvatarScore(robotScore);
    }
  }
  // The next card now waits for the view's continue event, which calls the check in place of this
  // method; running the check here as well would advance twice.
  if (flagRobotLevelUp) {
    flagRobotLevelUp = false;
    StartTask(ShowRobotMessageForLevelChangedAfterDelay(kDelayLevelUpMessage));
    return;
  }
  CheckGameOverOrLoadNextExercise();
}

void VisorFichasRobot_SC::OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO>,
                                        int numFailsAtThisExercise) {
  if (!IsRobotMode() || gameOver_) return;
  ExerciseFailed(numFailsAtThisExercise);
}

void VisorFichasRobot_SC::ExerciseFailed(int numFails) {
  PlaySound(TSound::ERROR);
  // Further fails on the same card just play the sound. A card failed three times and then solved
  // adds one to the fails and nothing to the successes, so the two counters together count each
  // card once.
  if (numFails > 1) return;
  ++numFailsInRobotSession;
  if (VisorFichas_UI* ui = uiController.get()) ui->EnableNextStarAsFail();
  if (ExercisesGeneratorForRobot* generator = exercisesGenerator.get();
      generator && currentFichaInfoForRobot) {
    generator->FichaFailed(*currentFichaInfoForRobot);
  }
}

// Becomes true as soon as the last card is failed for the first time, while it is still on screen.
// That does not end the session by itself: the check runs only after a card is solved, skipped or
// followed by the level message.
bool VisorFichasRobot_SC::AreAllExercisesCompleted() const {
  return numExercisesCompletedWithSuccess + numFailsInRobotSession >= numExercisesForSession_;
}

void VisorFichasRobot_SC::OnRobotLevelChanged(bool levelUp) {
  if (levelUp && !AreAllExercisesCompleted()) flagRobotLevelUp = true;
}

void VisorFichasRobot_SC::OnRobotMessagesContinueAfterLevelChanges() { CheckGameOverOrLoadNextExercise(); }

void VisorFichasRobot_SC::OnRobotMessagesWarningBeforeExitShowed() {
  if (FichaController* controller = fichaController_.get()) controller->StopAllNarrations();
}

void VisorFichasRobot_SC::CheckGameOverOrLoadNextExercise() {
  if (gameOver_) return;
  if (AreAllExercisesCompleted()) {
    GameOver();
    return;
  }
  StartTask(NextExerciseAfterDelay(kDelayNextExercise));
}

engine::Task VisorFichasRobot_SC::NextExerciseAfterDelay(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (VisorFichas_UI* ui = uiController.get()) ui->FadeInExerciseArea();
  co_await engine::WaitForSeconds(kFadeTime);
  if (FichaController* controller = fichaController_.get()) controller->ClearFicha();
  co_await LoadNextFicha();
}

engine::Task VisorFichasRobot_SC::ShowRobotMessageForLevelChangedAfterDelay(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (VisorFichas_UI* ui = uiController.get()) {
    ui->ShowRobotLevelUpMessage();
  } else {
    // Without a view no continue event would come, so the session goes on from here.
    CheckGameOverOrLoadNextExercise();
  }
}

GameOverRobotInfo VisorFichasRobot_SC::GenerateInfoForRobotGameOver() const {
  GameOverRobotInfo info;
  info.numPointsSuccess = numExercisesCompletedWithSuccess;
  // Taken from the session length, so the two figures always add up to it: 10 cards with 7
  // first-try successes give 3.
  info.numPointsFailed = numExercisesForSession_ - numExercisesCompletedWithSuccess;
  info.score = robotScore;
  if (const ExercisesGeneratorForRobot* generator = exercisesGenerator.get())
    info.idSlotRefuerzo = generator->GetIdSlotRefuerzo();
  return info;
}

// Both the check and an empty queue can lead here; the flag lets the results and the save happen
// once. Saving does not wait for the panel's delay, so a child who leaves during it keeps the
// session.
void VisorFichasRobot_SC::GameOver() {
  if (gameOver_) return;
  gameOver_ = true;
  const GameOverRobotInfo info = GenerateInfoForRobotGameOver();
  if (VisorFichas_UI* ui = uiController.get()) ui->ShowGameOverForRobotAfterDelay(kDelayGameOver, info);
  SaveProgress(info.idSlotRefuerzo);
}

void VisorFichasRobot_SC::SaveProgress(const std::string& idSlotRefuerzo) {
  // One entry is added per failed card, without merging, so a slot with two failed cards can
  // appear twice.
  std::vector<std::string> listSlotsWithFails;
  if (const ExercisesGeneratorForRobot* generator = exercisesGenerator.get()) {
    for (const FichaInfoForRobot& failed : generator->GetInfoFichasFailed())
      listSlotsWithFails.push_back(failed.idSlot);
  }
  if (RobotManager* manager = RobotManager::Instance()) {
    manager->SaveSession(robotScore, numExercisesCompletedWithSuccess, idSlotRefuerzo, listSlotsWithFails);
    sessionSaved_ = true;
  }
}

// The connections are dropped before the assets, so that no card or view event is handled once the
// media are released.
void VisorFichasRobot_SC::OnDisable() {
  connections_.clear();
  ReleaseAssets();
}

void VisorFichasRobot_SC::ReleaseAssets() {
  Tavol_Visores::ReleaseLoads(listAssetsLoaded);
  // Emptied after the release so that a second disable does not release the same handles again.
  listAssetsLoaded.clear();
}

}  // namespace Tavol_Robot
