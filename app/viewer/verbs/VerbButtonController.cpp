/*
 * Keeps the state of one word button and draws the look that belongs to it. Click only reports the
 * press; the option that owns the button decides and calls SetStatus back.
 */
#include "app/viewer/verbs/VerbButtonController.h"

#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void VerbButtonController::SetWithInfo(const VerbButtonInfo& info) {
  info_ = info;
  widgets::SetText(title.get(), info.title);
  status_ = TVerbButtonStatus::OFFLINE;
}

std::optional<VerbButtonLook> VerbButtonController::GetStyleForStatus(TVerbButtonStatus status) const {
  // Without styles, or without one for this status, SetStatus still changes the state but leaves
  // the colours and the sprite as they are.
  if (styles == nullptr) return std::nullopt;
  for (const VerbButtonLook& style : *styles) {
    if (style.status == status) return style;
  }
  return std::nullopt;
}

void VerbButtonController::SetStatus(TVerbButtonStatus status) {
  // A repeated status returns here, so the pop animation does not start again.
  if (status == status_) return;
  status_ = status;
  if (const std::optional<VerbButtonLook> style = GetStyleForStatus(status)) {
    widgets::SetTextColor(title.get(), style->fontColor);
    widgets::SetSpriteKey(imgBackground ? imgBackground.get() : &gameObject(), style->sprButton);
  }
  if ((status == TVerbButtonStatus::SUCCESS || status == TVerbButtonStatus::ERROR) &&
      gameObject().activeInHierarchy()) {
    // Ends a pop still under way, so two tasks never scale the same button at once.
    StopTask(pop_);
    pop_ = StartTask(effects::Scale(&gameObject(), {0, 0, 1}, {1, 1, 1}, 0.3f, ViewerEase::SPRING, 0));
  }
}

void VerbButtonController::PlaySoundClick() {
  if (!widgets::IsAudioPlaying(audioSource.get())) widgets::PlayAudio(audioSource.get());
}

void VerbButtonController::Click() {
  // Only an OFFLINE button reacts, so a word marked wrong cannot be pressed again until choosing
  // another word sets it back to OFFLINE.
  if (blocked_ || status_ != TVerbButtonStatus::OFFLINE) return;
  PlaySoundClick();
  eventOnVerbButtonClicked.Invoke(this);
}

}  // namespace Tavol_Visores
