#pragma once

#include "engine/core/Component.h"

namespace engine {

// Keeps its object inside the screen's safe area: sets its anchors to the safe area each frame it changes
// (with no size or offset of its own). Without a Screen service the object fills its parent.
// With an edge, the object instead covers the strip between that edge of the canvas and the safe area
// (a notch's background): nothing at all where the screen has no inset on that side (the room a wide or
// portrait window has beyond the layout's frame is not an inset).
class SafeAreaFitter : public Behaviour {
 public:
  enum class Fit { SafeArea, LeftInset, RightInset, TopInset, BottomInset };
  Fit fit = Fit::SafeArea;

  std::string KindName() const override { return "SafeAreaFitter"; }

 protected:
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
};

}  // namespace engine
