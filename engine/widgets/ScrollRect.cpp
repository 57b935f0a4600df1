/*
 * Scrolls the content by shifting its anchoredPosition, after measuring it as a rectangle inside
 * the viewport. On an axis where the content is larger, its position runs from minus the size
 * difference to 0, and the normalized position is the share of that range. Drags and wheel turns
 * both go through MoveContent, which clamps the move; the normalized setters work out the target
 * directly. Either path raises onValueChanged after the shift.
 */
#include "engine/widgets/ScrollRect.h"

#include <algorithm>

#include "engine/widgets/UiSpace.h"

namespace engine {
namespace {

float Normalized(float position, float range) {
  // Content 300 wide in a view of 100 has a range of 200, so position -50 gives 0.25; content that
  // fits gives 0.
  return range > 0 ? std::clamp(-position / range, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

GameObject* ScrollRect::ViewportObject() const {
  GameObject* v = viewport.get();
  return v != nullptr ? v : &gameObject();
}

Rect ScrollRect::ContentInViewport() const {
  GameObject* c = content.get();
  if (c == nullptr) return {};
  return c->rect().RectInParent(RectSizeOf(*ViewportObject()));
}

Vector2 ScrollRect::normalizedPosition() const {
  if (content.get() == nullptr) return {};
  const Rect r = ContentInViewport();
  const Vector2 view = RectSizeOf(*ViewportObject());
  return {Normalized(r.x, r.width - view.x), Normalized(r.y, r.height - view.y)};
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  GameObject* c = content.get();
  if (c == nullptr) return;
  const Rect r = ContentInViewport();
  const Vector2 view = RectSizeOf(*ViewportObject());
  const float rangeX = r.width - view.x;
  const float rangeY = r.height - view.y;
  Vector2 delta{};
  // The shift from the current place to the target: range 200, position 0.5 and r.x at -50 give
  // -100 + 50 = -50.
  if (rangeX > 0) delta.x = -std::clamp(position.x, 0.0f, 1.0f) * rangeX - r.x;
  if (rangeY > 0) delta.y = -std::clamp(position.y, 0.0f, 1.0f) * rangeY - r.y;
  c->rect().anchoredPosition = c->rect().anchoredPosition + delta;
  // Raised even when nothing moved, unlike in MoveContent.
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) {
  SetNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::SetVerticalNormalizedPosition(float y) {
  SetNormalizedPosition({normalizedPosition().x, y});
}

void ScrollRect::MoveContent(Vector2 delta) {
  GameObject* c = content.get();
  if (c == nullptr) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  const Rect r = ContentInViewport();
  const Vector2 view = RectSizeOf(*ViewportObject());
  // Keep the content over the viewport: its position may range from -(content - view) to 0 per axis.
  const auto clampAxis = [](float position, float move, float range) {
    if (range <= 0) return 0.0f;
    // Gives the part of the move that fits: range 200, position -180 and move -50 stop at -200, so
    // -20 is applied.
    return std::clamp(position + move, -range, 0.0f) - position;
  };
  const Vector2 applied{clampAxis(r.x, delta.x, r.width - view.x),
                        clampAxis(r.y, delta.y, r.height - view.y)};
  if (applied.x == 0 && applied.y == 0) return;
  c->rect().anchoredPosition = c->rect().anchoredPosition + applied;
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData&) { dragging_ = true; }

void ScrollRect::OnDrag(PointerEventData& data) {
  if (!isActiveAndEnabled()) return;
  MoveContent(data.delta);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& data) {
  // The wheel is ignored during a drag, so the pointer alone moves the content.
  if (!isActiveAndEnabled() || dragging_) return;
  Vector2 notches = data.scrollDelta;
  // A wheel turned towards the user shows what is further down, or further right in a sideways list.
  if (horizontal && !vertical && notches.x == 0) notches.x = -notches.y;
  MoveContent({-notches.x * scrollSensitivity, -notches.y * scrollSensitivity});
}

}  // namespace engine
