/*
 * Shows and hides a loading panel and turns its picture while it is visible. `spinning_` guards
 * all three methods, so repeated Show or Hide calls have no effect.
 */
#include "app/core/SpinnerController.h"

#include "engine/core/World.h"
#include "engine/widgets/Image.h"

namespace Tavol_UI {
namespace {

float OpacityFor(SpinnerController::SpinnerMode mode) {
  switch (mode) {
    case SpinnerController::SpinnerMode::WHITE_OPAQUE:
      return 1.0f;
    case SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT:
      return 0.6f;
    case SpinnerController::SpinnerMode::TRANSPARENT:
      return 0.0f;
  }
  return 1.0f;
}

}  // namespace

void SpinnerController::Show(SpinnerMode mode) {
  // A different mode is ignored while spinning; Hide must come first.
  if (spinning_) {
    return;
  }
  mode_ = mode;
  backgroundColor_ = engine::Color{1, 1, 1, OpacityFor(mode)};
  if (engine::Image* background = panel.get()) {
    background->color = backgroundColor_;
    background->gameObject().SetActive(true);
  }
  spinning_ = true;
}

void SpinnerController::Hide() {
  if (!spinning_) {
    return;
  }
  spinning_ = false;
  if (engine::Image* background = panel.get()) {
    background->gameObject().SetActive(false);
  }
}

void SpinnerController::Update() {
  if (!spinning_) {
    return;
  }
  // Scaling by the frame time keeps the speed independent of the frame rate. The angle is not
  // reset, so the next Show continues from it.
  if (engine::GameObject* picture = spinner.get()) {
    // Rotation is counter-clockwise in canvas terms: clockwise turns subtract.
    picture->rect().rotation -= kDegreesPerSecond * static_cast<float>(world().clock().deltaTime());
  }
}

}  // namespace Tavol_UI
