#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Tavol_Visores {

// Tints the viewer's background for the mode it was opened in.
class VisorBackgroundColorChanger : public engine::Behaviour {
 public:
  engine::Color colorStandard{0.34901962f, 0.7647059f, 0.8156863f, 1};
  engine::Color colorRobot{0.31764707f, 0.14509805f, 0.5137255f, 1};
  ObjectRef background;  // this object when unset

  engine::Color appliedColor() const { return applied_; }
  std::string KindName() const override { return "VisorBackgroundColorChanger"; }

 protected:
  void Awake() override;

 private:
  engine::Color applied_{};
};

}  // namespace Tavol_Visores
