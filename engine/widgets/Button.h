#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/input/PointerEvents.h"
#include "engine/widgets/Graphic.h"

namespace engine {

enum class ButtonTransition { None, ColorTint };

// The tints of a button's target graphic in each state (multiplied into its colour when drawn).
struct ButtonColors {
  Color normalColor = Color::White();
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
};

// A clickable control. A click (press and release over the button) raises onClick when the button is
// interactable (its own flag and every canvas group above it). The pointer down and up events are raised
// for every press and release, interactable or not, so behaviours on the button (pressed looks, touch
// pads) can follow the finger; each carries the pointer's data. Drags are not taken by buttons, so a
// scroll view or touch surface behind them still receives them (use PointerEventTrigger for drag events
// on an object of its own).
class Button : public Behaviour,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
 public:
  Event<> onClick;
  Event<PointerEventData&> pointerDown;
  Event<PointerEventData&> pointerUp;

  // The graphic that shows the button's state; its own Graphic when not set.
  WeakRef<Graphic> targetGraphic;
  ButtonTransition transition = ButtonTransition::ColorTint;
  ButtonColors colors;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool interactable);
  // Its own flag and those of the canvas groups above it.
  bool IsInteractable() const;
  bool pressed() const { return pressed_; }

  // A click from code (scripts, tests): raises onClick when interactable, as a tap would.
  void Click();

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnPointerClick(PointerEventData& data) override;

  std::string KindName() const override { return "Button"; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  Graphic* Target() const;
  void ApplyTransition();

  bool interactable_ = true;
  bool pressed_ = false;
};

}  // namespace engine
