// One frame of a busy screen, drawn offscreen with the software renderer: 300 widgets (images, some
// sliced or filled, in nested panels) and 30 texts, still and with 20 tweens running. Frames go through
// DrawIfChanged as the application's do (a still screen is recorded and compared, not drawn); the forced
// variant draws every frame, whatever changed.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/SurfaceFill.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace {

using namespace engine;

struct Offscreen {
  Offscreen(int width, int height) {
    // The renderer draws straight into this surface's pixels and doesn't own it, so the surface
    // must outlive it.
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    renderer = SDL_CreateSoftwareRenderer(surface.get());
    ui = std::make_unique<UiRenderer>(renderer);
  }
  ~Offscreen() {
    // Taken down in reverse: the painter, which was given the renderer, then the renderer. The
    // surface is freed last, by its own member, once this body has finished.
    ui.reset();
    SDL_DestroyRenderer(renderer);
  }
  SurfacePtr surface;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<UiRenderer> ui;
};

std::shared_ptr<const Sprite> MakeSprite() {
  auto image = std::make_shared<SpriteImage>();
  image->width = 64;
  image->height = 64;
  image->rgba.resize(64 * 64 * 4);
  // Steps a pixel at a time, four bytes each. A row is 256 bytes and red wraps at 251, so each row
  // starts 5 further on than the last and the picture is not flat. Alpha is 255 throughout.
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    image->rgba[i] = static_cast<std::uint8_t>(i % 251);
    image->rgba[i + 1] = 120;
    image->rgba[i + 2] = 200;
    image->rgba[i + 3] = 255;
  }
  // Borders of 16 on a side of 64 leave a middle of 32 by 32 for the sliced images to stretch.
  return Sprite::FromImage("bench", image, SpriteBorder{16, 16, 16, 16});
}

// 20 panels of 15 images each (300 widgets), and 30 texts spread over them.
std::vector<GameObject*> BuildScreen(World& world) {
  const auto sprite = MakeSprite();
  GameObject& root = world.CreateObject("Canvas");
  root.rect().Stretch();
  std::vector<GameObject*> animated;
  for (int p = 0; p < 20; ++p) {
    GameObject& panel = world.CreateObject("Panel" + std::to_string(p), &root);
    // Both anchors on one point give the panel a fixed size, its sizeDelta, whatever the size of
    // the parent.
    panel.rect().anchorMin = panel.rect().anchorMax = {0, 0};
    // Five columns and four rows: panel 7 stands at 2 * 250 + 20 = 520 and 1 * 190 + 20 = 210. The
    // last column ends at 1,250 and the last row at 760, inside 1280 by 800.
    panel.rect().pivot = {0, 0};
    panel.rect().anchoredPosition = {static_cast<float>(p % 5) * 250 + 20,
                                     static_cast<float>(p / 5) * 190 + 20};
    panel.rect().sizeDelta = {230, 170};
    animated.push_back(&panel);
    for (int i = 0; i < 15; ++i) {
      GameObject& item = world.CreateObject("Item" + std::to_string(i), &panel);
      item.rect().anchorMin = item.rect().anchorMax = {0, 0};
      item.rect().pivot = {0, 0};
      // Also five to a row, in three rows; the last ends at 222 by 160, within the panel's 230 by
      // 170.
      item.rect().anchoredPosition = {static_cast<float>(i % 5) * 45, static_cast<float>(i / 5) * 55};
      item.rect().sizeDelta = {42, 50};
      Image& image = item.AddComponent<Image>();
      image.sprite = sprite;
      // Out of each 15 images three are sliced, three are filled and nine stay plain.
      if (i % 5 == 1) image.type = ImageType::Sliced;
      if (i % 5 == 2) {
        image.type = ImageType::Filled;
        image.fillMethod = FillMethod::Radial360;
        image.SetFillAmount(0.7f);
      }
      // The slight transparency means the images have to be blended, though the sprite itself is
      // opaque.
      image.color = Color{1, 1, 1, 0.9f};
    }
    // Two labels on the first ten panels and one on the other ten make the 30.
    for (int t = 0; t < (p < 10 ? 2 : 1); ++t) {
      GameObject& label = world.CreateObject("Label" + std::to_string(t), &panel);
      // The anchors span the panel's width, so a sizeDelta of 0 across means the full width; the
      // second label is set 30 away from the first.
      label.rect().anchorMin = {0, 1};
      label.rect().anchorMax = {1, 1};
      label.rect().pivot = {0.5f, 1};
      label.rect().sizeDelta = {0, 30};
      label.rect().anchoredPosition = {0, -static_cast<float>(t) * 30};
      Text& text = label.AddComponent<Text>();
      // Panel and label numbers make each of the 30 strings different, so no text can stand in for
      // another.
      text.SetText("Ficha " + std::to_string(p) + ": ¿Cuál es la tilde? ñ " + std::to_string(t));
      text.SetFontSize(18);
      text.SetAlignment(TextAnchor::MiddleCenter);
    }
  }
  return animated;
}

void RunFrames(benchmark::State& state, bool withTweens, bool forced) {
  // No subsystem is asked for: a software renderer on a surface needs neither video nor a window.
  SDL_Init(0);
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  Offscreen target(width, height);
  World world;
  // The screen is given the target's size in pixels, so that its layout, which both ways of
  // drawing take, matches the surface.
  Screen& screen = world.services().Emplace<Screen>(
      CanvasScalerSettings{}, Vector2{static_cast<float>(width), static_cast<float>(height)});
  const std::vector<GameObject*> panels = BuildScreen(world);
  if (withTweens) {
    // One endless tween per panel. A panel's images and labels are its children, so they scale
    // along with it.
    for (GameObject* panel : panels) {
      world.tweens().Scale(*panel, {1.1f, 1.1f, 1}, 0.5f).SetLoops(-1, LoopType::PingPong);
    }
  }
  auto frame = [&] {
    world.Step();
    if (forced) {
      target.ui->Draw(world, screen.layout());
    } else {
      target.ui->DrawIfChanged(world, screen.layout());
    }
  };
  // Three untimed frames take the first drawing and other one-off work out of the measurement.
  for (int i = 0; i < 3; ++i) frame();
  std::int64_t redrawn = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame();
    // Counted per frame, as DrawIfChanged may leave the picture as it is; redrawn_share is this
    // over the number of frames.
    if (target.ui->stats().redrawn) ++redrawn;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["graphics"] = target.ui->stats().graphicsDrawn;
  state.counters["texts_rasterized"] = target.ui->stats().textsRasterized;
  state.counters["tweens"] = static_cast<double>(world.tweens().ActiveCount());
  state.counters["redrawn_share"] =
      state.iterations() > 0 ? static_cast<double>(redrawn) / static_cast<double>(state.iterations()) : 0;
  // Share of a 60 Hz frame (16.7 ms) one frame takes (shown as seconds per 1/60 s), and as a percentage.
  state.counters["share_of_60Hz"] = benchmark::Counter(
      1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Taken from the wall clock around the loop: 100 frames in 0.5 s are 5 ms each, and 100 * 0.5 *
  // 60 / 100 = 30 percent. The test avoids dividing by zero.
  if (state.iterations() > 0) {
    state.counters["percent_of_60Hz"] = 100.0 * seconds * 60.0 / static_cast<double>(state.iterations());
  }
}

void BM_RenderStillScreen(benchmark::State& state) { RunFrames(state, false, false); }
void BM_RenderWith20Tweens(benchmark::State& state) { RunFrames(state, true, false); }
void BM_RenderStillScreenForced(benchmark::State& state) { RunFrames(state, false, true); }
// At the reference size and at a wide phone (scale above 1, sliced edges on fractional pixels).
BENCHMARK(BM_RenderStillScreen)->Args({1280, 800})->Args({2340, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWith20Tweens)->Args({1280, 800})->Args({2340, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderStillScreenForced)->Args({1280, 800})->Args({2340, 1080})->Unit(benchmark::kMillisecond);

// The two full-screen layers of a scene change on the software renderer, each both ways in one run: the
// fading cover (a colour blended over the whole frame: SDL's fill against the painter's own) and the
// opaque background picture (SDL blending every pixel against a plain copy, which gives the same pixels).
void BM_CoverFill(benchmark::State& state) {
  SDL_Init(0);
  Offscreen target(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool ours = state.range(2) != 0;
  SDL_SetRenderDrawBlendMode(target.renderer, SDL_BLENDMODE_BLEND);
  const SDL_Rect whole{0, 0, target.surface->w, target.surface->h};
  // Raised before each fill and wraps after 255 to 0, so the rounds go through all strengths of a
  // fade, not just one.
  Uint8 alpha = 0;
  for (auto _ : state) {
    const SDL_Color cover{92, 168, 237, ++alpha};
    if (ours) {
      BlendFillRect(target.surface.get(), whole, nullptr, cover);
    } else {
      SDL_SetRenderDrawColor(target.renderer, cover.r, cover.g, cover.b, cover.a);
      SDL_RenderFillRect(target.renderer, &whole);
      // SDL may only queue drawing commands; the flush makes the fill happen inside the timed
      // round. BlendFillRect writes to the surface itself and needs none.
      SDL_RenderFlush(target.renderer);
    }
    benchmark::DoNotOptimize(target.surface->pixels);
  }
  state.SetLabel(ours ? "painter's fill" : "SDL_RenderFillRect");
}

void BM_OpaquePictureCopy(benchmark::State& state) {
  SDL_Init(0);
  Offscreen target(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SurfacePtr picture(
      SDL_CreateRGBSurfaceWithFormat(0, target.surface->w, target.surface->h, 32, SDL_PIXELFORMAT_ARGB8888));
  // With alpha 255 in every pixel, blending replaces what lies below, which is why both modes give
  // the same result.
  SDL_FillRect(picture.get(), nullptr, SDL_MapRGBA(picture->format, 120, 200, 90, 255));
  // Belongs to the target's renderer; declared after target, it is destroyed before it.
  TexturePtr texture(SDL_CreateTextureFromSurface(target.renderer, picture.get()));
  const bool plain = state.range(2) != 0;
  // Set explicitly both ways, because a texture made from a surface with an alpha channel may
  // start out blended.
  SDL_SetTextureBlendMode(texture.get(), plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    // No rectangles means the whole picture over the whole target; both are the same size, so no
    // scaling is timed.
    SDL_RenderCopy(target.renderer, texture.get(), nullptr, nullptr);
    SDL_RenderFlush(target.renderer);
    benchmark::DoNotOptimize(target.surface->pixels);
  }
  state.SetLabel(plain ? "plain copy" : "blended copy");
}

// The third argument picks the side: 0 for SDL's fill, 1 for the painter's.
BENCHMARK(BM_CoverFill)
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->Args({2340, 1080, 0})
    ->Args({2340, 1080, 1})
    ->Unit(benchmark::kMillisecond);
// Here the third argument is 0 for the blended copy and 1 for the plain one.
BENCHMARK(BM_OpaquePictureCopy)
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->Args({2340, 1080, 0})
    ->Args({2340, 1080, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
