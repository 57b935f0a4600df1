#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {

class Button;
class World;

// What Escape (the Android back key) does on a screen. A screen puts one on its root, bound to its back
// button or with a handler of its own; a pop-up panel that must answer the key first puts one on its own
// object. The key runs the topmost active one (the last in draw order); a screen with none (the start
// screen) does nothing. A bound button is pressed as a tap would press it: nothing happens while it is
// inactive or not interactable, so a back button hidden or blocked on some screen state stays out of
// reach of the key too.
class BackAction : public Behaviour {
 public:
  // The button the key presses; when not set, the button on this object (if any).
  WeakRef<Button> button;
  Event<> onBack;

  // Presses the button (when bound) and raises onBack.
  void Run();

  std::string KindName() const override { return "BackAction"; }
};

// The back action that Escape runs now: the last active one in draw order (null: none).
BackAction* CurrentBackAction(const World& world);

}  // namespace engine
