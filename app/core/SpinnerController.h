#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {
class Image;
}

namespace Tavol_UI {

// A full-screen loading spinner over a white background of three strengths.
class SpinnerController : public engine::Behaviour {
 public:
  enum class SpinnerMode {
    WHITE_OPAQUE = 0,
    WHITE_SEMI_TRANSPARENT = 1,
    TRANSPARENT = 2,
  };

  static constexpr float kDegreesPerSecond = 100.0f;

  // The full-screen background picture (activated while spinning, tinted for the mode) and the picture
  // that turns.
  engine::WeakRef<engine::Image> panel;
  engine::WeakRef<engine::GameObject> spinner;

  // Ignored while spinning; otherwise colours the background for the mode, shows it and starts turning.
  void Show(SpinnerMode mode);
  void Hide();
  bool IsSpinning() const { return spinning_; }
  SpinnerMode mode() const { return mode_; }
  // The background's colour: white with the mode's opacity (1, 0.6 or 0).
  engine::Color backgroundColor() const { return backgroundColor_; }

  std::string KindName() const override { return "SpinnerController"; }

 protected:
  void Update() override;

 private:
  bool spinning_ = false;
  SpinnerMode mode_ = SpinnerMode::WHITE_OPAQUE;
  engine::Color backgroundColor_{1, 1, 1, 1};
};

}  // namespace Tavol_UI
