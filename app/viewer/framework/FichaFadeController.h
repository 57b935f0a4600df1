#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// Fades the card area (its transparency group) in and out.
class FichaFadeController : public engine::Behaviour {
 public:
  float timeFade = 0.25f;
  ObjectRef group;  // this object when unset

  void FadeIn();
  void FadeOut();
  // The opacity the fades last asked for (1 opaque, 0 transparent).
  float targetAlpha() const { return targetAlpha_; }
  std::string KindName() const override { return "FichaFadeController"; }

 private:
  void FadeTo(float alpha);
  float targetAlpha_ = 1.0f;
  engine::TaskHandle fade_;
};

}  // namespace Tavol_Visores
