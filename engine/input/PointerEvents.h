#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

// One pointer (the mouse or a finger) as the event system tracks it from press to release.
struct PointerEventData {
  int pointerId = 0;       // -1: the mouse; 0 and up: fingers
  Vector2 position;        // canvas units, y up from the canvas's bottom-left corner
  Vector2 pressPosition;   // canvas position where the pointer went down
  Vector2 delta;           // canvas units moved since the previous event
  Vector2 screenPosition;  // window pixels, y down from the window's top-left corner
  Vector2 pressScreenPosition;
  Vector2 scrollDelta;  // a wheel's turn, in notches: x to the right, y away from the user
  bool dragging = false;
  bool eligibleForClick = false;
  WeakRef<GameObject> pointerCurrentRaycast;  // the topmost raycast target under the pointer
  WeakRef<GameObject> rawPointerPress;        // the topmost target when it went down
  WeakRef<GameObject> pointerPress;           // the object that took the press (receives up and click)
  WeakRef<GameObject> pointerDrag;            // the object that takes drags
};

// Pointer handlers: a component implementing one of these receives that event when the pointer acts on
// its object or on a descendant that handles nothing of the kind itself (the event bubbles up to the
// nearest object with an enabled handler).
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};
// The mouse wheel (or a touchpad's two-finger scroll) over the object: data.scrollDelta says how far.
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& data) = 0;
};

}  // namespace engine
