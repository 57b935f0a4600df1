#pragma once

#include "engine/core/GameObject.h"
#include "engine/render/Affine2D.h"

namespace engine {

// Where an object sits on the canvas: its own size and the map from its local space (origin at the
// bottom-left corner of its own rectangle, y up, canvas units) to canvas space.
struct UiPlacement {
  Affine2D toCanvas;
  Vector2 size;

  Vector2 CenterOnCanvas() const { return toCanvas.Apply({size.x / 2, size.y / 2}); }
  // True when the canvas point falls inside the object's rectangle (its scale, rotation and those of its
  // ancestors included); false for a collapsed (zero-scale) object.
  bool ContainsCanvasPoint(Vector2 canvasPoint) const;
  // The axis-aligned bounds of the rectangle on the canvas.
  Rect CanvasBounds() const;
};

// The map from an object's local space into its parent's local space (origin at the parent's bottom-left
// corner), given the parent's size: anchors and position place the rectangle, then scale and rotation
// act around the pivot.
Affine2D LocalToParent(const RectTransform& rect, Vector2 parentSize, Vector2& sizeOut);

// The placement of an object, walking up to its root; roots are placed inside a canvas of canvasSize.
UiPlacement PlacementOf(const GameObject& object, Vector2 canvasSize);

}  // namespace engine
