/*
 * Runs the listed cards in a repeating round. Start settles the list, prepares the panels,
 * connects the card controllers' results and starts LoadFicha, which puts one card on screen. A
 * right answer or ShowNextFicha then starts NextAfterDelay, which fades, clears the card, releases
 * its loads and starts LoadFicha again. The steps share the list position in currentFichaIndex_,
 * and switching_ keeps a second change from starting while one is under way.
 */
#include "app/viewer/VisorFichasTesting_SC.h"

#include "app/core/AppManager.h"
#include "app/core/BuiltInTexts.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

using Tavol_Content::TFicha;
using Tavol_Sounds::TSound;

namespace {
// The card list asked for before the review viewer opens; a service of the world that asked.
struct PendingTestingFichas {
  std::vector<std::string> ids;
};
}  // namespace

// The service is created on first use and its list returned by reference, so a caller can fill it
// before the viewer starts and Start can empty it in place.
std::vector<std::string>& VisorFichasTesting_SC::PendingList(engine::World& world) {
  auto* pending = world.services().Find<PendingTestingFichas>();
  if (pending == nullptr) pending = &world.services().Emplace<PendingTestingFichas>();
  return pending->ids;
}

void VisorFichasTesting_SC::Start() {
  // The exchange leaves the pending list empty, so a later viewer does not take the same request
  // again. A list set directly on the component wins and leaves the pending one untouched.
  if (listFichasToTest.empty()) listFichasToTest = std::exchange(PendingList(world()), {});
  VisorFichas_UI* ui = UIController.get();
  if (ui != nullptr) ui->ShowSpinner();
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->Mode = Tavol_Utils::AppMode::Standard;
  if (ui != nullptr) {
    ui->ShowStandardMode();
    ui->SetSlotName("TESTING DE FICHAS");
    ui->InitStarsPanel(static_cast<int>(listFichasToTest.size()), 0, {});
    ui->HideComodines();
    ui->SetHelpMessage("");
  }
  ConnectCardResults(
      {fichaTestController.get(), fichaSelectionWithImagesController.get(),
       fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get()},
      connections_,
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) {
        OnFichaCompletedWithSuccess(f, n);
      },
      [this](std::shared_ptr<const Tavol_Content::FichaBase_SO> f, int n) { OnFichaFailed(f, n); });
  if (listFichasToTest.empty()) {
    engine::Log::Error("[VisorFichasTesting_SC] ERROR: No hay fichas que mostrar.");
    ShowNoFichas();
    return;
  }
  StartTask(LoadFicha(TakeNextId()));
}

// Returns the id at the current position and moves one on, wrapping lazily on the next call. With
// three cards the positions given are 0, 1, 2; the index is then 3, so the following call resets
// it and gives 0 again. An empty list gives an empty id.
std::string VisorFichasTesting_SC::TakeNextId() {
  if (listFichasToTest.empty()) return "";
  if (currentFichaIndex_ >= static_cast<int>(listFichasToTest.size())) currentFichaIndex_ = 0;
  return listFichasToTest[static_cast<std::size_t>(currentFichaIndex_++)];
}

FichaController* VisorFichasTesting_SC::ControllerFor(TFicha tipo) const {
  return ControllerForKind(tipo, fichaTestController.get(), fichaSelectionWithImagesController.get(),
                           fichaSelectionWithButtonsController.get(), fichaVerbFormsController.get());
}

engine::Task VisorFichasTesting_SC::LoadFicha(std::string idFicha) {
  // A card that cannot be loaded is skipped for the next one of the list; a whole round of the list
  // without one that loads ends in the word that none can be opened.
  std::shared_ptr<const Tavol_Content::FichaBase_SO> ficha;
  FichaController* controller = nullptr;
  for (std::size_t tried = 0; controller == nullptr; ++tried) {
    // Each pass tries one id, so tried reaching the list size means a full round has failed: with
    // three cards, passes 0, 1 and 2 try to load and pass 3 gives up. Clearing switching_ here
    // lets a later request try again.
    if (tried >= listFichasToTest.size() || idFicha.empty()) {
      ShowNoFichas();
      switching_ = false;
      co_return;
    }
    currentFichaId_ = idFicha;
    DefinitionLoad load = DefinitionLoad::Start(world(), idFicha);
    co_await engine::WaitUntil([&load] { return load.IsDone(); });
    // Registered before the result is checked, so loads that gave no usable card are released
    // along with the rest.
    listAssetsLoaded.push_back(load.Register());
    ficha = load.As<Tavol_Content::FichaBase_SO>();
    controller = ficha != nullptr ? ControllerFor(ficha->tipo) : nullptr;
    if (controller == nullptr) {
      engine::Log::Error("[VisorFichasTesting_SC] ERROR: No se ha podido cargar la ficha: " + idFicha +
                         "; se sigue con otra");
      idFicha = TakeNextId();
    }
  }
  fichaController_ = controller;
  controller->LoadFicha(ficha);
  // The wait also ends when the controller no longer exists; otherwise it would never finish.
  co_await engine::WaitUntil([this] { return !fichaController_ || fichaController_->IsLoaded(); });
  if (VisorFichas_UI* ui = UIController.get()) {
    ui->FadeOutExerciseArea();
    ui->HideSpinner();
  }
  if (fichaController_) fichaController_->StartPrimaryNarrationThenSecondaryNarration(0);
  ++fichasShown_;
  switching_ = false;
}

void VisorFichasTesting_SC::ShowNoFichas() {
  engine::Log::Error("[VisorFichasTesting_SC] ERROR: No se puede cargar ninguna de las fichas pedidas");
  if (VisorFichas_UI* ui = UIController.get()) {
    ui->ShowNoFichasMessage(
        Tavol_Language::TextOrBuiltIn(Tavol_Language::LocalizedTextsDefinitions::VISOR_FICHAS_NO_DISPONIBLES),
        Tavol_Utils::TranslatedText(nullptr, Tavol_Language::LocalizedTextsDefinitions::VARIOS_CONTINUAR));
  }
}

void VisorFichasTesting_SC::OnFichaCompletedWithSuccess(std::shared_ptr<const Tavol_Content::FichaBase_SO>,
                                                        int numFails) {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(TSound::ACIERTO_CORTO, 0.15f);
  if (numFails == 0) {
    if (VisorFichas_UI* ui = UIController.get()) ui->EnableNextStarAsSuccess();
  }
  // The sound and the star come before this check, so a result arriving during a change still gets
  // them but does not start a second change.
  if (switching_) return;
  switching_ = true;
  StartTask(NextAfterDelay(kDelayBeforeNextFicha));
}

void VisorFichasTesting_SC::OnFichaFailed(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int) {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(TSound::ERROR, 0);
}

void VisorFichasTesting_SC::ShowNextFicha() {
  if (switching_ || listFichasToTest.empty()) return;
  switching_ = true;
  StartTask(NextAfterDelay(0));
}

// With a delay of 1 s the card is cleared after 1.3 s, fade included; ShowNextFicha passes 0 and
// waits for the fade alone.
engine::Task VisorFichasTesting_SC::NextAfterDelay(float delay) {
  if (delay > 0) co_await engine::WaitForSeconds(delay);
  if (VisorFichas_UI* ui = UIController.get()) ui->FadeInExerciseArea();
  co_await engine::WaitForSeconds(kFadeTime);
  // The card is cleared behind the fade and before its loads are released, so it does not stay on
  // show without the assets it was built from.
  if (FichaController* controller = fichaController_.get()) controller->ClearFicha();
  ReleaseLoads(listAssetsLoaded);
  listAssetsLoaded.clear();
  StartTask(LoadFicha(TakeNextId()));
}

void VisorFichasTesting_SC::OnDisable() {
  connections_.clear();
  ReleaseLoads(listAssetsLoaded);
  listAssetsLoaded.clear();
}

}  // namespace Tavol_Visores
