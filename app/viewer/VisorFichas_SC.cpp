/*
 * Runs one play session of a slot, from loading its definition to storing the player's progress.
 * Start connects the card, star and prize events before LoadSlot reads the slot and the stored
 * progress, creates the exercise generator and starts the first card. Each right answer is
 * reported to the generator and stored, then NextFichaAfterDelay draws and prefetches the next
 * card while the old one leaves the screen. Wrong answers cost jokers, and running out of them
 * resets the progress through GameOver. The counts of cards solved and jokers left are shared by
 * these paths and written again by OnDisable.
 */
#include "app/viewer/VisorFichas_SC.h"

#include "app/content/AvatarItem_SO.h"
#include "app/core/AppManager.h"
#include "app/core/BuiltInTexts.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/framework/FichaAssets.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/panels/FlotanteRegalosController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

using Tavol_Utils::GoToScene;

using Tavol_Content::TFicha;
using Tavol_Sounds::TSound;

namespace {

// Together with the player id, these two numbers select the stored progress and results; both stay
// 0 when there is no AppManager.
struct SessionKey {
  int area = 0;
  int curso = 0;
};
SessionKey KeyFromApp() {
  SessionKey key;
  if (const auto* app = Tavol_Utils::AppManager::Instance()) {
    key.area = static_cast<int>(app->GetArea());
    key.curso = static_cast<int>(app->Curso());
  }
  return key;
}
}  // namespace

// Without an AppManager this is false, so the answer, prize and saving methods that check it do
// nothing.
bool VisorFichas_SC::IsStandardMode() const {
  const auto* app = Tavol_Utils::AppManager::Instance();
  return app != nullptr && app->Mode == Tavol_Utils::AppMode::Standard;
}

void VisorFichas_SC::Start() {
  player_ = CurrentViewerPlayer();
  VisorFichas_UI* ui = UIController.get();
  if (IsStandardMode() && ui != nullptr) {
    ui->ShowSpinner();
    ui->ShowStandardMode();
  }
  if (player_.leftHanded && ui != nullptr) ui->SetForLefties();
  if (ui != nullptr) ui->SetPlayerName(player_.name);
  // In other modes only the handedness and the player name are applied: no events are connected
  // and no slot is loaded.
  if (!IsStandardMode()) return;
  ConnectCardResults(
      {fichaTestController.get(), fichaSelectionWithImagesController.get(),
       fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get()},
      connections_,
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) {
        OnFichaCompletedWithSuccess(f, n);
      },
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) { OnFichaFailed(f, n); });
  if (auto* stars = starsController.get()) {
    connections_.push_back(stars->eventRegaloGet.Connect(
        [this](std::shared_ptr<const Tavol_Content::Regalo_SO> regalo) { OnRegaloGet(regalo); }));
  }
  if (auto* prize = flotanteRegalosController.get()) {
    connections_.push_back(
        prize->eventFlotanteRegaloContinue.Connect([this] { OnFlotanteRegaloContinue(); }));
  }
  StartTask(LoadSlot());
}

engine::Task VisorFichas_SC::LoadSlot() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  const std::string slotId = app != nullptr ? app->CurrentSlotId : std::string();
  // The waiting lambda refers to load, which lives in the coroutine's frame and so outlasts the
  // wait.
  DefinitionLoad load = DefinitionLoad::Start(world(), slotId);
  co_await engine::WaitUntil([&load] { return load.IsDone(); });
  listAssetsLoaded.push_back(load.Register());
  auto slot = load.As<Tavol_Content::Slot_SO>();
  if (slot == nullptr) {
    engine::Log::Error("[VisorFichas_SC] ERROR: No se ha podido cargar la info del slot");
    ShowNoFichas(slotId);
    co_return;
  }
  slotInfo_ = slot;
  const SessionKey key = KeyFromApp();
  numExercisesCompletedWithSuccess_ = 0;
  numComodinesLeft_ = slot->numComodines;
  if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
    // Stored progress replaces the starting values set above; a slot without a stored row begins
    // with no cards solved and its full number of jokers.
    if (auto progress = storage->GetProgressForSlot(player_.id, key.area, key.curso, slot->id)) {
      numExercisesCompletedWithSuccess_ = progress->numExercisesCompleted;
      numComodinesLeft_ = progress->numComodines;
    }
  }
  // A slot already finished opens for replay, where errors cost no jokers. With 10 cards to solve,
  // a stored count of 10 gives replay and 9 continues the normal session.
  replayMode_ = numExercisesCompletedWithSuccess_ >= slot->NumFichasAResolver;
  if (VisorFichas_UI* ui = UIController.get()) {
    ui->InitStarsPanel(slot->NumFichasAResolver, numExercisesCompletedWithSuccess_, slot->listaRegalos);
    ui->SetSlotName(slot->nombre);
    ui->SetHelpMessage(slot->textoAyuda);
    if (replayMode_) {
      ui->HideComodines();
    } else {
      ui->InitComodines(numComodinesLeft_);
    }
  }
  exercisesGenerator = std::make_unique<ExercisesGenerator>(world().random());
  // The storage key is set before InitForSlot, so the generator has it when it prepares the slot.
  exercisesGenerator->storageKey = {player_.id, key.area, key.curso};
  exercisesGenerator->InitForSlot(slot);
  StartTask(LoadFicha(exercisesGenerator->GetNextExerciseId(), true));
}

FichaController* VisorFichas_SC::ControllerFor(TFicha tipo) const {
  return ControllerForKind(tipo, fichaTestController.get(), fichaSelectionWithImagesController.get(),
                           fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get());
}

engine::Task VisorFichas_SC::LoadFicha(std::string idFicha, bool firstFicha) {
  // A card that cannot be loaded (its file empty, cut short or damaged, of another type, or unknown to
  // the catalogue) is left out of the session and the next one is drawn. The generator hands out each
  // card once until it is answered, so when it has none left no card of the slot can be loaded.
  std::shared_ptr<const Tavol_Content::FichaBase_SO> ficha;
  FichaController* controller = nullptr;
  // Each pass loads one id and leaves the loop only with a definition whose kind has a controller.
  // Failed ids are recorded in unloadableFichas_, and an empty id, meaning that nothing is left to
  // draw, ends the attempt.
  while (controller == nullptr) {
    if (idFicha.empty()) {
      ShowNoFichas(slotInfo_ != nullptr ? slotInfo_->id : std::string());
      co_return;
    }
    DefinitionLoad load = DefinitionLoad::Start(world(), idFicha);
    co_await engine::WaitUntil([&load] { return load.IsDone(); });
    listAssetsLoaded.push_back(load.Register());
    if (kShowFichaIds) engine::Log::Info("Hemos cargado el SO de la ficha...");
    ficha = load.As<Tavol_Content::FichaBase_SO>();
    controller = ficha != nullptr ? ControllerFor(ficha->tipo) : nullptr;
    if (controller == nullptr) {
      engine::Log::Error("[VisorFichas_SC] ERROR: No se ha podido cargar la ficha: " + idFicha +
                         "; se sigue con otra");
      unloadableFichas_.push_back(idFicha);
      idFicha = exercisesGenerator != nullptr ? exercisesGenerator->GetNextExerciseId() : std::string();
    }
  }
  fichaController_ = controller;
  currentFichaId_ = idFicha;
  controller->LoadFicha(ficha);
  co_await engine::WaitUntil([this] { return !fichaController_ || fichaController_->IsLoaded(); });
  // The controller may have been destroyed during the wait. The code below uses the plain pointer
  // taken before it, so it must not be reached once the weak reference is empty.
  if (!fichaController_) co_return;
  VisorFichas_UI* ui = UIController.get();
  if (ui != nullptr) ui->FadeOutExerciseArea();
  // The primary narration is started with the first card shown only; later cards start straight
  // with their secondary narration.
  if (!primaryNarrationPlayed_) {
    primaryNarrationPlayed_ = true;
    controller->StartPrimaryNarrationThenSecondaryNarration(kDelayPrimaryNarration);
  } else {
    controller->PlaySecondaryNarration();
  }
  if (firstFicha && ui != nullptr) {
    ui->HideSpinner();
    ui->ShowEnabledStarsAfterDelay(kDelayShowStars);
  }
  ++fichasShown_;
  // The card holds its own loads now.
  ReleasePrefetch();
  if (answeredAt_ >= 0) {
    // Keeps only the time beyond the planned pause and fade. If those add up to 1.5 s and the card
    // is ready 1.7 s after the answer, the result is 0.2 s. The negative value set afterwards
    // means that no answer is being timed.
    lastSwitchSeconds_ = world().clock().time() - answeredAt_ - kDelayBeforeNextFicha - kFadeTime;
    answeredAt_ = -1;
  }
}

void VisorFichas_SC::ShowNoFichas(const std::string& slotId) {
  // The notice is given once, however many attempts end here.
  if (noFichas_) return;
  noFichas_ = true;
  engine::Log::Error("[VisorFichas_SC] ERROR: No se puede cargar ninguna ficha del slot " + slotId +
                     "; se avisa y se vuelve a la seleccion de slots");
  // Nothing was played: the slot's stored progress stays as it is.
  if (fichasShown_ == 0) progressSavedOnClose_ = true;
  if (VisorFichas_UI* ui = UIController.get()) {
    ui->ShowNoFichasMessage(
        Tavol_Language::TextOrBuiltIn(Tavol_Language::LocalizedTextsDefinitions::VISOR_FICHAS_NO_DISPONIBLES),
        Tavol_Utils::TranslatedText(nullptr, Tavol_Language::LocalizedTextsDefinitions::VARIOS_CONTINUAR));
  }
}

void VisorFichas_SC::PlaySound(int sound, float delay) {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(static_cast<TSound>(sound), delay);
}

// Handles a solved card, whether at the first try or after errors. Only a card with no fails adds
// to the solved count and lights a star; one with fails is reported to the generator as such. The
// result is stored in both cases.
void VisorFichas_SC::OnFichaCompletedWithSuccess(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo,
                                                 int numFails) {
  if (!IsStandardMode() || fichaInfo == nullptr || slotInfo_ == nullptr || exercisesGenerator == nullptr)
    return;
  answeredAt_ = world().clock().time();
  bool successful = false;
  if (numFails > 0) {
    PlaySound(static_cast<int>(TSound::ACIERTO_CORTO), kDelaySoundAcierto);
    exercisesGenerator->ExerciseCompletedWithFails(fichaInfo->id);
  } else {
    if (replayMode_) PlaySound(static_cast<int>(TSound::ACIERTO_CORTO), kDelaySoundAcierto);
    exercisesGenerator->ExerciseCompletedWithSuccess(fichaInfo->id);
    ++numExercisesCompletedWithSuccess_;
    if (VisorFichas_UI* ui = UIController.get()) ui->EnableNextStarAsSuccess();
    successful = true;
  }
  const SessionKey key = KeyFromApp();
  if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
    // A database that cannot be written now (locked, read-only, full) does not end the session: the
    // storage keeps these in memory and writes them once it can.
    storage->SaveExerciseResult(player_.id, key.area, key.curso, slotInfo_->id, fichaInfo->id, successful);
    // The slot's row follows each answer, so a run killed by the system keeps the stars already won.
    if (successful) {
      storage->KeepProgressForSlot(player_.id, key.area, key.curso, slotInfo_->id,
                                   numExercisesCompletedWithSuccess_, numComodinesLeft_);
    }
  }
  // With 10 cards to solve, the ninth success gives 9 < 10 and another card follows; the tenth
  // gives 10 and the session draws no more. Replay has no such end and goes on drawing cards.
  if (numExercisesCompletedWithSuccess_ < slotInfo_->NumFichasAResolver || replayMode_) {
    StartTask(NextFichaAfterDelay());
  }
}

// Must run after the answer has been reported to the generator, since the draw depends on it. The
// id is drawn once and given to both the prefetch and LoadFicha; a second draw could load a
// different card from the one fetched.
engine::Task VisorFichas_SC::NextFichaAfterDelay() {
  // The next card is drawn now and its definition and pictures and sounds are fetched during the pause,
  // so that once the pause and the fade are over the card is put together from assets already decoded.
  const std::string nextId = exercisesGenerator->GetNextExerciseId();
  StartTask(PrefetchFicha(nextId));
  co_await engine::WaitForSeconds(kDelayBeforeNextFicha);
  if (VisorFichas_UI* ui = UIController.get()) ui->FadeInExerciseArea();
  co_await engine::WaitForSeconds(kFadeTime);
  if (FichaController* controller = fichaController_.get()) controller->ClearFicha();
  if (VisorFichas_UI* ui = UIController.get()) ui->ShowComodinBirdAtInitPosition();
  engine::Task load = LoadFicha(nextId, false);
  co_await load;
}

// Fetches in two steps, because the media keys are known only once the definition has arrived. A
// failure here is silent: LoadFicha makes its own load of the same id and deals with the error.
engine::Task VisorFichas_SC::PrefetchFicha(std::string idFicha) {
  ReleasePrefetch();
  engine::AssetCatalogue* catalogue = ViewerCatalogue(world());
  if (catalogue == nullptr || idFicha.empty()) co_return;
  // The handles are members so that they outlive this coroutine and hold the assets until
  // LoadFicha has its card ready and calls ReleasePrefetch.
  prefetchDefinition_ = catalogue->LoadAssetAsync(idFicha);
  co_await engine::WaitFor(prefetchDefinition_);
  auto result = prefetchDefinition_.Succeeded() ? prefetchDefinition_.Result() : nullptr;
  auto ficha = result != nullptr ? result->As<Tavol_Content::FichaBase_SO>() : nullptr;
  if (ficha == nullptr) co_return;
  std::vector<std::string> keys = MediaKeysOf(*ficha);
  if (!keys.empty()) prefetchMedia_ = catalogue->LoadAssetsAsync(std::move(keys));
}

void VisorFichas_SC::ReleasePrefetch() {
  prefetchDefinition_.Release();
  prefetchMedia_.Release();
}

void VisorFichas_SC::OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int numFails) {
  if (!IsStandardMode() || slotInfo_ == nullptr) return;
  PlaySound(static_cast<int>(TSound::ERROR), 0);
  // Only the first error on a card costs a joker: fail counts of 1, 2 and 3 take one joker in all,
  // and the later ones just sound.
  if (numFails == 1 && !replayMode_ && !gameOver_) {
    --numComodinesLeft_;
    if (VisorFichas_UI* ui = UIController.get()) ui->ConsumeComodin();
    // Going from 3 jokers to 2 stores the new count at once; going from 1 to 0 leaves the storing
    // to GameOver, which writes the reset values instead.
    if (numComodinesLeft_ <= 0) {
      GameOver();
    } else if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
      const SessionKey key = KeyFromApp();
      storage->KeepProgressForSlot(player_.id, key.area, key.curso, slotInfo_->id,
                                   numExercisesCompletedWithSuccess_, numComodinesLeft_);
    }
  }
}

// Resets the slot to no cards solved and a full set of jokers, and saves that before the delayed
// panels appear, so leaving early does not bring back the lost run. LoadSlot reads these values
// the next time the slot is opened.
void VisorFichas_SC::GameOver() {
  gameOver_ = true;
  numExercisesCompletedWithSuccess_ = 0;
  numComodinesLeft_ = slotInfo_->numComodines;
  SaveProgress();
  if (VisorFichas_UI* ui = UIController.get()) {
    ui->DisableAllStarsAfterDelay(kDelayGameOver);
    ui->ShowGameOverAfterDelay(kDelayGameOver);
  }
}

void VisorFichas_SC::OnRegaloGet(std::shared_ptr<const Tavol_Content::Regalo_SO> regaloInfo) {
  if (!IsStandardMode()) return;
  if (VisorFichas_UI* ui = UIController.get()) ui->GivePrize(regaloInfo);
  // Every prize is passed to the interface, but only avatar items are stored as costumes; for
  // other kinds the cast gives null and nothing is written.
  if (auto item = std::dynamic_pointer_cast<const Tavol_Content::AvatarItem_SO>(regaloInfo)) {
    if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
      storage->SaveNewCostume(player_.id, item->id, static_cast<int>(item->categoriaAvatarItem));
    }
  }
}

void VisorFichas_SC::OnFlotanteRegaloContinue() {
  if (!IsStandardMode()) return;
  GoToScene(world(), "SlotSelection", 0, "", true);
}

void VisorFichas_SC::SaveProgress() {
  // Without a loaded slot there is no id to save under, so closing the screen before LoadSlot
  // finishes writes nothing.
  if (!IsStandardMode() || slotInfo_ == nullptr) return;
  auto* storage = Tavol_Storage::StorageManager::Instance();
  if (storage == nullptr) return;
  const SessionKey key = KeyFromApp();
  storage->SaveProgressForSlot(player_.id, key.area, key.curso, slotInfo_->id,
                               numExercisesCompletedWithSuccess_, numComodinesLeft_);
}

// Connections are dropped first, and progress is saved before the slot's loads are released. The
// flag limits the closing save to one, and it may already be set by ShowNoFichas when no card was
// shown.
void VisorFichas_SC::OnDisable() {
  connections_.clear();
  ReleasePrefetch();
  if (!progressSavedOnClose_) {
    progressSavedOnClose_ = true;
    SaveProgress();
  }
  ReleaseAssets();
}

// The slot definition and that of each card tried stay in this list as the session goes on.
// Clearing it after the release keeps a second call from releasing them twice.
void VisorFichas_SC::ReleaseAssets() {
  ReleaseLoads(listAssetsLoaded);
  listAssetsLoaded.clear();
}

}  // namespace Tavol_Visores
