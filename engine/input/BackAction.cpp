/*
 * Finds the back action that answers the key by walking the roots in draw order, and runs it.
 */
#include "engine/input/BackAction.h"

#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/widgets/Button.h"

namespace engine {
namespace {

// Visits an object before its children and overwrites last each time, so the action drawn on top
// is the one left; an inactive object hides its whole subtree.
void Collect(const GameObject& object, BackAction*& last) {
  if (!object.activeInHierarchy()) return;
  for (BackAction* action : object.GetComponents<BackAction>()) {
    if (action->isActiveAndEnabled()) last = action;
  }
  for (const auto& child : object.children()) Collect(*child, last);
}

}  // namespace

void BackAction::Run() {
  Button* b = button ? button.get() : gameObject().GetComponent<Button>();
  if (b != nullptr && b->gameObject().activeInHierarchy()) b->Click();
  onBack.Invoke();
}

BackAction* CurrentBackAction(const World& world) {
  BackAction* last = nullptr;
  for (GameObject* root : RootsInDrawOrder(world)) Collect(*root, last);
  return last;
}

}  // namespace engine
