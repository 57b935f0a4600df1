/*
 * Shows and hides the check button by animating its scale, with one task handle shared by both
 * directions so that a new effect replaces the running one; blocking is separate and changes only
 * whether it reacts.
 */
#include "app/viewer/BtnCheckController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

void BtnCheckController::Awake() { rect().localScale = {0, 0, 1}; }

void BtnCheckController::Show(float delay) {
  // A call during growth gets past this test and restarts from zero.
  if (rect().localScale.x >= 1.0f && targetShown_) return;
  targetShown_ = true;
  StopTask(effect_);
  if (!gameObject().activeInHierarchy()) {
    rect().localScale = {1, 1, 1};
    return;
  }
  // Grows from nothing with a spring, as the scale effect does.
  effect_ = StartTask(effects::Scale(&gameObject(), {0, 0, 1}, {1, 1, 1}, 0.15f, ViewerEase::SPRING, delay));
}

void BtnCheckController::Hide(float delay) {
  if (rect().localScale.x <= 0.0f && !targetShown_) return;
  targetShown_ = false;
  StopTask(effect_);
  if (!gameObject().activeInHierarchy()) {
    rect().localScale = {0, 0, 1};
    return;
  }
  // Starting from the current scale lets a half-grown button shrink without a jump.
  effect_ =
      StartTask(effects::Scale(&gameObject(), rect().localScale, {0, 0, 1}, 0.1f, ViewerEase::LINEAR, delay));
}

void BtnCheckController::Block() {
  blocked_ = true;
  widgets::SetInteractable(&gameObject(), false);
}

void BtnCheckController::Unblock() {
  blocked_ = false;
  widgets::SetInteractable(&gameObject(), true);
}

}  // namespace Tavol_Visores
