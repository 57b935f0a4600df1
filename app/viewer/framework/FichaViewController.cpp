/*
 * Runs the card screen: it switches on the widgets for one card kind, fills in the texts, plays
 * two narrations and passes check and keypad requests to their controllers. Both narrations pair a
 * clip with a status and a running task; a caller starts one and then polls the status until it
 * reads PLAYED. The secondary narration takes over from the primary, stopping it before its own
 * sound begins. The kind stored by ShowItemsForFichaType also decides whether StopNarrations
 * reaches the picture items. Clips have to be set before a narration starts, because the tasks
 * read them at that point.
 */
#include "app/viewer/framework/FichaViewController.h"

#include "app/viewer/BtnCheckController.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/framework/BtnNarrationController.h"
#include "app/viewer/images/SelectionWithImagesUIController.h"
#include "app/viewer/test/KeypadController.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

using Tavol_Content::TFicha;

// All five kind containers are compared with the same type, so at most one is active, and a type
// that matches none leaves them all inactive. The secondary status returns to NOT_PLAYED so that a
// wait on the new card is not satisfied by a PLAYED left from the last one.
void FichaViewController::ShowItemsForFichaType(TFicha type) {
  typeFicha = type;
  secondaryNarrationPlayStatus = AudioStatus::NOT_PLAYED;
  widgets::SetActive(containerFichaTest.get(), type == TFicha::TEST_BOTONERA);
  widgets::SetActive(containerFichaSelectionItemsWithImage.get(), type == TFicha::SELECCION_CON_IMAGENES);
  widgets::SetActive(containerFichasSelectionItemsWithButtons.get(), type == TFicha::SELECCION_CON_BOTONES);
  widgets::SetActive(containerFichasVerbFormsHorizontal.get(), type == TFicha::VERBOS_HORIZONTAL);
  widgets::SetActive(containerFichasVerbFormsVertical.get(), type == TFicha::VERBOS_VERTICAL);
  // Picture cards hide the problem text, although their LoadFicha still sets it.
  widgets::SetActive(containerPlanteamiento.get(), type != TFicha::SELECCION_CON_IMAGENES);
  // Other kinds leave the earlier reference in place, so it describes the current card only while
  // typeFicha is one of the two verb kinds.
  if (type == TFicha::VERBOS_HORIZONTAL) verbFormsUIController = verbFormsHorizontalUIController;
  if (type == TFicha::VERBOS_VERTICAL) verbFormsUIController = verbFormsVerticalUIController;
}

void FichaViewController::SetEnunciado(const std::string& text) {
  enunciado_ = text;
  widgets::SetText(txtEnunciado.get(), text);
}

void FichaViewController::SetPlanteamiento(const std::string& text) {
  planteamiento_ = text;
  widgets::SetText(txtPlanteamiento.get(), text);
}

// The stored text is replaced as well, so planteamientoText() returns the final wording from then
// on.
void FichaViewController::ShowFinalPlatenamiento(const std::string& text) { SetPlanteamiento(text); }

void FichaViewController::ShowFichaIdForDebug(const std::string& id) {
  widgets::SetText(txtFichaId.get(), id);
}

void FichaViewController::SetClipForPrimaryNarration(AudioClipRef clip) {
  primaryClip_ = clip;
  SetAudioClip(audioSourcePrimaryNarration.get(), std::move(clip));
}

void FichaViewController::SetClipForSecondaryNarration(AudioClipRef clip) {
  secondaryClip_ = clip;
  SetAudioClip(audioSourceSecondaryNarration.get(), clip);
  if (auto* button = btnNarrationController.get()) {
    // A null clip hides the button without handing it the null; SetClip is reached only with a
    // real clip.
    if (clip == nullptr) {
      button->HideButton();
    } else {
      button->ShowButton();
      button->SetClip(clip);
    }
  }
}

void FichaViewController::PlayPrimaryNarration() {
  // The old task has to go first: left running, it could write its own status changes over those
  // of the new one.
  StopTask(primaryTask_);
  primaryTask_ = StartTask(PrimaryNarrationTask());
}

void FichaViewController::PlaySecondaryNarration() {
  // A narration already playing is left alone (the task would end at once anyway).
  if (secondaryNarrationPlayStatus == AudioStatus::PLAYING &&
      widgets::IsAudioPlaying(audioSourceSecondaryNarration.get())) {
    return;
  }
  // This is also reached when the status still says PLAYING but the sound has ended, so a request
  // in that short gap starts the narration again.
  StopTask(secondaryTask_);
  secondaryTask_ = StartTask(SecondaryNarrationTask());
}

// With no clip the status still passes through PLAYING for at least a frame and then becomes
// PLAYED, so callers need no special case for a card without this narration.
engine::Task FichaViewController::PrimaryNarrationTask() {
  engine::GameObject* source = audioSourcePrimaryNarration.get();
  if (primaryClip_ != nullptr && !IsClipLoaded(primaryClip_)) {
    // A clip that is not loaded counts as played at once; a sequence waiting on the status would
    // otherwise never move on.
    primaryNarrationPlayStatus = AudioStatus::PLAYED;
    engine::Log::Warning("ATENCION: El audio de la narracion principal no esta en estado LOADED");
    co_return;
  }
  if (primaryClip_ != nullptr) widgets::PlayAudio(source);
  primaryNarrationPlayStatus = AudioStatus::PLAYING;
  co_await engine::NextFrame();
  co_await engine::WaitWhile([this] { return widgets::IsAudioPlaying(audioSourcePrimaryNarration.get()); });
  primaryNarrationPlayStatus = AudioStatus::PLAYED;
}

engine::Task FichaViewController::SecondaryNarrationTask() {
  engine::GameObject* source = audioSourceSecondaryNarration.get();
  if (source == nullptr) {
    secondaryNarrationPlayStatus = AudioStatus::PLAYED;
    co_return;
  }
  if (secondaryClip_ != nullptr && !IsClipLoaded(secondaryClip_)) {
    secondaryNarrationPlayStatus = AudioStatus::PLAYED;
    engine::Log::Warning("ATENCION: El audio de la narracion secundaria no esta en estado LOADED");
    co_return;
  }
  if (widgets::IsAudioPlaying(source)) co_return;
  // Stopping the primary task skips its last line, so PLAYED is set here by hand. Without it, a
  // caller waiting for the primary narration to finish would wait forever.
  widgets::StopAudio(audioSourcePrimaryNarration.get());
  StopTask(primaryTask_);
  primaryNarrationPlayStatus = AudioStatus::PLAYED;
  if (secondaryClip_ != nullptr) widgets::PlayAudio(source);
  secondaryNarrationPlayStatus = AudioStatus::PLAYING;
  co_await engine::NextFrame();
  co_await engine::WaitWhile([this] { return widgets::IsAudioPlaying(audioSourceSecondaryNarration.get()); });
  secondaryNarrationPlayStatus = AudioStatus::PLAYED;
}

// Stopped tasks never reach their final assignment, so both statuses are forced to PLAYED, which
// releases anyone polling them. A caller that does not want the sequence to continue must record
// that beforehand, as Success does by setting Completed first.
void FichaViewController::StopNarrations() {
  primaryNarrationPlayStatus = AudioStatus::PLAYED;
  secondaryNarrationPlayStatus = AudioStatus::PLAYED;
  widgets::StopAudio(audioSourcePrimaryNarration.get());
  widgets::StopAudio(audioSourceSecondaryNarration.get());
  StopTask(primaryTask_);
  StopTask(secondaryTask_);
  // Picture items play through their own audio sources, which the two stops above do not touch.
  if (typeFicha == TFicha::SELECCION_CON_IMAGENES) {
    if (auto* images = selectionWithImagesUIController.get()) images->StopSelectionItemsNarrations();
  }
}

void FichaViewController::ShowCheckButtonWithDelay(float delay) {
  if (auto* b = btnCheckController.get()) b->Show(delay);
}
void FichaViewController::HideCheckButtonWithDelay(float delay) {
  if (auto* b = btnCheckController.get()) b->Hide(delay);
}
void FichaViewController::BlockCheckButton() {
  if (auto* b = btnCheckController.get()) b->Block();
}
void FichaViewController::UnblockCheckButton() {
  if (auto* b = btnCheckController.get()) b->Unblock();
}

// A blocked button swallows the click, so once a listener has blocked it a second press cannot
// check the same answer again. With no button controller present the event is still raised.
void FichaViewController::ClickBtnCheck() {
  if (auto* b = btnCheckController.get(); b != nullptr && b->blocked()) return;
  eventOnBtnCheckClicked.Invoke();
}

// A press while the secondary narration sounds changes nothing, while a press during the primary
// one cuts it short once the secondary starts.
void FichaViewController::ClickBtnNarration() { PlaySecondaryNarration(); }

void FichaViewController::ShowNumericKeypad() {
  // The keypad calls from here on do nothing when the reference is empty, so a card may ask to
  // hide a keypad on a screen that has none.
  if (auto* k = keypadController.get()) k->ShowNumericKeypad();
}
void FichaViewController::HideKeypad() {
  if (auto* k = keypadController.get()) k->HideKeypad();
}
void FichaViewController::ShowKeypadBackButton() {
  if (auto* k = keypadController.get()) k->ShowBackButton();
}
void FichaViewController::HideKeypadBackButton() {
  if (auto* k = keypadController.get()) k->HideBackButton();
}
void FichaViewController::ShowBtnZeroTripleSize() {
  if (auto* k = keypadController.get()) k->ShowBtnZeroTripleSize();
}
void FichaViewController::BlockKeypad() {
  if (auto* k = keypadController.get()) k->Block();
}
void FichaViewController::UnblockKeypad() {
  if (auto* k = keypadController.get()) k->Unblock();
}

}  // namespace Tavol_Visores
