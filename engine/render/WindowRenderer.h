#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <string_view>

namespace engine {

struct SdlRendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;

// True for the names OpenGL gives a rasteriser that runs on the CPU (Mesa's llvmpipe, softpipe and old
// swrast, SwiftShader). Drawing through one of them costs a whole frame of CPU for every present, where
// SDL's own software renderer redraws only what changed.
bool IsSoftwareRasterizer(std::string_view glRenderer);

// True for SDL video drivers whose windows are never shown on a display (offscreen, dummy): there is
// nothing for a GPU to present to, so their windows draw on a plain surface.
bool IsDriverWithoutDisplay(std::string_view videoDriver);

// The renderer of a window, and why it is the one it is (for the log).
struct WindowRenderer {
  SdlRendererPtr renderer;
  std::string why;
};

// A GPU renderer with vsync where there is a real one; otherwise SDL's software renderer drawing on the
// window's own surface. A GPU renderer that turns out to be an OpenGL rasteriser on the CPU is given up
// for the software one. A renderer named in SDL_RENDER_DRIVER is used as it is.
WindowRenderer CreateWindowRenderer(SDL_Window* window);

}  // namespace engine
