#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/input/PointerEvents.h"

namespace engine {

// A scroll view: dragging moves the content rectangle inside the viewport, kept within bounds so the
// content never leaves a gap it could fill. The renderer clips the viewport's subtree to the viewport's
// rectangle when `clipping` is set, and raycasts skip what is clipped away.
// The mouse wheel scrolls it too: `scrollSensitivity` canvas units a notch, the wheel's vertical turn
// moving a list that only scrolls sideways.
class ScrollRect : public Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  WeakRef<GameObject> content;
  // The visible area; this object when not set.
  WeakRef<GameObject> viewport;
  bool horizontal = true;
  bool vertical = true;
  bool clipping = true;
  float scrollSensitivity = 60;

  // Raised with the normalized position whenever a drag or SetNormalizedPosition moves the content.
  Event<Vector2> onValueChanged;

  // 0..1 per axis: (0, 0) shows the content's left and bottom edges, (1, 1) its right and top edges.
  // An axis where the content is no larger than the viewport reads 0.
  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float x);
  void SetVerticalNormalizedPosition(float y);
  bool dragging() const { return dragging_; }
  GameObject* ViewportObject() const;

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;

  std::string KindName() const override { return "ScrollRect"; }

 private:
  // The content's rectangle in the viewport's local space (origin at its bottom-left corner).
  Rect ContentInViewport() const;
  void MoveContent(Vector2 delta);

  bool dragging_ = false;
};

}  // namespace engine
