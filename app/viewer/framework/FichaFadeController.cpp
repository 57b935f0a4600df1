/*
 * Moves the opacity of a group towards 1 or 0 over time, with one fade at a time: a new request
 * stops the running one and continues from the opacity reached so far.
 */
#include "app/viewer/framework/FichaFadeController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

void FichaFadeController::FadeIn() { FadeTo(1.0f); }
void FichaFadeController::FadeOut() { FadeTo(0.0f); }

void FichaFadeController::FadeTo(float alpha) {
  targetAlpha_ = alpha;
  const ObjectRef target = group ? group : ObjectRef(&gameObject());
  StopTask(fade_);
  // No fade runs on an inactive object; the final opacity is set directly, so it is already right
  // when the object is shown.
  if (!gameObject().activeInHierarchy()) {
    widgets::SetGroupAlpha(target.get(), alpha);
    return;
  }
  // A fade out interrupted at 0.4 by FadeIn goes from 0.4 to 1, still taking the full timeFade.
  fade_ = StartTask(effects::Value(world().clock(), widgets::GetGroupAlpha(target.get()), alpha, timeFade,
                                   ViewerEase::LINEAR, 0,
                                   [target](float a) { widgets::SetGroupAlpha(target.get(), a); }));
}

}  // namespace Tavol_Visores
