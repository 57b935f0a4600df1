// Which renderer a window gets: a CPU rasteriser behind OpenGL, or a driver without a display, means SDL's
// software renderer on the window's own surface (where only what changed is redrawn).

#include <gtest/gtest.h>

#include <SDL.h>

#include <string_view>

#include "engine/render/WindowRenderer.h"

namespace {

using namespace engine;

TEST(WindowRenderer, KnowsTheRasterisersThatDrawOnTheCpu) {
  struct Case {
    std::string_view glRenderer;
    bool software;
  };
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{"softpipe", true},
           Case{"Software Rasterizer", true},
           Case{"Mesa X11 swrast", true},
           Case{"Google SwiftShader", true},
           Case{"SwiftShader Device (Subzero) (0x0000C0DE)", true},
           // A real GPU whose driver is built with LLVM is still a GPU.
           Case{"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
           Case{"Mali-G52", false},
           Case{"", false},
       }) {
    EXPECT_EQ(IsSoftwareRasterizer(c.glRenderer), c.software) << c.glRenderer;
  }
  EXPECT_TRUE(IsDriverWithoutDisplay("offscreen"));
  EXPECT_TRUE(IsDriverWithoutDisplay("dummy"));
  for (std::string_view shown : {"x11", "wayland", "KMSDRM", "Android", "cocoa", "windows", ""}) {
    EXPECT_FALSE(IsDriverWithoutDisplay(shown)) << shown;
  }
}

// Under the offscreen video driver SDL would otherwise pick OpenGL (on this kind of machine Mesa's
// llvmpipe), which redraws and copies the whole frame on every present.
TEST(WindowRenderer, AWindowWithoutADisplayDrawsInSoftwareOnItsOwnSurface) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, 320, 200, SDL_WINDOW_RESIZABLE);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    const WindowRenderer chosen = CreateWindowRenderer(window);
    ASSERT_TRUE(chosen.renderer) << SDL_GetError();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(chosen.renderer.get(), &info), 0);
    EXPECT_NE(info.flags & SDL_RENDERER_SOFTWARE, 0u) << info.name;
    EXPECT_NE(chosen.why.find("offscreen"), std::string::npos) << chosen.why;
    // Drawing reaches the window's surface itself.
    SDL_SetRenderDrawColor(chosen.renderer.get(), 10, 200, 30, 255);
    SDL_RenderClear(chosen.renderer.get());
    SDL_RenderPresent(chosen.renderer.get());
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(*static_cast<const Uint32*>(surface->pixels), surface->format, &r, &g, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 200);
    EXPECT_EQ(b, 30);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
}

}  // namespace
