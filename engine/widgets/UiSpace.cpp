/*
 * Resolves UI sizes and positions on demand by walking the parent chain, keeping no cache.
 * RectSizeOf and ParentSizeOf call each other up to the root, where CanvasSizeOf ends the
 * recursion. Canvas points go through PlacementOf, which supplies the transform to canvas space.
 */
#include "engine/widgets/UiSpace.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Canvas.h"

namespace engine {

Vector2 CanvasSizeOf(const GameObject& object) {
  if (const Screen* screen = object.world().services().Find<Screen>()) return screen->canvasSize();
  const GameObject* root = &object;
  while (root->parent() != nullptr) root = root->parent();
  if (const Canvas* canvas = root->GetComponent<Canvas>()) return canvas->referenceResolution;
  return {1280, 800};
}

Vector2 ParentSizeOf(const GameObject& object) {
  return object.parent() != nullptr ? RectSizeOf(*object.parent()) : CanvasSizeOf(object);
}

Vector2 RectSizeOf(const GameObject& object) {
  const Rect r = object.rect().RectInParent(ParentSizeOf(object));
  return {r.width, r.height};
}

Vector2 LocalPositionOf(const GameObject& object) {
  return object.rect().LocalPosition(ParentSizeOf(object));
}

void SetLocalPositionOf(GameObject& object, Vector2 position) {
  object.rect().SetLocalPosition(position, ParentSizeOf(object));
}

Vector2 CanvasPositionOf(const GameObject& object) {
  const UiPlacement placement = PlacementOf(object, CanvasSizeOf(object));
  const Vector2 pivot = object.rect().pivot;
  // The pivot is a fraction of the size: 0.5, 0.5 in a 100 x 40 rectangle is the point 50, 20
  // before the transform.
  return placement.toCanvas.Apply({placement.size.x * pivot.x, placement.size.y * pivot.y});
}

Vector2 CanvasToLocalPosition(const GameObject& object, Vector2 canvasPoint) {
  const Vector2 parentSize = ParentSizeOf(object);
  Vector2 inParent = canvasPoint;  // a root's parent space is the canvas itself
  if (const GameObject* parent = object.parent()) {
    const UiPlacement placement = PlacementOf(*parent, CanvasSizeOf(object));
    Affine2D fromCanvas;
    // Without an inverse the point has no single counterpart in the parent.
    if (!placement.toCanvas.Invert(fromCanvas)) return LocalPositionOf(object);
    inParent = fromCanvas.Apply(canvasPoint);
  }
  // Moves the origin from the parent's bottom-left corner to its centre: 150, 50 in a 200 x 100
  // parent becomes 50, 0.
  return {inParent.x - parentSize.x / 2, inParent.y - parentSize.y / 2};
}

}  // namespace engine
