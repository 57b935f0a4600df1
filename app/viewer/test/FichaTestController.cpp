/*
 * Runs one test card from loading to verdict. LoadFicha requests the picture and narrations and
 * connects the view's clicks; the picture's callback then builds the answer area. A click on an
 * answer or key brings up the check button, and the check leads to Success or to Fail, which lets
 * the child try again. ClearFicha must come between two cards, since LoadFicha adds connections
 * without removing the old ones.
 */
#include "app/viewer/test/FichaTestController.h"

#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/test/ContainerResultadoController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/test/TestUIController.h"

namespace Tavol_Visores {

using Tavol_Content::FichaStatus;
using Tavol_Content::TFicha;

TestUIController* FichaTestController::Ui() const {
  FichaViewController* view = View();
  // The view may be absent, so callers test this result for null each time.
  return view != nullptr ? view->testUIController.get() : nullptr;
}

void FichaTestController::LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> info) {
  fichaInfo = info;
  fichaTestInfo = std::dynamic_pointer_cast<const Tavol_Content::FichaTest_SO>(info);
  status = FichaStatus::Loading;
  // A choice left from the card before must not be judged against this one.
  idAnswerSelected_.clear();
  FichaViewController* view = View();
  // The cast gives null for a card of another kind, and then nothing is requested or connected.
  if (view == nullptr || fichaTestInfo == nullptr) return;
  if (kShowFichaIds) view->ShowFichaIdForDebug(info->id);
  view->ShowItemsForFichaType(TFicha::TEST_BOTONERA);
  // The answer area waits for the picture, because Init needs the sprite together with the
  // buttons.
  LoadImagenCentral([this](SpriteRef sprite) { BuildCard(std::move(sprite)); });
  LoadPrimaryNarration();
  LoadSecondaryNarration();
  view->SetEnunciado(info->enunciado);
  view->SetPlanteamiento(info->textoPlanteamiento);
  // The check on the previous card left the keypad and check button blocked if it was a success.
  view->UnblockKeypad();
  view->UnblockCheckButton();
  connections_.push_back(
      view->eventOnBtnAnswerClicked.Connect([this](const std::string& id) { OnBtnAnswerClicked(id); }));
  connections_.push_back(view->eventOnBtnCheckClicked.Connect([this] { OnBtnCheckClicked(); }));
  connections_.push_back(view->eventOnBtnKeypadClicked.Connect([this](int key) { OnBtnKeypadClicked(key); }));
  // Comes last, once the picture and both narrations have been requested, so that the check has
  // them to wait for.
  StartCheckForAsyncItemsLoaded();
}

void FichaTestController::LoadImagenCentral(std::function<void(SpriteRef)> callback) {
  LoadSpriteCounted(fichaTestInfo->imagenCentral, std::move(callback),
                    "[FichaTestController] ERROR: No se ha podido cargar la imagen central");
}

void FichaTestController::BuildCard(SpriteRef sprite) {
  TestUIController* ui = Ui();
  FichaViewController* view = View();
  // The callback can arrive after LoadFicha has returned, so the view is looked up and tested
  // again.
  if (ui == nullptr || view == nullptr) return;
  // The font size is converted by a plain cast, so the numbers in the content must match the order
  // of FontSizesForFichas.
  ui->Init(std::move(sprite), fichaTestInfo->palabraClaveInicial, fichaTestInfo->botones,
           static_cast<FontSizesForFichas>(fichaTestInfo->textoContenedorResultado),
           fichaTestInfo->idRespuestaCorrecta);
  // Numeric cards take one digit, which the next key replaces, so the undo key goes and the zero
  // takes the wide form.
  if (fichaTestInfo->botoneraNumerica) {
    view->ShowNumericKeypad();
    view->HideKeypadBackButton();
    view->ShowBtnZeroTripleSize();
  }
}

void FichaTestController::OnBtnAnswerClicked(const std::string& idAnswer) {
  idAnswerSelected_ = idAnswer;
  if (FichaViewController* view = View()) view->ShowCheckButtonWithDelay(0.5f);
}

void FichaTestController::OnBtnKeypadClicked(int keyNumber) {
  keyNumberSelected_ = keyNumber;
  if (FichaViewController* view = View()) view->ShowCheckButtonWithDelay(0.5f);
}

void FichaTestController::OnBtnCheckClicked() {
  if (FichaViewController* view = View()) {
    // Blocked before the verdict, so that a second tap cannot report the same answer twice; only
    // the failure path unblocks again.
    view->BlockCheckButton();
    view->BlockKeypad();
    view->HideCheckButtonWithDelay(0.3f);
  }
  if (IsSolutionSuccess()) {
    Success();
  } else {
    StartTask(Fail());
  }
}

bool FichaTestController::IsSolutionSuccess() const {
  if (fichaTestInfo == nullptr) return false;
  if (fichaTestInfo->botoneraNumerica) {
    TestUIController* ui = Ui();
    // The typed text itself is compared: with "7" as the correct id, a box showing "7" is right
    // and one showing "07" is not.
    return ui != nullptr && ui->GetContainerSolutionText() == fichaTestInfo->idRespuestaCorrecta;
  }
  return idAnswerSelected_ == fichaTestInfo->idRespuestaCorrecta;
}

void FichaTestController::ShowPalabraFinal() {
  // Needs a loaded card, as fichaTestInfo is read without a test; on the way from the check button
  // IsSolutionSuccess has already proved it. An empty final word leaves the first one in place.
  if (TestUIController* ui = Ui(); ui != nullptr && !fichaTestInfo->palabraClaveFinal.empty()) {
    ui->ShowFinalWord(fichaTestInfo->palabraClaveFinal);
  }
}

void FichaTestController::ShowPlanteamientoFinal() {
  if (FichaViewController* view = View();
      view != nullptr && !fichaTestInfo->textoPlanteamientoFinal.empty()) {
    view->ShowFinalPlatenamiento(fichaTestInfo->textoPlanteamientoFinal);
  }
}

void FichaTestController::Success() {
  status = FichaStatus::Completed;
  if (TestUIController* ui = Ui()) {
    ui->ShowAsSuccess();
    ui->SetResultContainerStatus(TStatusContainerResultado::SHOWING_SOLUTION);
  }
  // Narrations stop before the final texts appear and the success is reported.
  if (FichaViewController* view = View()) view->StopNarrations();
  ShowPalabraFinal();
  ShowPlanteamientoFinal();
  ReportSuccess();
}

engine::Task FichaTestController::Fail() {
  // Handed over as a callback, so the unblocking and the error colours happen when ReportFailure
  // runs it, not when Fail starts.
  std::function<void()> showFailed = [this] {
    if (FichaViewController* view = View()) {
      view->UnblockKeypad();
      view->UnblockCheckButton();
    }
    if (TestUIController* ui = Ui()) {
      ui->ShowAsFailed();
      ui->SetResultContainerStatus(TStatusContainerResultado::ERROR);
    }
  };
  engine::Task report = ReportFailure(showFailed);
  co_await report;
}

void FichaTestController::ClearFicha() {
  // Nothing of the card that leaves runs on into the next one (narrations, pending checks).
  StopAllTasks();
  if (TestUIController* ui = Ui()) ui->Clear();
  connections_.clear();
  fails = 0;
  ReleaseAssets();
}

}  // namespace Tavol_Visores
