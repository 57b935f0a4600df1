#pragma once

#include <string>

#include "engine/core/Component.h"

namespace Tavol_UI {

// Gives its layout element a narrow width on narrow screens and a wide one on wide screens: when it
// starts, the element gets minWidth as its minimum and maxWidth as its preferred width, and the object is
// fitted to the minimum when the screen's aspect ratio (width over height) is at most
// aspectRatioForMinimunSize, to the preferred width otherwise.
class UI_Width_By_AspectRatio : public engine::Behaviour {
 public:
  // The reference canvas's ratio when the world has no screen (1280 x 800).
  static constexpr float kDefaultAspectRatio = 1.6f;

  float minWidth = 0;
  float maxWidth = 0;
  float aspectRatioForMinimunSize = 1.5f;

  // True when the last fit chose the minimum width.
  bool fittedToMinimum() const { return fittedToMinimum_; }

  std::string KindName() const override { return "UI_Width_By_AspectRatio"; }

 protected:
  void Start() override;

 private:
  bool fittedToMinimum_ = false;
};

}  // namespace Tavol_UI
