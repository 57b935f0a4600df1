#pragma once

#include <SDL_keycode.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/World.h"
#include "engine/input/PointerEvents.h"

namespace engine {

// Turns raw pointer, text and key input into UI events. Raw input arrives in window pixels (from SDL
// events, or from a script through exactly the same calls), is queued, and is handled at the start of the
// next frame (the world's Input phase):
//  - pointer down/up/click/drag go to the topmost raycast target under the pointer, bubbling up to the
//    nearest object that handles them (see PointerEvents.h), in the usual order: down; then, once the
//    pointer has moved beyond the drag threshold, begin-drag and drag (an object that took the press but
//    not the drag gets its up at once and no click); on release up, click (when released over the object
//    that took the press) and end-drag;
//  - raycast targets are the widgets that catch the pointer (see Raycasting.h): inactive objects, groups
//    that do not block raycasts and areas clipped away by a scroll view are skipped;
//  - a wheel's turn goes to the nearest object under the mouse that handles scrolling (a scroll view);
//  - text and composition go to the focused input field; Enter ends its edit, Backspace deletes before
//    the caret, the arrow keys, Home and End move the caret;
//  - Escape and the Android back key run the screen's current BackAction (see BackAction.h) and raise
//    backAction (ending an edit instead, when one is under way).
// One per world, in World::services().
class EventSystem {
 public:
  static constexpr int kMousePointerId = -1;
  static constexpr float kDragThresholdPixels = 10;

  explicit EventSystem(World& world);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The event system of a world, or null when it has none (plain logic tests).
  static EventSystem* Of(World& world) { return world.services().Find<EventSystem>(); }

  // Raw input.
  void QueuePointerDown(int pointerId, Vector2 windowPixel);
  void QueuePointerMove(int pointerId, Vector2 windowPixel);
  void QueuePointerUp(int pointerId, Vector2 windowPixel);
  void QueueTextInput(std::string utf8);
  void QueueComposition(std::string utf8);
  void QueueKey(SDL_Keycode key);
  // The mouse wheel turned by `notches` (x to the right, y away from the user) with the mouse at the pixel.
  void QueueScroll(Vector2 windowPixel, Vector2 notches);
  // Handles everything queued. Runs by itself in the Input phase; tests may call it directly.
  void ProcessQueued();

  // Every raycast target under a canvas point, topmost first.
  std::vector<GameObject*> RaycastAll(Vector2 canvasPoint) const;
  std::vector<GameObject*> RaycastAll(const PointerEventData& data) const {
    return RaycastAll(data.position);
  }
  // True while some pointer is down over a raycast target.
  bool IsPointerOverGameObject() const;
  const std::map<int, PointerEventData>& pointers() const { return pointers_; }

  // Keyboard focus: the input field taking text (null: none).
  GameObject* focusedObject() const { return focused_.get(); }
  void SetFocus(GameObject* inputFieldObject);
  void ClearFocus();
  const std::string& compositionText() const { return composition_; }

  // Escape or the Android back key, offered to the current screen.
  Event<> backAction;
  // Called with true when a field takes the focus and false when it loses it, so the platform can show
  // or hide the on-screen keyboard (SDL_StartTextInput / SDL_StopTextInput).
  std::function<void(bool)> onTextInputWanted;

  // Converts window pixels to canvas units with the world's Screen service (identity without one).
  Vector2 WindowToCanvas(Vector2 pixel) const;
  Vector2 CanvasToWindow(Vector2 point) const;

 private:
  struct RawEvent {
    enum class Kind { Down, Move, Up, Text, Composition, Key, Scroll } kind;
    int pointerId = 0;
    Vector2 pixel;
    std::string text;
    SDL_Keycode key = 0;
    Vector2 scroll;
  };

  void HandleDown(int pointerId, Vector2 pixel);
  void HandleMove(int pointerId, Vector2 pixel);
  void HandleUp(int pointerId, Vector2 pixel);
  void HandleKey(SDL_Keycode key);
  void HandleScroll(Vector2 pixel, Vector2 notches);
  void HandleText(const std::string& text);
  void UpdatePosition(PointerEventData& data, Vector2 pixel) const;

  World& world_;
  World::HookId hook_ = 0;
  std::vector<RawEvent> queue_;
  std::map<int, PointerEventData> pointers_;
  WeakRef<GameObject> focused_;
  std::string composition_;
};

}  // namespace engine
