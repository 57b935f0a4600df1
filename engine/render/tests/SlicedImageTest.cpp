// Sliced (9-slice) images join without a gap or a doubled line at any scale: the slice edges come from
// one rounding of the outer rectangle, and the drawn picture is one even surface.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/Painter.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/Image.h"

namespace {

using namespace engine;

// Fractional window positions and scales; borders that meet; a border rounding up on both sides.
TEST(SliceEdges, NeighbouringCellsShareTheirEdgePixel) {
  struct Case {
    float start, end, startBorder, endBorder;
  };
  const Case cases[] = {{10.4f, 200.6f, 12.5f, 12.5f}, {0.5f, 99.5f, 33.3f, 20.7f},
                        {3.7f, 40.2f, 30, 30},         {5, 5.4f, 2, 2},
                        {17.49f, 17.51f, 0, 0},        {-20.3f, 810.8f, 48.6f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    const SliceEdges e = SnapSliceEdges(c.start, c.end, c.startBorder, c.endBorder);
    // One rounding of the outer edges, and edges in order: cells touch, never cross or part.
    EXPECT_EQ(e.edge[0], static_cast<int>(std::lround(c.start)));
    EXPECT_LE(e.edge[0], e.edge[1]);
    EXPECT_LE(e.edge[1], e.edge[2]);
    EXPECT_LE(e.edge[2], e.edge[3]);
    // Borders keep their rounded width while there is room.
    const int span = e.edge[3] - e.edge[0];
    if (std::lround(c.startBorder) + std::lround(c.endBorder) <= span) {
      EXPECT_EQ(e.edge[1] - e.edge[0], std::lround(c.startBorder));
      EXPECT_EQ(e.edge[3] - e.edge[2], std::lround(c.endBorder));
    }
  }
}

// A half-transparent sliced image drawn over black at fractional scales and positions: every pixel
// inside is the same colour (a gap would show black, a doubled edge a brighter line), and the rectangle
// covers exactly the pixels its rounded corners name.
TEST(SliceEdges, DrawnSlicedImageIsEvenAtFractionalScales) {
  constexpr int kSize = 400;
  auto image = std::make_shared<SpriteImage>();
  image->width = image->height = 24;
  image->rgba.assign(24 * 24 * 4, 255);
  const auto sprite = Sprite::FromImage("plain", image, SpriteBorder{8, 8, 8, 8});
  for (const float windowWidth : {1280.0f, 1024.0f, 2340.0f, 1111.0f, 1920.0f}) {
    SCOPED_TRACE("window width " + std::to_string(windowWidth));
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface.get());
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    {
      UiRenderer ui(sdl);
      World world;
      GameObject& object = world.CreateObject("Panel");
      object.rect().anchorMin = object.rect().anchorMax = object.rect().pivot = {0, 0};
      object.rect().anchoredPosition = {13.3f, 17.7f};
      object.rect().sizeDelta = {201.3f, 151.9f};
      Image& img = object.AddComponent<Image>();
      img.sprite = sprite;
      img.type = ImageType::Sliced;
      img.color = Color{1, 1, 1, 0.5f};
      world.Step();
      const float scale = windowWidth / 1280.0f;
      CanvasLayout layout;
      layout.scale = scale;
      layout.canvasSize = {kSize / scale, kSize / scale};
      layout.windowSize = {kSize, kSize};
      ui.Draw(world, layout);
      // The rectangle's window pixels (y down from the top).
      const float x0 = 13.3f * scale;
      const float x1 = (13.3f + 201.3f) * scale;
      const float yTop = kSize - (17.7f + 151.9f) * scale;
      const float yBottom = kSize - 17.7f * scale;
      const int px0 = static_cast<int>(std::lround(x0));
      const int px1 = static_cast<int>(std::lround(x1));
      const int py0 = static_cast<int>(std::lround(yTop));
      const int py1 = static_cast<int>(std::lround(yBottom));
      SDL_LockSurface(surface.get());
      auto at = [&](int x, int y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[x], surface->format, &r, &g, &b);
        return static_cast<int>(r);
      };
      const int inside = at((px0 + px1) / 2, (py0 + py1) / 2);
      EXPECT_NEAR(inside, 128, 2);
      int uneven = 0;
      for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
          if (std::abs(at(x, y) - inside) > 1 && uneven++ < 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << at(x, y) << ", not " << inside;
          }
        }
      }
      EXPECT_EQ(uneven, 0);
      // Nothing drawn outside the rounded rectangle.
      for (int x = px0; x < px1; ++x) {
        EXPECT_EQ(at(x, py0 - 1), 0) << x;
        EXPECT_EQ(at(x, py1), 0) << x;
      }
      for (int y = py0; y < py1; ++y) {
        EXPECT_EQ(at(px0 - 1, y), 0) << y;
        EXPECT_EQ(at(px1, y), 0) << y;
      }
      SDL_UnlockSurface(surface.get());
    }
    SDL_DestroyRenderer(sdl);
  }
}

}  // namespace
