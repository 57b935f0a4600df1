#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/UiGeometry.h"

namespace engine {
namespace {

constexpr Vector2 kCanvas{1280, 800};

TEST(UiGeometry, NestedAnchorsPivotsAndScalesPlaceTheRectangle) {
  World world;
  GameObject& root = world.CreateObject("Root");
  root.rect().Stretch();
  // A 400x200 panel anchored at the top-right corner, pivot at its own top-right, 20 units in.
  GameObject& panel = world.CreateObject("Panel", &root);
  panel.rect().anchorMin = panel.rect().anchorMax = {1, 1};
  panel.rect().pivot = {1, 1};
  panel.rect().anchoredPosition = {-20, -20};
  panel.rect().sizeDelta = {400, 200};
  // A child stretched over the panel's left half, shrunk to half size around its centre.
  GameObject& half = world.CreateObject("Half", &panel);
  half.rect().anchorMin = {0, 0};
  half.rect().anchorMax = {0.5f, 1};
  half.rect().sizeDelta = {0, 0};
  half.rect().localScale = {0.5f, 0.5f, 1};

  const UiPlacement p = PlacementOf(panel, kCanvas);
  EXPECT_EQ(p.size, (Vector2{400, 200}));
  const Rect bounds = p.CanvasBounds();
  EXPECT_NEAR(bounds.x, 1280 - 20 - 400, 1e-3);
  EXPECT_NEAR(bounds.y, 800 - 20 - 200, 1e-3);

  const UiPlacement h = PlacementOf(half, kCanvas);
  const Rect hb = h.CanvasBounds();
  // The half is 200x200 centred at (860 + 100, 580 + 100), scaled to 100x100.
  EXPECT_NEAR(hb.x, 910, 1e-3);
  EXPECT_NEAR(hb.y, 630, 1e-3);
  EXPECT_NEAR(hb.width, 100, 1e-3);
  EXPECT_NEAR(hb.height, 100, 1e-3);
  EXPECT_TRUE(h.ContainsCanvasPoint({960, 680}));
  EXPECT_FALSE(h.ContainsCanvasPoint({905, 680}));  // inside the unscaled half, outside the scaled one
}

TEST(UiGeometry, RotationAndZeroScaleAreHonouredByHitTests) {
  World world;
  GameObject& root = world.CreateObject("Root");
  root.rect().Stretch();
  GameObject& bar = world.CreateObject("Bar", &root);
  bar.rect().sizeDelta = {200, 20};  // centred on the canvas
  bar.rect().rotation = 90;          // now a vertical bar
  const UiPlacement p = PlacementOf(bar, kCanvas);
  EXPECT_TRUE(p.ContainsCanvasPoint({640, 400 + 90}));
  EXPECT_FALSE(p.ContainsCanvasPoint({640 + 90, 400}));

  bar.rect().localScale = {0, 0, 1};
  EXPECT_FALSE(PlacementOf(bar, kCanvas).ContainsCanvasPoint({640, 400}));
}

}  // namespace
}  // namespace engine
