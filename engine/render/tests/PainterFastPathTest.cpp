// The software renderer's shortcuts draw the very pixels of SDL's own way: colour fills blended straight
// into the target surface, and fully opaque pictures copied without blending.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "engine/render/CanvasScaler.h"
#include "engine/render/Painter.h"
#include "engine/render/SdlHandles.h"

namespace {

using namespace engine;

constexpr int kWidth = 203;
constexpr int kHeight = 131;

// A surface full of noise with a software renderer drawing into it. The seed is fixed, so two
// targets of one format start with equal bytes, and differences found later come from the drawing.
// Noise also makes a blended pixel depend on what lay under it.
struct Target {
  explicit Target(Uint32 format) {
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, format));
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < kWidth; ++x)
        row[x] = random() | (format == SDL_PIXELFORMAT_RGB888 ? 0u : 0xff000000u);
    }
    // RGB888 has no alpha, so its spare top byte is set to 0, where ARGB8888 pixels got 0xff.
    if (format == SDL_PIXELFORMAT_RGB888) {
      for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     y * surface->pitch);
        for (int x = 0; x < kWidth; ++x) row[x] &= 0x00ffffffu;
      }
    }
    sdl = SDL_CreateSoftwareRenderer(surface.get());
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
  }
  // The destructor's body runs before the members are destroyed, so the renderer goes before the
  // surface it draws on.
  ~Target() { SDL_DestroyRenderer(sdl); }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  std::vector<std::uint8_t> Pixels() {
    // SDL may queue drawing commands; without the flush the copy could miss the last of them.
    SDL_RenderFlush(sdl);
    const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
    return {bytes, bytes + static_cast<std::size_t>(surface->pitch) * kHeight};
  }

  SurfacePtr surface;
  SDL_Renderer* sdl = nullptr;
};

// A fully opaque 24x16 picture, smoothed when stretched.
TexturePtr OpaquePicture(SDL_Renderer* renderer) {
  SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, 24, 16, 32, SDL_PIXELFORMAT_ARGB8888));
  for (int y = 0; y < 16; ++y) {
    auto* row =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image->pixels) + y * image->pitch);
    for (int x = 0; x < 24; ++x)
      row[x] = 0xff000000u | static_cast<std::uint32_t>(x * 10 << 16 | y * 15 << 8 | (x ^ y) * 9);
  }
  TexturePtr texture(SDL_CreateTextureFromSurface(renderer, image.get()));
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
  return texture;
}

// One frame of what a scene change draws: an opaque background stretched over fractional pixels, a
// picture tinted and half transparent, panels filled at fractional places (one under a clip), and a
// fading cover over everything.
void DrawScene(Painter& painter, SDL_Texture* picture) {
  const UvRect all{0, 0, 1, 1};
  // The background covers 0.4 to 202.7 across and 0.6 to 130.8 down a 203x131 target, so its edges
  // fall inside pixels and both paths must round them alike.
  painter.DrawQuad(picture, all, Affine2D::Translation({0, 0}), Rect{0.4f, 0.6f, 202.3f, 130.2f},
                   Color::White());
  painter.DrawQuad(picture, all, Affine2D::Translation({20, 30}), Rect{0, 0, 48.5f, 32.25f},
                   Color{0.8f, 0.9f, 1, 0.5f});
  painter.DrawQuad(nullptr, all, Affine2D::Translation({10.7f, 12.2f}), Rect{0, 0, 90.6f, 40.5f},
                   Color{0.1f, 0.6f, 0.3f, 0.7f});
  // Smaller than a pixel both ways, so rounding alone decides whether it leaves a mark.
  painter.DrawQuad(nullptr, all, Affine2D::Translation({120, 70}), Rect{0, 0, 0.4f, 0.3f}, Color{1, 0, 0, 1});
  // The clip is smaller than the panel drawn under it, so part of the panel is cut off. It has to
  // be popped before the cover, which spans the whole target.
  painter.PushClip(Rect{100, 20, 60, 50});
  painter.DrawQuad(nullptr, all, Affine2D::Translation({80, 10}), Rect{0, 0, 100, 100},
                   Color{0.9f, 0.2f, 0.5f, 0.4f});
  painter.PopClip();
  painter.DrawQuad(nullptr, all, Affine2D::Translation({0, 0}), Rect{0, 0, kWidth, kHeight},
                   Color{0.36f, 0.66f, 0.93f, 0.42f});
}

TEST(PainterFastPath, DrawsThePixelsOfSdlsOwnBlending) {
  // Reference and window sizes are equal, so the scale is 1 and the fractions in DrawScene stay
  // fractions of a pixel.
  const CanvasLayout layout = ComputeCanvasLayout(CanvasScalerSettings{{kWidth, kHeight}}, {kWidth, kHeight});
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    Target fast(format);
    Target plain(format);
    // Declared after the targets so that the pictures are destroyed first: SDL_DestroyRenderer
    // frees the textures it still owns, and destroying one again afterwards would touch freed
    // memory.
    const TexturePtr fastPicture = OpaquePicture(fast.sdl);
    const TexturePtr plainPicture = OpaquePicture(plain.sdl);
    const std::unordered_set<const SDL_Texture*> opaque{fastPicture.get()};
    {
      Painter painter(fast.sdl);
      painter.SetLayout(layout);
      painter.SetOpaqueTextures(&opaque);
      painter.SetTargetSurface(fast.surface.get());
      DrawScene(painter, fastPicture.get());
      painter.SetTargetSurface(nullptr);
    }
    {
      // This painter is told of no target surface and no opaque textures, the two things the
      // shortcuts need, so it gives the reference picture.
      Painter painter(plain.sdl);
      painter.SetLayout(layout);
      DrawScene(painter, plainPicture.get());
    }
    const std::vector<std::uint8_t> a = fast.Pixels();
    const std::vector<std::uint8_t> b = plain.Pixels();
    std::size_t differing = 0;
    // Counts every differing byte instead of stopping at the first, so a failure shows how far the
    // pictures are apart.
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes that differ from SDL's drawing";
  }
}

}  // namespace
