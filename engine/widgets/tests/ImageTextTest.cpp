/*
 * Checks the geometry that Image works out and the change counter that Text keeps, with no
 * renderer involved. The cases each build a World of their own, put one widget on a fresh object,
 * set its public fields and compare what the widget returns with hand-worked numbers. Frames are
 * given as x, y, width and height with y pointing up, so a shape filled from the top has the
 * larger y values. Tables of cases reuse one widget, so each row has to set every field its result
 * depends on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace {

using engine::FillMethod;
using engine::FillOrigin;
using engine::Image;
using engine::Rect;
using engine::Vector2;
using engine::World;

// The region spans the whole sprite, so crops come out as plain fractions of it. A larger ppu
// shrinks the native size: 200 x 100 at 2 gives 100 x 50.
engine::SpriteHandle SpriteOfSize(float w, float h, float ppu = 1) {
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = "ui/test";
  sprite->size = {w, h};
  sprite->region = {0, 0, w, h};
  sprite->pixelsPerUnit = ppu;
  return sprite;
}

TEST(Image, FillShapesFollowMethodOriginAndAmount) {
  World world;
  auto& image = world.CreateObject("bar").AddComponent<Image>();
  const Rect frame{0, 0, 100, 40};
  image.type = engine::ImageType::Filled;
  struct Case {
    FillMethod method;
    FillOrigin origin;
    bool clockwise;
    float amount;
    std::vector<Vector2> shape;
  };
  const Case cases[] = {
      {FillMethod::Horizontal, FillOrigin::Left, true, 0.25f, {{0, 0}, {25, 0}, {25, 40}, {0, 40}}},
      {FillMethod::Horizontal, FillOrigin::Right, true, 0.25f, {{75, 0}, {100, 0}, {100, 40}, {75, 40}}},
      {FillMethod::Vertical, FillOrigin::Top, true, 0.5f, {{0, 20}, {100, 20}, {100, 40}, {0, 40}}},
      // A quarter clockwise from the top: centre, top middle, top-right corner, right middle.
      {FillMethod::Radial360, FillOrigin::Top, true, 0.25f, {{50, 20}, {50, 40}, {100, 40}, {100, 20}}},
      {FillMethod::Radial360, FillOrigin::Bottom, false, 0.25f, {{50, 20}, {50, 0}, {100, 0}, {100, 20}}},
      {FillMethod::Radial360, FillOrigin::Left, true, 0, {}},
  };
  for (const Case& c : cases) {
    // Names the failing row by its index in the table, since the rows carry no name of their own.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    image.fillMethod = c.method;
    image.fillOrigin = c.origin;
    image.fillClockwise = c.clockwise;
    image.SetFillAmount(c.amount);
    const std::vector<Vector2> shape = image.FillShape(frame);
    // Has to be an ASSERT: the loop below indexes both lists with one counter, and a shorter
    // expected list would be read past its end.
    ASSERT_EQ(shape.size(), c.shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
      EXPECT_NEAR(shape[i].x, c.shape[i].x, 1e-3) << i;
      EXPECT_NEAR(shape[i].y, c.shape[i].y, 1e-3) << i;
    }
  }
  // An amount above 1 is held at 1 rather than stored as given.
  image.SetFillAmount(1.7f);
  EXPECT_FLOAT_EQ(image.fillAmount(), 1);
  // A full radial fill: the centre, the start point, the four corners and the start point again.
  image.fillMethod = FillMethod::Radial360;
  image.SetFillAmount(0.999f);
  EXPECT_EQ(image.FillShape(frame).size(), 7u);
}

TEST(Image, NativeSizeAndPreservedAspect) {
  World world;
  auto& image = world.CreateObject("pic").AddComponent<Image>();
  image.SetNativeSize();  // no sprite: unchanged
  EXPECT_EQ(image.rect().sizeDelta, (Vector2{100, 100}));
  // Whatever anchors Stretch leaves, SetNativeSize must end with both anchors equal, as sizeDelta
  // is the plain size only then.
  image.rect().Stretch();
  image.sprite = SpriteOfSize(200, 100, 2);
  image.SetNativeSize();
  EXPECT_EQ(image.rect().sizeDelta, (Vector2{100, 50}));
  EXPECT_EQ(image.rect().anchorMax, image.rect().anchorMin);

  EXPECT_EQ(image.DrawRect({0, 0, 100, 100}), (Rect{0, 0, 100, 100}));
  image.preserveAspect = true;
  // A 2:1 sprite is limited by the frame's width here: 100 wide makes it 50 high, centred with
  // (100 - 50) / 2 = 25 below it. In the 300 x 100 frame the height limits it instead: 200 wide,
  // with 50 on either side.
  EXPECT_EQ(image.DrawRect({0, 0, 100, 100}), (Rect{0, 25, 100, 50}));
  EXPECT_EQ(image.DrawRect({0, 0, 300, 100}), (Rect{50, 0, 200, 100}));
}

// A background covering its rectangle keeps the picture's aspect: the rectangle shows the centred part
// of the sprite (a 2:1 picture in a portrait window loses its sides, in a wider one its top and
// bottom), and the whole rectangle is drawn.
TEST(Image, CoverShowsTheCentredPartWithTheRectanglesAspect) {
  World world;
  auto& image = world.CreateObject("background").AddComponent<Image>();
  image.sprite = SpriteOfSize(200, 100, 1);
  image.coverAspect = true;
  image.preserveAspect = true;  // cover wins
  struct Case {
    const char* name;
    Rect frame;
    float u0, v0, u1, v1;
  };
  // The portrait frame has aspect 100 / 200 = 0.5 against the sprite's 2, so 0.5 / 2 = 0.25 of the
  // width shows, from (1 - 0.25) / 2 = 0.375 to 0.625.
  const Case cases[] = {
      {"the picture's own aspect: all of it", {0, 0, 400, 200}, 0, 0, 1, 1},
      {"portrait: the middle quarter of the width", {0, 0, 100, 200}, 0.375f, 0, 0.625f, 1},
      {"twice as wide: the middle half of the height", {0, 0, 400, 100}, 0, 0.25f, 1, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts outside 0..1, so an output that CoverCrop left unwritten would fail the comparison.
    float u0 = -1, v0 = -1, u1 = -1, v1 = -1;
    image.CoverCrop(c.frame, u0, v0, u1, v1);
    EXPECT_NEAR(u0, c.u0, 1e-5);
    EXPECT_NEAR(v0, c.v0, 1e-5);
    EXPECT_NEAR(u1, c.u1, 1e-5);
    EXPECT_NEAR(v1, c.v1, 1e-5);
    EXPECT_EQ(image.DrawRect(c.frame), c.frame);
  }
  image.coverAspect = false;  // stretched: the whole sprite
  float u0 = -1, v0 = -1, u1 = -1, v1 = -1;
  image.CoverCrop({0, 0, 100, 200}, u0, v0, u1, v1);
  EXPECT_EQ(u0, 0);
  EXPECT_EQ(u1, 1);
}

TEST(Text, RevisionCountsOnlyRealChangesOfTextOrLayout) {
  World world;
  auto& text = world.CreateObject("label").AddComponent<engine::Text>();
  const auto start = text.revision();
  text.SetText("Hola");
  text.SetText("Hola");
  text.SetFontSize(24);  // the default already
  EXPECT_EQ(text.revision(), start + 1);
  text.SetAlignment(engine::TextAnchor::MiddleCenter);
  // Three fields change at once and each counts: the flag from false to true, the smallest size
  // from 10 to 12 and the largest from 40 to 30.
  text.SetBestFit(true, 12, 30);
  EXPECT_EQ(text.revision(), start + 5);  // alignment, flag, and the two sizes changed
  text.color = engine::Color::Black();
  EXPECT_EQ(text.revision(), start + 5);
  EXPECT_FLOAT_EQ(engine::AnchorFractionX(text.alignment()), 0.5f);
  EXPECT_FLOAT_EQ(engine::AnchorFractionY(engine::TextAnchor::LowerRight), 0);
}

}  // namespace
