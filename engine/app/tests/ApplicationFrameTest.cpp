// The application's frames headless: unchanged frames are not drawn, a screenshot always shows the
// current state, and each scene's canvas sets how the screen scales.

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/SdlHandles.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"

namespace {

using namespace engine;

// Starts the application without a window at 400 x 300 pixels, the size that the scale factors
// expected further down are worked out from.
RuntimeOptions Headless() {
  // The last argument, 0, keeps a driver that the environment already names; otherwise SDL's dummy
  // driver is set, so that the tests need no sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  RuntimeOptions options;
  options.headless = true;
  options.time = TimeMode::Fast;
  options.width = 400;
  options.height = 300;
  return options;
}

// The colour of the window pixel at (x, y) in a saved screenshot.
SDL_Color PixelOf(const std::filesystem::path& file, int x, int y) {
  SurfacePtr loaded(IMG_Load(file.string().c_str()));
  // A picture that cannot be loaded gives four zeros. The callers check one channel for 255 beside
  // one for 0, so a missing file cannot pass for a colour.
  if (!loaded) return {};
  // RGBA32 means the bytes lie in the order r, g, b, a on any machine, which the indexing by p[0]
  // to p[3] relies on.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond width * 4.
  const auto* row =
      static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

struct Demo {
  Image* background = nullptr;
  Text* label = nullptr;
};

// Builds a red picture over the whole canvas with a text on it. The returned pointers are borrowed
// from the world's objects, so they must not be used after the world is gone.
Demo BuildDemo(World& world) {
  Demo demo;
  GameObject& canvas = world.CreateObject("Canvas");
  canvas.rect().Stretch();
  demo.background = &canvas.AddComponent<Image>();
  demo.background->color = Color{1, 0, 0, 1};
  GameObject& label = world.CreateObject("Label", &canvas);
  label.rect().sizeDelta = {300, 60};
  demo.label = &label.AddComponent<Text>();
  demo.label->SetText("Hola");
  return demo;
}

TEST(ApplicationFrames, StillFramesAreNotDrawnAndChangesAre) {
  World world;
  Application app(world, Headless());
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  const Demo demo = BuildDemo(world);
  app.Frame(kDefaultFrameTime);
  EXPECT_TRUE(app.lastFrameDrawn());
  app.Frame(kDefaultFrameTime);
  EXPECT_FALSE(app.lastFrameDrawn());
  // One change is worth exactly one drawn frame: the next frame draws it and the one after is
  // skipped again.
  demo.label->SetText("Adiós");
  app.Frame(kDefaultFrameTime);
  EXPECT_TRUE(app.lastFrameDrawn());
  app.Frame(kDefaultFrameTime);
  EXPECT_FALSE(app.lastFrameDrawn());
}

TEST(ApplicationFrames, AScreenshotShowsTheCurrentStateAfterSkippedFrames) {
  testsupport::TempDir dir;
  World world;
  Application app(world, Headless());
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  const Demo demo = BuildDemo(world);
  app.Frame(kDefaultFrameTime);
  app.Frame(kDefaultFrameTime);
  // Makes sure that the shot below is really taken after a skipped frame, which is the case under
  // test.
  ASSERT_FALSE(app.lastFrameDrawn());

  ASSERT_TRUE(app.SaveScreenshot(dir / "still.png", error)) << error;
  const SDL_Color still = PixelOf(dir / "still.png", 5, 5);
  EXPECT_EQ(still.r, 255);
  EXPECT_EQ(still.b, 0);

  // Changed between frames: the shot draws it on demand, and the next frame has nothing left to draw.
  demo.background->color = Color{0, 0, 1, 1};
  ASSERT_TRUE(app.SaveScreenshot(dir / "changed.png", error)) << error;
  const SDL_Color changed = PixelOf(dir / "changed.png", 5, 5);
  EXPECT_EQ(changed.r, 0);
  EXPECT_EQ(changed.b, 255);
  app.Frame(kDefaultFrameTime);
  EXPECT_FALSE(app.lastFrameDrawn());
}

TEST(ApplicationFrames, EachSceneSetsTheScreensCanvasScaling) {
  World world;
  CanvasScalerSettings defaults;
  defaults.maxAspect = 2.0f;
  Application app(world, Headless(), defaults);
  world.RegisterScene("Tall", [](World& w) {
    // Hud is a root without a Canvas, created first, so the scaling has to be found on a later
    // root.
    GameObject& hud = w.CreateObject("Hud");
    hud.AddComponent<Image>();
    GameObject& root = w.CreateObject("Canvas");
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.referenceResolution = {600, 900};
    canvas.matchWidthOrHeight = 1;
  });
  world.RegisterScene("Plain", [](World& w) { w.CreateObject("Canvas").AddComponent<Image>(); });
  world.RegisterScene("Letterboxed", [](World& w) {
    Canvas& canvas = w.CreateObject("Canvas").AddComponent<Canvas>();
    canvas.referenceResolution = {800, 800};
    canvas.scaleMode = ScaleMode::Letterbox;
  });
  // The first scene is built before the application starts.
  world.LoadScene("Tall");
  // The step lets the scene load take effect, so the canvas already exists when Start looks for
  // its settings.
  world.Step();
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  const Screen& screen = *world.services().Find<Screen>();
  EXPECT_EQ(screen.scaler().referenceResolution, (Vector2{600, 900}));
  EXPECT_FLOAT_EQ(screen.scaler().matchWidthOrHeight, 1);
  EXPECT_FLOAT_EQ(screen.scaler().maxAspect, 2.0f) << "the application's aspect limits stay";
  // With the match at 1 only the height counts: 300 / 900 is a third, where the width would give
  // 400 / 600, two thirds.
  EXPECT_FLOAT_EQ(screen.scaleFactor(), 300.0f / 900.0f) << "follows the height";

  world.LoadScene("Letterboxed");
  app.Frame(kDefaultFrameTime);
  EXPECT_EQ(screen.scaler().mode, ScaleMode::Letterbox);
  EXPECT_EQ(screen.canvasSize(), (Vector2{800, 800}));
  EXPECT_TRUE(app.lastFrameDrawn());

  // This scene has no Canvas component, so the letterbox mode and the 800 x 800 reference of the
  // scene before must not linger.
  world.LoadScene("Plain");
  app.Frame(kDefaultFrameTime);
  EXPECT_EQ(screen.scaler().referenceResolution, defaults.referenceResolution) << "back to the defaults";
  EXPECT_EQ(screen.scaler().mode, defaults.mode);
  EXPECT_FLOAT_EQ(screen.scaler().matchWidthOrHeight, defaults.matchWidthOrHeight);
}

}  // namespace
