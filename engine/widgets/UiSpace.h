#pragma once

#include "engine/core/Math.h"

namespace engine {

class GameObject;
class World;

// Sizes and positions of UI objects without a renderer. Roots are placed in the canvas: its size comes
// from the world's Screen service, else from the root's Canvas reference resolution, else 1280 x 800.
Vector2 CanvasSizeOf(const GameObject& object);
// The object's own rectangle size (anchors, size delta and the parents' sizes), before scale.
Vector2 RectSizeOf(const GameObject& object);
// The size of the rectangle the object is placed in (its parent's, or the canvas for a root).
Vector2 ParentSizeOf(const GameObject& object);
// The pivot's position measured from the centre of the parent's rectangle (the usual "local position"
// of UI objects), and its setter (moves the anchored position by the difference).
Vector2 LocalPositionOf(const GameObject& object);
void SetLocalPositionOf(GameObject& object, Vector2 position);

// Where the object's pivot lies on the canvas (y up from the bottom-left corner), through every
// ancestor's placement, scale and rotation.
Vector2 CanvasPositionOf(const GameObject& object);
// The local position (as LocalPositionOf measures it) that puts the object's pivot on a canvas point, e.g.
// to aim a path's end point at another object: CanvasToLocalPosition(star, CanvasPositionOf(target)).
// Returns the current local position when a parent is collapsed (scale 0).
Vector2 CanvasToLocalPosition(const GameObject& object, Vector2 canvasPoint);

}  // namespace engine
