#pragma once

#include <string>

#include "engine/core/Component.h"

namespace engine {

class GameObject;

// Fades, disables or lets the pointer through a whole subtree. Groups multiply down the tree (alpha) and
// combine with AND (interactable, blocksRaycasts) until a group with ignoreParentGroups; disabled groups
// count as absent.
class CanvasGroup : public Behaviour {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  std::string KindName() const override { return "CanvasGroup"; }
};

// The values that hold for an object through the groups on it and its ancestors.
float EffectiveAlpha(const GameObject& object);
bool EffectiveInteractable(const GameObject& object);
bool EffectiveBlocksRaycasts(const GameObject& object);

}  // namespace engine
