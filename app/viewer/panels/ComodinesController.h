#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The jokers panel: the count of jokers left and the bird that flies away when one is used.
class ComodinesController : public engine::Behaviour {
 public:
  static constexpr const char* kTriggerFly = "Fly";
  static constexpr const char* kTriggerFlyZurdos = "Fly_Zurdos";
  static constexpr const char* kTriggerReset = "Reset";
  static constexpr float kFlyOffset = 400;
  static constexpr float kFlyTime = 1.5f;

  ObjectRef txtNumComodines;
  ObjectRef bird;          // the resting bird
  ObjectRef birdAnimated;  // the flying bird (carries the animator)
  ObjectRef containerComodines;
  bool leftHanded = false;  // flies the other way for a left-handed player

  void SetWithComodines(int numComodines);
  void HideComodines();
  void ReduceComodines(int numComodines);
  void SetBirdToInitPosition();

  int numComodinesLeft() const { return numComodinesLeft_; }
  int numComodinesConsumed() const { return numComodinesConsumed_; }
  bool IsBirdFlying() const { return birdAnimated && birdAnimated->activeSelf(); }
  std::string KindName() const override { return "ComodinesController"; }

 protected:
  void Awake() override;

 private:
  void ShowNumber();
  void Fly();
  int numComodinesLeft_ = 0;
  int numComodinesConsumed_ = 0;
  engine::Vector2 birdStartPosition_{0, 0};
  engine::TaskHandle flight_;
  engine::TaskHandle pop_;
};

}  // namespace Tavol_Visores
