#include "engine/input/BackAction.h"

#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/widgets/Button.h"

namespace engine {
namespace {

// The world's count of back actions that became active: the order of the panels in front.
struct BackActionOrder {
  std::uint64_t opened = 0;
};

struct Candidates {
  BackAction* screen = nullptr;  // the last active screen action in draw order
  BackAction* panel = nullptr;   // the panel in front opened last
};

// Whether `action` is in front of `best`: a panel inside another panel is in front of it, whichever
// became active first; otherwise the one opened last (the walk meets a later one in draw order after).
bool InFrontOf(const BackAction& action, const BackAction& best) {
  const GameObject& object = action.gameObject();
  const GameObject& other = best.gameObject();
  if (&object != &other) {
    if (object.IsChildOf(other)) return true;
    if (other.IsChildOf(object)) return false;
  }
  return action.openedOrder() >= best.openedOrder();
}

void Collect(const GameObject& object, Candidates& found) {
  if (!object.activeInHierarchy()) return;
  for (BackAction* action : object.GetComponents<BackAction>()) {
    if (!action->isActiveAndEnabled()) continue;
    if (!action->inFront) {
      found.screen = action;
    } else if (found.panel == nullptr || InFrontOf(*action, *found.panel)) {
      found.panel = action;
    }
  }
  for (const auto& child : object.children()) Collect(*child, found);
}

}  // namespace

void BackAction::OnEnable() {
  ServiceRegistry& services = world().services();
  BackActionOrder* order = services.Find<BackActionOrder>();
  if (order == nullptr) order = &services.Emplace<BackActionOrder>();
  openedOrder_ = ++order->opened;
}

void BackAction::Run() {
  Button* b = button ? button.get() : gameObject().GetComponent<Button>();
  if (b != nullptr && b->gameObject().activeInHierarchy()) b->Click();
  onBack.Invoke();
}

BackAction* CurrentBackAction(const World& world) {
  Candidates found;
  for (GameObject* root : RootsInDrawOrder(world)) Collect(*root, found);
  return found.panel != nullptr ? found.panel : found.screen;
}

}  // namespace engine
