/*
 * Checks how sizes and positions are worked out from an object's anchors, its parents' transforms
 * and the canvas size. The first test changes where the canvas size comes from, step by step; the
 * second converts a nested object's position to canvas units and back.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/UiSpace.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::World;

TEST(UiSpace, SizesComeFromTheCanvasThenTheAnchors) {
  World world;
  GameObject& root = world.CreateObject("canvas");
  root.rect().Stretch();
  GameObject& bar = world.CreateObject("bar", &root);
  bar.rect().anchorMin = {0, 0};
  bar.rect().anchorMax = {1, 0};
  bar.rect().sizeDelta = {-100, 60};
  // With neither a Canvas component nor a Screen service, the stretched root measures 1280 by 800.
  EXPECT_EQ(engine::RectSizeOf(root), (Vector2{1280, 800}));
  root.AddComponent<engine::Canvas>().referenceResolution = {1920, 1080};
  // The anchors span the parent's width, so sizeDelta is added to it: 1920 - 100 = 1820. On y they
  // coincide, so the height is just 60.
  EXPECT_EQ(engine::RectSizeOf(bar), (Vector2{1820, 60}));
  world.services().Emplace<engine::Screen>(engine::CanvasScalerSettings{}, Vector2{1280, 800});
  EXPECT_EQ(engine::ParentSizeOf(bar), (Vector2{1280, 800}));  // the screen's canvas wins
}

TEST(UiSpace, CanvasPositionsRoundTripThroughScaledAndRotatedParents) {
  World world;
  GameObject& root = world.CreateObject("canvas");
  root.rect().Stretch();
  GameObject& panel = world.CreateObject("panel", &root);
  panel.rect().anchoredPosition = {100, -50};
  panel.rect().localScale = {2, 2, 1};
  panel.rect().rotation = 90;
  GameObject& star = world.CreateObject("star", &panel);
  star.rect().anchoredPosition = {10, 0};
  // The panel's centre is at (740, 350); the star sits 10 units to its right, scaled by 2 and turned up.
  const Vector2 starOnCanvas = engine::CanvasPositionOf(star);
  EXPECT_NEAR(starOnCanvas.x, 740, 1e-3);
  EXPECT_NEAR(starOnCanvas.y, 370, 1e-3);

  GameObject& target = world.CreateObject("target", &root);
  target.rect().anchorMin = target.rect().anchorMax = {1, 1};
  target.rect().anchoredPosition = {-40, -40};
  const Vector2 goal = engine::CanvasPositionOf(target);
  // Anchored to the top right corner: 1280 - 40 and 800 - 40.
  EXPECT_EQ(goal, (Vector2{1240, 760}));
  engine::SetLocalPositionOf(star, engine::CanvasToLocalPosition(star, goal));
  EXPECT_NEAR(engine::CanvasPositionOf(star).x, goal.x, 1e-2);
  EXPECT_NEAR(engine::CanvasPositionOf(star).y, goal.y, 1e-2);

  panel.rect().localScale = {0, 0, 1};  // collapsed: nothing to aim at, the position stays
  // Read after the move above, so this is the position that move stored, not the initial {10, 0}.
  const Vector2 before = engine::LocalPositionOf(star);
  EXPECT_EQ(engine::CanvasToLocalPosition(star, goal), before);
}

}  // namespace
