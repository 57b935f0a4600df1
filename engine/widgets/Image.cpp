/*
 * Works out the geometry for drawing a picture: which part of a rectangle it covers, which part of
 * the sprite it shows, and which polygon a partial fill leaves visible. DrawRect and CoverCrop
 * both compare the sprite's aspect with the rectangle's and trim one side, centred; FillShape
 * works on the frame it is given. None of these three changes the image.
 */
#include "engine/widgets/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/GameObject.h"

namespace engine {

void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::SetNativeSize() {
  if (!sprite) return;
  RectTransform& r = rect();
  // The anchors collapse to one point so that sizeDelta is the whole size and not an addition to a
  // stretched span.
  r.anchorMax = r.anchorMin;
  r.sizeDelta = sprite->NativeSize();
}

void Image::CoverCrop(Rect frame, float& u0, float& v0, float& u1, float& v1) const {
  // The full region is written first, so the early return leaves all four outputs set.
  u0 = v0 = 0;
  u1 = v1 = 1;
  if (!coverAspect || type != ImageType::Simple || !sprite || sprite->size.x <= 0 || sprite->size.y <= 0 ||
      frame.width <= 0 || frame.height <= 0)
    return;
  const float spriteAspect = sprite->size.x / sprite->size.y;
  const float frameAspect = frame.width / frame.height;
  if (frameAspect > spriteAspect) {
    // A 200x100 frame and a square sprite give aspects 2 and 1: keep is 0.5, so v runs from 0.25
    // to 0.75 over the full width.
    const float keep = spriteAspect / frameAspect;  // of the height
    v0 = (1 - keep) / 2;
    v1 = v0 + keep;
  } else {
    const float keep = frameAspect / spriteAspect;  // of the width
    u0 = (1 - keep) / 2;
    u1 = u0 + keep;
  }
}

Rect Image::DrawRect(Rect local) const {
  if (coverAspect) return local;
  if (!preserveAspect || !sprite || sprite->size.x <= 0 || sprite->size.y <= 0 || type == ImageType::Sliced ||
      local.width <= 0 || local.height <= 0) {
    return local;
  }
  const float spriteAspect = sprite->size.x / sprite->size.y;
  const float rectAspect = local.width / local.height;
  // A square sprite in a 200x100 rectangle becomes 100 wide and moves right by 50.
  if (rectAspect > spriteAspect) {
    const float w = local.height * spriteAspect;
    return {local.x + (local.width - w) / 2, local.y, w, local.height};
  }
  const float h = local.width / spriteAspect;
  return {local.x, local.y + (local.height - h) / 2, local.width, h};
}

std::vector<Vector2> Image::FillShape(Rect frame) const {
  const float x0 = frame.x;
  const float y0 = frame.y;
  const float x1 = frame.x + frame.width;
  const float y1 = frame.y + frame.height;
  // A full radial fill ends here too, so the sweep below stays short of a whole turn.
  if (type != ImageType::Filled || fillAmount_ >= 1) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (fillAmount_ <= 0) return {};
  const float a = fillAmount_;
  switch (fillMethod) {
    case FillMethod::Horizontal: {
      const bool fromRight = fillOrigin == FillOrigin::Right;
      const float left = fromRight ? x1 - frame.width * a : x0;
      const float right = fromRight ? x1 : x0 + frame.width * a;
      return {{left, y0}, {right, y0}, {right, y1}, {left, y1}};
    }
    case FillMethod::Vertical: {
      const bool fromTop = fillOrigin == FillOrigin::Top;
      const float bottom = fromTop ? y1 - frame.height * a : y0;
      const float top = fromTop ? y1 : y0 + frame.height * a;
      return {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}};
    }
    case FillMethod::Radial360:
      break;
  }
  constexpr float kPi = std::numbers::pi_v<float>;
  const Vector2 c = frame.Center();
  const float hw = frame.width / 2;
  const float hh = frame.height / 2;
  float start = 0;
  switch (fillOrigin) {
    case FillOrigin::Bottom:
      start = -kPi / 2;
      break;
    case FillOrigin::Right:
      start = 0;
      break;
    case FillOrigin::Top:
      start = kPi / 2;
      break;
    case FillOrigin::Left:
      start = kPi;
      break;
  }
  // Clockwise on screen is decreasing angle with y up.
  const float direction = fillClockwise ? -1.0f : 1.0f;
  const float sweep = a * 2 * kPi;
  // Follows the ray from the centre to whichever edge it meets first; a ray parallel to an edge
  // gets a huge distance instead of a division by zero.
  const auto onBoundary = [&](float angle) {
    const float dx = std::cos(angle);
    const float dy = std::sin(angle);
    const float sx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e30f;
    const float sy = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e30f;
    const float s = std::min(sx, sy);
    return Vector2{c.x + dx * s, c.y + dy * s};
  };
  std::vector<Vector2> shape{c, onBoundary(start)};
  // The corners passed on the way, in sweep order.
  const float cornerAngles[4] = {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw),
                                 std::atan2(-hh, hw)};
  std::vector<float> passed;
  for (float corner : cornerAngles) {
    // The turn from the start to this corner, brought into the range above 0 up to 2 pi. Starting
    // at Top, clockwise, with amount 0.25 in a square frame, the sweep is pi/2 and only the
    // top-right corner, at pi/4, is passed.
    float offset = (corner - start) * direction;
    while (offset <= 0) offset += 2 * kPi;
    while (offset > 2 * kPi) offset -= 2 * kPi;
    if (offset < sweep) passed.push_back(offset);
  }
  // The corner table has a fixed order, while the outline must follow the sweep from its own
  // start.
  std::sort(passed.begin(), passed.end());
  for (float offset : passed) shape.push_back(onBoundary(start + direction * offset));
  shape.push_back(onBoundary(start + direction * sweep));
  return shape;
}

}  // namespace engine
