/*
 * Runs one panel that serves two messages, the warning before leaving and the level-up notice,
 * told apart by mode. Each message sets mode, picture, texts and buttons, then Show turns the
 * canvas on and starts the effects and the sound. Button clicks only raise the event that fits
 * mode; closing the panel takes a separate call to Hide. hiding_ links the two directions: it is
 * set while a hide is pending, and in that time clicks are ignored.
 */
#include "app/viewer/robot/FlotanteRobotMessagesController.h"

#include "app/core/ScreenServices.h"
#include "app/core/TextCase.h"
#include "app/core/UI_Effects.h"
#include "app/viewer/ViewerWidgets.h"
#include "engine/audio/AudioSource.h"
#include "engine/widgets/Image.h"

namespace Tavol_Robot {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::TranslatedText;
namespace widgets = Tavol_Visores::widgets;

void FlotanteRobotMessagesController::SetTexts(LocalizedTextsDefinitions title,
                                               LocalizedTextsDefinitions description) {
  widgets::SetText(txtTitle.get(), TranslatedText(translations, title));
  widgets::SetText(txtDescription.get(), TranslatedText(translations, description));
}

// A null sprite keeps the picture already there.
void FlotanteRobotMessagesController::SetAvatar(const engine::SpriteHandle& sprite) {
  engine::GameObject* avatar = imgRobotAvatar.get();
  engine::Image* image = avatar != nullptr ? avatar->GetComponent<engine::Image>() : nullptr;
  if (image != nullptr && sprite != nullptr) image->SetSprite(sprite);
}

void FlotanteRobotMessagesController::ShowExitMessage(const engine::SpriteHandle& sprRobotAvatar) {
  mode = TMode::EXIT;
  SetAvatar(sprRobotAvatar);
  SetTexts(LocalizedTextsDefinitions::VISOR_ROBOTMESSAGES_PERDERAS_PUNTOS,
           LocalizedTextsDefinitions::VISOR_ROBOTMESSAGES_SI_QUIERES_SALIR);
  // Both buttons are set each time because the level-up message may have left cancel off.
  widgets::SetActive(btnAccept.get(), true);
  widgets::SetActive(btnCancel.get(), true);
  Show();
}

void FlotanteRobotMessagesController::ShowLevelUpMessage(const engine::SpriteHandle& sprRobotAvatar) {
  mode = TMode::LEVEL_CHANGED;
  SetAvatar(sprRobotAvatar);
  SetTexts(LocalizedTextsDefinitions::VISOR_ROBOTMESSAGES_SUBES_NIVEL,
           LocalizedTextsDefinitions::VISOR_ROBOTMESSAGES_PREGUNTAS_MAS_COMPLICADAS);
  widgets::SetActive(btnAccept.get(), true);
  widgets::SetActive(btnCancel.get(), false);
  Show();
}

void FlotanteRobotMessagesController::Show() {
  // Calls off a pending hide: HideTask tests this flag after its wait and then leaves the canvas
  // on.
  hiding_ = false;
  auto caption = [](engine::GameObject* button, LocalizedTextsDefinitions id) {
    widgets::SetText(button, Tavol_Utils::ToUpperText(TranslatedText(nullptr, id)));
  };
  caption(txtBtnAccept.get(), LocalizedTextsDefinitions::VARIOS_ACEPTAR);
  caption(txtBtnCancel.get(), LocalizedTextsDefinitions::VARIOS_CANCELAR);
  widgets::SetActive(canvas.get(), true);
  if (engine::GameObject* avatar = imgRobotAvatar.get()) {
    if (auto* effects = avatar->GetComponent<Tavol_UI::UI_Effects>()) effects->StartPulse(0.5f, 1.05f);
  }
  if (engine::GameObject* panel = box.get()) {
    if (auto* effects = panel->GetComponent<Tavol_UI::UI_Effects>()) {
      effects->ShowWithScale(kShowSeconds, Tavol_UI::TAnimationEase::LINEAR, 0);
    }
  }
  PlayAudioShow();
}

void FlotanteRobotMessagesController::Hide() { HideWithEffect(); }

void FlotanteRobotMessagesController::HideWithEffect() {
  // A repeated call, or one while the canvas is off, does nothing, so one hide plays one sound and
  // starts one task.
  if (hiding_ || !IsShown()) return;
  hiding_ = true;
  PlayAudioHide();
  if (engine::GameObject* panel = box.get()) {
    if (auto* effects = panel->GetComponent<Tavol_UI::UI_Effects>()) effects->HideWithScale(kHideSeconds, 0);
  }
  StartTask(HideTask());
}

engine::Task FlotanteRobotMessagesController::HideTask() {
  // The wait of 0.3 s outlasts the 0.15 s shrink, so the canvas goes off only after the box has
  // scaled away.
  co_await engine::WaitForSeconds(kHiddenAfterSeconds);
  if (!hiding_) co_return;  // shown again meanwhile
  hiding_ = false;
  widgets::SetActive(canvas.get(), false);
  if (engine::GameObject* avatar = imgRobotAvatar.get()) {
    if (auto* effects = avatar->GetComponent<Tavol_UI::UI_Effects>()) effects->StopPulse();
  }
}

void FlotanteRobotMessagesController::Play(const engine::AudioClipHandle& clip) {
  engine::GameObject* object = audioSource.get();
  auto* source = object != nullptr ? object->GetComponent<engine::AudioSource>() : nullptr;
  if (source != nullptr && clip != nullptr) source->PlayOneShot(clip);
}

void FlotanteRobotMessagesController::PlayAudioShow() { Play(clipShow); }
void FlotanteRobotMessagesController::PlayAudioHide() { Play(clipHide); }

void FlotanteRobotMessagesController::ClickBtnAccept() {
  // The canvas is still active while the box shrinks, so hiding_ must be tested too or a late tap
  // would raise the event.
  if (hiding_ || !IsShown()) return;
  if (mode == TMode::LEVEL_CHANGED) {
    eventOnContinueAfterLevelChanged.Invoke();
  } else {
    eventOnContinueExit.Invoke();
  }
}

// Goes through the button handlers, so their checks for a hidden or closing panel hold here as
// well.
void FlotanteRobotMessagesController::ClickBack() {
  if (mode == TMode::LEVEL_CHANGED) {
    ClickBtnAccept();
  } else {
    ClickBtnCancel();
  }
}

void FlotanteRobotMessagesController::ClickBtnCancel() {
  if (hiding_ || !IsShown()) return;
  // With the level-up message there is nothing to cancel, so no event is raised.
  if (mode == TMode::EXIT) eventOnCancelExit.Invoke();
}

}  // namespace Tavol_Robot
