#pragma once

#include "engine/core/Math.h"

namespace engine {

// Placement of a UI object inside its parent's rectangle, in the usual canvas terms (y grows upwards):
// the anchors pick a region of the parent (fractions 0..1), the size is added to that region, the pivot is
// the object's own reference point (fractions of its size) and the anchored position moves the pivot
// relative to the anchors' reference point.
struct RectTransform {
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};
  Vector3 localScale{1, 1, 1};
  float rotation = 0;  // degrees, counter-clockwise, around the pivot

  // Fills the parent: anchors at the corners, no size of its own.
  void Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
  }

  // The object's rectangle in its parent's local space, whose origin is the parent's bottom-left corner,
  // before this object's own scale and rotation.
  Rect RectInParent(Vector2 parentSize) const {
    const float minX = parentSize.x * anchorMin.x;
    const float minY = parentSize.y * anchorMin.y;
    const float maxX = parentSize.x * anchorMax.x;
    const float maxY = parentSize.y * anchorMax.y;
    const float width = (maxX - minX) + sizeDelta.x;
    const float height = (maxY - minY) + sizeDelta.y;
    // The anchors' reference point is where the pivot would sit inside the anchor region.
    const float refX = minX + (maxX - minX) * pivot.x;
    const float refY = minY + (maxY - minY) * pivot.y;
    const float pivotX = refX + anchoredPosition.x;
    const float pivotY = refY + anchoredPosition.y;
    return {pivotX - width * pivot.x, pivotY - height * pivot.y, width, height};
  }

  // The local position of the pivot (what the usual engines call localPosition for UI objects), measured
  // from the centre of the parent's rectangle.
  Vector2 LocalPosition(Vector2 parentSize) const {
    const Rect r = RectInParent(parentSize);
    return {r.x + r.width * pivot.x - parentSize.x / 2, r.y + r.height * pivot.y - parentSize.y / 2};
  }
  void SetLocalPosition(Vector2 position, Vector2 parentSize) {
    const Vector2 current = LocalPosition(parentSize);
    anchoredPosition = anchoredPosition + (position - current);
  }
};

}  // namespace engine
