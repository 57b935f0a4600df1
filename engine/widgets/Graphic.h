#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Something drawn on a canvas (an image or a text): its colour, and whether it catches the pointer.
// The colour the renderer uses is DrawColor(): the authored colour times the transition tint a button
// applies (so a pressed look never overwrites the authored colour) times the effective alpha of the
// canvas groups above it.
class Graphic : public Behaviour {
 public:
  Color color = Color::White();
  // Caught by the pointer (raycasts) when the object is active and no group above lets raycasts through.
  bool raycastTarget = true;
  // Set by a button's colour transition; white (no change) otherwise.
  Color transitionTint = Color::White();

  float alpha() const { return color.a; }
  void SetAlpha(float alpha) { color.a = alpha; }
  Color DrawColor() const;
  // The same with the groups' alpha already known (EffectiveAlpha of the object), as the renderer carries
  // it down the tree.
  Color DrawColorWithGroupAlpha(float groupAlpha) const;

  std::string KindName() const override { return "Graphic"; }
};

}  // namespace engine
