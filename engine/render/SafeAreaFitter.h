#pragma once

#include "engine/core/Component.h"

namespace engine {

// Keeps its object inside the screen's safe area: sets its anchors to the safe area each frame it changes
// (with no size or offset of its own). Without a Screen service the object fills its parent.
class SafeAreaFitter : public Behaviour {
 public:
  std::string KindName() const override { return "SafeAreaFitter"; }

 protected:
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
};

}  // namespace engine
