/*
 * Turns a tree of rectangles into maps between each object's local space and the canvas.
 * PlacementOf chains LocalToParent from the root down, and the result answers hit tests by mapping
 * a point backwards and bounds by mapping the corners forwards.
 */
#include "engine/render/UiGeometry.h"

#include <algorithm>
#include <vector>

namespace engine {

bool UiPlacement::ContainsCanvasPoint(Vector2 canvasPoint) const {
  Affine2D inverse;
  if (!toCanvas.Invert(inverse)) return false;
  const Vector2 local = inverse.Apply(canvasPoint);
  return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
}

Rect UiPlacement::CanvasBounds() const {
  const Vector2 corners[4] = {toCanvas.Apply({0, 0}), toCanvas.Apply({size.x, 0}),
                              toCanvas.Apply({0, size.y}), toCanvas.Apply({size.x, size.y})};
  // Rotation or a negative scale can make any corner the extreme one, so all four are compared.
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Vector2& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

Affine2D LocalToParent(const RectTransform& rect, Vector2 parentSize, Vector2& sizeOut) {
  const Rect r = rect.RectInParent(parentSize);
  sizeOut = {r.width, r.height};
  const Vector2 pivotLocal{r.width * rect.pivot.x, r.height * rect.pivot.y};
  const Vector2 pivotInParent{r.x + pivotLocal.x, r.y + pivotLocal.y};
  // The rightmost factor acts first: pivot to the origin, scale, rotate, then out to the parent.
  // With width 100, pivot 0.5 and scale 2, local x 0 becomes -50, then -100 from the pivot.
  Affine2D m = Affine2D::Translation(pivotInParent);
  if (rect.rotation != 0) m = m * Affine2D::Rotation(rect.rotation);
  if (rect.localScale.x != 1 || rect.localScale.y != 1) {
    m = m * Affine2D::Scaling(rect.localScale.x, rect.localScale.y);
  }
  return m * Affine2D::Translation({-pivotLocal.x, -pivotLocal.y});
}

UiPlacement PlacementOf(const GameObject& object, Vector2 canvasSize) {
  std::vector<const GameObject*> chain;
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) chain.push_back(o);
  UiPlacement placement{{}, canvasSize};
  // Root first, because each rectangle is resolved against its parent's finished size.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Vector2 size;
    const Affine2D local = LocalToParent((*it)->rect(), placement.size, size);
    placement.toCanvas = placement.toCanvas * local;
    placement.size = size;
  }
  return placement;
}

}  // namespace engine
