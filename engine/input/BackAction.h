#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {

class Button;
class World;

// What Escape (the Android back key) does on a screen. A screen puts one on its root, bound to its back
// button or with a handler of its own; every panel that opens in front of a screen (a message, a
// confirmation, a pop-up, a gate) puts one marked `inFront` on the object it shows and hides.
//
// The key asks the panels in front first, as a stack: of the active ones, the one opened last (on a tie,
// the last in draw order) answers, and it takes the key even when it has nothing to do, so a panel that
// cannot be closed at the moment keeps the screen behind it out of reach. With no panel in front, the
// last active screen action in draw order answers; a screen with none (the start screen) does nothing.
// A bound button is pressed as a tap would press it: nothing happens while it is inactive or not
// interactable, so a back button hidden or blocked on some screen state stays out of reach of the key too.
class BackAction : public Behaviour {
 public:
  // The button the key presses; when not set, the button on this object (if any).
  WeakRef<Button> button;
  Event<> onBack;
  // A panel in front of the screen: asked before every screen action while it is active.
  bool inFront = false;

  // Presses the button (when bound) and raises onBack.
  void Run();

  // When this action last became active, counted per world (0: never); the panel stack's order.
  std::uint64_t openedOrder() const { return openedOrder_; }

  std::string KindName() const override { return "BackAction"; }

 protected:
  void OnEnable() override;

 private:
  std::uint64_t openedOrder_ = 0;
};

// The back action that Escape runs now: the panel in front opened last, else the last active screen
// action in draw order (null: none).
BackAction* CurrentBackAction(const World& world);

}  // namespace engine
