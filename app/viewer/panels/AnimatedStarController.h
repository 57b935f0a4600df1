#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

// Carries the destination star.
using EventAnimatedStarMovedToDestination = engine::Event<engine::GameObject*>;

// The star that flies from the card to its place on the stars panel along a curved path. Its object is
// anchored at its parent's bottom-left corner, so its anchored position is a point of the parent's
// local space.
class AnimatedStarController : public engine::Behaviour {
 public:
  static constexpr float kDelayBeforeFlight = 0.8f;
  static constexpr float kFlightDuration = 0.3f;

  // The path's middle control point and end point, in the parent's local space.
  engine::Vector2 trTangentOutPathStarAnimated{0, 0};
  engine::Vector2 trDestinationPointAtPathStarAnimated{0, 0};
  ObjectRef image;        // the star picture, off while not flying
  ObjectRef audioSource;  // the whoosh
  EventAnimatedStarMovedToDestination OnAnimatedStarMovedToDestination;

  void MoveToPosition(engine::GameObject& destinationStar);
  // Where the star starts (captured when the object is created).
  engine::Vector2 startPosition() const { return startPosition_; }
  bool IsFlying() const { return flying_; }
  std::string KindName() const override { return "AnimatedStarController"; }

 protected:
  void Awake() override;

 private:
  engine::Task Fly(engine::WeakRef<engine::GameObject> destination);
  engine::Vector2 PointOnPath(float t) const;
  engine::Vector2 LocalPointOf(const engine::GameObject& other) const;
  engine::Vector2 startPosition_{0, 0};
  bool flying_ = false;
  engine::TaskHandle flight_;
};

}  // namespace Tavol_Visores
