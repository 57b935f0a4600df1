/*
 * Checks how scaler settings and a window size become a canvas scale, size and origin, and how the
 * safe area follows from the window, the aspect limits and the insets. Tables of worked cases go
 * through ComputeCanvasLayout; further checks convert points between window and canvas and read
 * the safe area from Screen, both in pixels and as anchors.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/CanvasScaler.h"
#include "engine/render/Screen.h"

namespace engine {
namespace {

// One row of the table: window and origin are in pixels, canvas is in canvas units. The name goes
// into the trace, so a failure tells which row it came from.
struct ScalerCase {
  const char* name;
  CanvasScalerSettings settings;
  Vector2 window;
  float scale;
  Vector2 canvas;
  Vector2 origin;
};

TEST(CanvasScaler, FitsReferenceResolutionToWindow) {
  // Letterbox in a 640 by 800 window takes the smaller of 640/1280 and 800/800, 0.5; the canvas
  // then covers 640 by 400 pixels, leaving 200 above and below. Expand at 2340 by 1080 takes
  // 1080/800 = 1.35 and widens the canvas to 2340/1.35 = 1733.33. The 2.0 aspect limit cuts 3000
  // by 800 to 1600 wide, leaving 700 on each side.
  const ScalerCase cases[] = {
      {"same size", {{1280, 800}, ScaleMode::MatchWidthOrHeight, 0.5f}, {1280, 800}, 1, {1280, 800}, {0, 0}},
      {"double size",
       {{1280, 800}, ScaleMode::MatchWidthOrHeight, 0.5f},
       {2560, 1600},
       2,
       {1280, 800},
       {0, 0}},
      {"match width, taller window",
       {{1280, 800}, ScaleMode::MatchWidthOrHeight, 0},
       {640, 800},
       0.5f,
       {1280, 1600},
       {0, 0}},
      {"match height, wider window",
       {{1280, 800}, ScaleMode::MatchWidthOrHeight, 1},
       {2400, 800},
       1,
       {2400, 800},
       {0, 0}},
      {"letterbox, wider window",
       {{1280, 800}, ScaleMode::Letterbox, 0.5f},
       {1920, 800},
       1,
       {1280, 800},
       {320, 0}},
      {"letterbox, taller window",
       {{1280, 800}, ScaleMode::Letterbox, 0.5f},
       {640, 800},
       0.5f,
       {1280, 800},
       {0, 200}},
      {"expand, 4:3 window: reference width, taller canvas",
       {{1280, 800}, ScaleMode::Expand, 0.5f},
       {1024, 768},
       0.8f,
       {1280, 960},
       {0, 0}},
      {"expand, wide phone: reference height, wider canvas",
       {{1280, 800}, ScaleMode::Expand, 0.5f},
       {2340, 1080},
       1.35f,
       {1733.33f, 800},
       {0, 0}},
      {"expand, portrait window under a 4:3 limit: bars above and below",
       {{1280, 800}, ScaleMode::Expand, 0.5f, 4.0f / 3.0f, 2.4f},
       {800, 1280},
       0.625f,
       {1280, 960},
       {0, 340}},
      {"aspect limit adds side bars",
       {{1280, 800}, ScaleMode::MatchWidthOrHeight, 1, 0, 2.0f},
       {3000, 800},
       1,
       {1600, 800},
       {700, 0}},
  };
  for (const ScalerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasLayout layout = ComputeCanvasLayout(c.settings, c.window);
    EXPECT_NEAR(layout.scale, c.scale, 1e-4);
    // The tolerance leaves room for expected sizes rounded to two decimals, such as 1733.33.
    EXPECT_NEAR(layout.canvasSize.x, c.canvas.x, 0.01);
    EXPECT_NEAR(layout.canvasSize.y, c.canvas.y, 0.01);
    EXPECT_NEAR(layout.originPixels.x, c.origin.x, 0.01);
    EXPECT_NEAR(layout.originPixels.y, c.origin.y, 0.01);
  }
}

TEST(CanvasScaler, WindowAndCanvasCoordinatesRoundTripWithFlippedY) {
  const CanvasLayout layout =
      ComputeCanvasLayout({{1280, 800}, ScaleMode::Letterbox, 0.5f}, {1920, 800});  // bars of 320 px
  // The window's top-left corner of the canvas area is the canvas's top-left (y up: y = height).
  const Vector2 topLeft = layout.WindowToCanvas({320, 0});
  EXPECT_NEAR(topLeft.x, 0, 1e-3);
  EXPECT_NEAR(topLeft.y, 800, 1e-3);
  // The scale is 1 here, so x is 320 + 100 = 420, and y is counted down from the top: 800 - 50 =
  // 750.
  const Vector2 pixel = layout.CanvasToWindow({100, 50});
  EXPECT_NEAR(pixel.x, 420, 1e-3);
  EXPECT_NEAR(pixel.y, 750, 1e-3);
  const Vector2 back = layout.WindowToCanvas(pixel);
  EXPECT_NEAR(back.x, 100, 1e-3);
  EXPECT_NEAR(back.y, 50, 1e-3);
}

// Beyond the aspect limits the canvas fills the window at the scale of the limited area (no bars), and
// the frame, which bounds the safe area, keeps to the limits; within them frame and window are one.
TEST(CanvasScaler, FillingBeyondTheAspectLimitsKeepsOnlyTheFrameInside) {
  struct Case {
    const char* name;
    Vector2 window;
    float scale;
    Vector2 canvas;
    Rect frame;
  };
  // In the portrait row the 4:3 limit gives a frame 800 / (4/3) = 600 high, starting at (1280 -
  // 600) / 2 = 340. The scale is 800/1280 = 0.625, and the canvas fills the window at 1280/0.625 =
  // 2048 high. In the wide row the frame is 600 * 2.4 = 1440 wide, starting at 80.
  const Case cases[] = {
      {"portrait", {800, 1280}, 0.625f, {1280, 2048}, {0, 340, 800, 600}},
      {"square", {1000, 1000}, 0.78125f, {1280, 1280}, {0, 125, 1000, 750}},
      {"wider than 2.4:1", {1600, 600}, 0.75f, {2133.33f, 800}, {80, 0, 1440, 600}},
      {"just at 4:3: all frame", {1024, 768}, 0.8f, {1280, 960}, {0, 0, 1024, 768}},
  };
  CanvasScalerSettings settings{{1280, 800}, ScaleMode::Expand, 0.5f, 4.0f / 3.0f, 2.4f};
  settings.fillBeyondAspect = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasLayout layout = ComputeCanvasLayout(settings, c.window);
    EXPECT_NEAR(layout.scale, c.scale, 1e-4);
    EXPECT_NEAR(layout.canvasSize.x, c.canvas.x, 0.01);
    EXPECT_NEAR(layout.canvasSize.y, c.canvas.y, 0.01);
    EXPECT_FALSE(layout.IsLetterboxed());
    EXPECT_NEAR(layout.framePixels.x, c.frame.x, 0.01);
    EXPECT_NEAR(layout.framePixels.y, c.frame.y, 0.01);
    EXPECT_NEAR(layout.framePixels.width, c.frame.width, 0.01);
    EXPECT_NEAR(layout.framePixels.height, c.frame.height, 0.01);
    // The screen's safe area is the frame, and within it the insets still count.
    Screen screen(settings, c.window);
    const Rect safe = screen.SafeAreaPixels();
    EXPECT_NEAR(safe.y, c.frame.y, 0.01);
    EXPECT_NEAR(safe.height, c.frame.height, 0.01);
    // Insets count from the window's edges and are not added to the frame's own margins. In the
    // wide row the left edge is the larger of 96 and 80, and the bottom the smaller of 560 and
    // 600; in the portrait row the frame's bottom at 940 already lies above 1240.
    screen.SetSafeAreaInsets({96, 0, 0, 40});
    const Rect notched = screen.SafeAreaPixels();
    EXPECT_NEAR(notched.x, std::max(96.0f, c.frame.x), 0.01);
    EXPECT_NEAR(notched.y + notched.height, std::min(c.window.y - 40, c.frame.y + c.frame.height), 0.01);
  }
}

TEST(Screen, SafeAreaIsWholeWindowOnDesktopAndShrinksWithInsets) {
  Screen screen({{1000, 500}, ScaleMode::MatchWidthOrHeight, 0}, {1000, 500});
  Vector2 min, max;
  screen.SafeAreaAnchors(min, max);
  EXPECT_EQ(min, (Vector2{0, 0}));
  EXPECT_EQ(max, (Vector2{1, 1}));
  EXPECT_NEAR(screen.AspectRatio(), 2.0f, 1e-6);

  screen.SetSafeAreaInsets({100, 50, 0, 0});  // a notch on the left, a bar at the top
  // Anchors are fractions of the window with y up, so the left inset raises min.x to 100/1000 =
  // 0.1 and the top one lowers max.y to 1 - 50/500 = 0.9.
  screen.SafeAreaAnchors(min, max);
  EXPECT_NEAR(min.x, 0.1f, 1e-5);
  EXPECT_NEAR(min.y, 0.0f, 1e-5);
  EXPECT_NEAR(max.x, 1.0f, 1e-5);
  EXPECT_NEAR(max.y, 0.9f, 1e-5);
}

}  // namespace
}  // namespace engine
