// The fast blended fill gives, byte for byte, what SDL's software renderer draws for the same blended
// SDL_RenderFillRect, on both pixel formats the game draws into, clipped and not.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "engine/render/SdlHandles.h"
#include "engine/render/SurfaceFill.h"

namespace {

using namespace engine;

// Fills the same rectangle in two surfaces that start out equal, once through an SDL software
// renderer and once through BlendFillRect, then compares them row by row. The pairs are equal
// because mt19937 repeats its sequence for a repeated seed, so both surfaces of a case must be
// made before the seed moves on. A second test covers the surfaces BlendFillRect turns down by
// returning false.
SurfacePtr NoisySurface(Uint32 format, unsigned seed) {
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, 67, 41, 32, format));
  std::mt19937 random(seed);
  for (int y = 0; y < surface->h; ++y) {
    auto* row =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) row[x] = random();
  }
  // Channels at both ends, where rounding slips first.
  auto* first = static_cast<std::uint32_t*>(surface->pixels);
  // Only unclipped fills that reach the top left corner blend over these four pixels: those with
  // alpha 0, 1 and 254.
  first[0] = 0x00000000u;
  first[1] = 0xffffffffu;
  first[2] = 0xff00ff00u;
  first[3] = 0x00ff00ffu;
  return surface;
}

TEST(SurfaceFill, BlendsExactlyAsTheSoftwareRenderer) {
  struct Case {
    SDL_Color colour;
    SDL_Rect rect;
    bool clipped;
  };
  const Case cases[] = {
      {{255, 255, 255, 0}, {0, 0, 67, 41}, false},   {{255, 255, 255, 1}, {0, 0, 67, 41}, false},
      {{17, 200, 99, 127}, {3, 5, 40, 20}, false},   {{17, 200, 99, 128}, {3, 5, 40, 20}, true},
      {{0, 0, 0, 254}, {-10, -4, 200, 30}, false},   {{250, 3, 128, 255}, {60, 35, 20, 20}, true},
      {{140, 204, 247, 200}, {10, 10, 1, 1}, false}, {{255, 0, 255, 64}, {-5, -5, 100, 100}, true},
  };
  // Spans x 7 to 37 and y 9 to 25. It trims the fill at 3,5 to 31x16 pixels and misses the one at
  // 60,35 altogether, where BlendFillRect must still return true.
  const SDL_Rect clip{7, 9, 31, 17};
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
    unsigned seed = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " colour " << int(c.colour.r)
                                      << "," << int(c.colour.g) << "," << int(c.colour.b) << ","
                                      << int(c.colour.a) << " rect " << c.rect.x << "," << c.rect.y << " "
                                      << c.rect.w << "x" << c.rect.h << (c.clipped ? " clipped" : ""));
      SurfacePtr bySdl = NoisySurface(format, seed);
      SurfacePtr byUs = NoisySurface(format, seed++);
      SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(bySdl.get());
      ASSERT_NE(renderer, nullptr) << SDL_GetError();
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      SDL_RenderSetClipRect(renderer, c.clipped ? &clip : nullptr);
      SDL_SetRenderDrawColor(renderer, c.colour.r, c.colour.g, c.colour.b, c.colour.a);
      SDL_RenderFillRect(renderer, &c.rect);
      // SDL may queue draw calls, so the fill has to be flushed into the pixels before the
      // renderer goes.
      SDL_RenderFlush(renderer);
      SDL_DestroyRenderer(renderer);
      ASSERT_TRUE(BlendFillRect(byUs.get(), c.rect, c.clipped ? &clip : nullptr, c.colour));
      int differing = 0;
      for (int y = 0; y < bySdl->h; ++y) {
        const auto* a = static_cast<const std::uint8_t*>(bySdl->pixels) + y * bySdl->pitch;
        const auto* b = static_cast<const std::uint8_t*>(byUs->pixels) + y * byUs->pitch;
        // Four bytes per pixel take in the unused byte of RGB888 too, but not any padding after
        // the row.
        differing += std::memcmp(a, b, static_cast<std::size_t>(bySdl->w) * 4) != 0 ? 1 : 0;
      }
      EXPECT_EQ(differing, 0) << "rows that differ from SDL's";
    }
  }
}

TEST(SurfaceFill, LeavesOtherFormatsToSdl) {
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ABGR8888));
  // Also 32 bits per pixel, but with red and blue swapped against ARGB8888.
  EXPECT_FALSE(BlendFillRect(surface.get(), {0, 0, 8, 8}, nullptr, {1, 2, 3, 4}));
  EXPECT_FALSE(BlendFillRect(nullptr, {0, 0, 8, 8}, nullptr, {1, 2, 3, 4}));
}

}  // namespace
