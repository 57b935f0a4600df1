#pragma once

#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/widgets/Graphic.h"

namespace engine {

// Filled images whose sprite has borders fill horizontally or vertically as that sprite sliced over the
// filled part (a bar keeps its rounded ends at every length); radial fills and border-less sprites show
// the part of the picture the fill uncovers.
enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Where a fill starts: Left/Right for horizontal fills, Bottom/Top for vertical ones, any of the four for
// radial fills (the edge midpoint the sweep starts from).
enum class FillOrigin { Left, Right, Bottom, Top };

// A picture on the canvas. Without a sprite it draws a plain rectangle in its colour.
class Image : public Graphic {
 public:
  SpriteHandle sprite;
  ImageType type = ImageType::Simple;
  // Simple and filled images keep the sprite's aspect ratio inside the rectangle (centred).
  bool preserveAspect = false;
  // Simple images show the centred part of the sprite with the rectangle's aspect, so the picture covers
  // the whole rectangle undistorted (a background at any window shape). Wins over preserveAspect.
  bool coverAspect = false;
  // Sliced images draw their centre part.
  bool fillCenter = true;
  FillMethod fillMethod = FillMethod::Horizontal;
  FillOrigin fillOrigin = FillOrigin::Left;
  // Radial fills sweep clockwise (seen on screen) unless false.
  bool fillClockwise = true;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1.
  void SetFillAmount(float amount);

  void SetSprite(SpriteHandle newSprite) { sprite = std::move(newSprite); }
  // Sizes the rectangle to the sprite's native size (no change without a sprite).
  void SetNativeSize();

  // The part of a local rectangle (the object's own, origin at its bottom-left corner) the picture covers:
  // the whole rectangle, or the centred largest rectangle with the sprite's aspect when preserveAspect.
  Rect DrawRect(Rect local) const;
  // The visible shape of a filled image inside `frame` (normally DrawRect), as a polygon for a fan from
  // its first point: 4 corners for horizontal and vertical fills; for radial fills the centre followed by
  // the swept outline. Empty when nothing shows (fill 0). Non-filled images give the frame's corners.
  std::vector<Vector2> FillShape(Rect frame) const;
  // The part of the sprite's region shown in `frame`, as fractions (u0, v0, u1, v1) of the region, y down:
  // all of it, or its centred part with the frame's aspect when coverAspect.
  void CoverCrop(Rect frame, float& u0, float& v0, float& u1, float& v1) const;

  std::string KindName() const override { return "Image"; }

 private:
  float fillAmount_ = 1;
};

}  // namespace engine
