/*
 * Switches a star between its three looks and keeps whether its card is already played. The
 * setters go through ShowLook, which changes the sprite and can replay a pop-in scale. Init
 * records the state without touching the picture, so a completed star lights up only once
 * EnableWithEffect is called.
 */
#include "app/viewer/panels/StarController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

void StarController::Init(bool completed) { completed_ = completed; }

void StarController::ShowLook(Look look, bool withEffect) {
  look_ = look;
  engine::GameObject* img = image ? image.get() : &gameObject();
  widgets::SetSpriteKey(img, look == Look::Enabled  ? sprStarEnabled
                             : look == Look::Failed ? sprStarFailed
                                                    : sprStarNotEnabled);
  if (!withEffect) return;
  StopTask(effect_);
  img->rect().localScale = {0, 0, 1};
  if (gameObject().activeInHierarchy()) {
    effect_ = StartTask(effects::Scale(img, {0, 0, 1}, {1, 1, 1}, 0.3f, ViewerEase::SPRING, 0));
  } else {
    // No task is started on an inactive object, so the zero scale set above must be undone here or
    // the star would stay invisible.
    img->rect().localScale = {1, 1, 1};
  }
}

void StarController::EnableWithEffect() {
  if (completed_) ShowLook(Look::Enabled, true);
}

void StarController::SetAsSuccess() {
  ShowLook(Look::Enabled, true);
  PlayParticles();
  completed_ = true;
}

void StarController::SetAsFailed() {
  ShowLook(Look::Failed, false);
  // A failed star counts as completed too, so the panel moves on to the next one.
  completed_ = true;
}

void StarController::SetAsDisabled() {
  ShowLook(Look::NotEnabled, true);
  completed_ = false;
}

void StarController::PlayParticles() {
  engine::GameObject* sparkle = particles.get();
  if (sparkle == nullptr || !gameObject().activeInHierarchy()) return;
  StopTask(particlesEffect_);
  sparkle->SetActive(true);
  const ObjectRef ref(sparkle);
  particlesEffect_ = StartTask(
      effects::Scale(sparkle, {0.2f, 0.2f, 1}, {1.6f, 1.6f, 1}, 0.45f, ViewerEase::EASE_OUT, 0, [ref] {
        // The sparkle hides itself after growing; the check covers its object being gone by then.
        if (ref) ref->SetActive(false);
      }));
}

}  // namespace Tavol_Visores
