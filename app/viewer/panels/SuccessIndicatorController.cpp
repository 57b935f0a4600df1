/*
 * Shows or hides one result mark, choosing its sprite by success or failure and growing it from
 * nothing when its object is active.
 */
#include "app/viewer/panels/SuccessIndicatorController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

void SuccessIndicatorController::Awake() {
  // A Show that came before Awake has already set shown_, so the mark it turned on is left alone.
  if (!shown_) widgets::SetImageEnabled(Image(), false);
}

engine::GameObject* SuccessIndicatorController::Image() const { return image ? image.get() : &gameObject(); }

void SuccessIndicatorController::Show(bool success) {
  shown_ = true;
  success_ = success;
  engine::GameObject* img = Image();
  widgets::SetSpriteKey(img, success ? sprSuccess : sprFail);
  widgets::SetImageEnabled(img, true);
  // A second Show within 0.3 seconds ends the running effect first, so two effects never fight
  // over the scale.
  StopTask(effect_);
  if (gameObject().activeInHierarchy()) {
    effect_ = StartTask(effects::Scale(img, {0, 0, 1}, {1, 1, 1}, 0.3f, ViewerEase::SPRING, 0));
  } else {
    // An effect stopped halfway may have left the mark small, so full size is set directly.
    img->rect().localScale = {1, 1, 1};
  }
}

void SuccessIndicatorController::Hide() {
  shown_ = false;
  StopTask(effect_);
  widgets::SetImageEnabled(Image(), false);
}

}  // namespace Tavol_Visores
