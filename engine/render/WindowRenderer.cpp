/*
 * Picks the SDL renderer for a window by trying candidates in order, and records in words which
 * one it took. A renderer named in the SDL_RENDER_DRIVER hint comes first, then a plain surface
 * when the video driver has no display, then an accelerated renderer with vsync. That one is given
 * up again when its OpenGL context reports a rasteriser on the CPU. SDL's software renderer comes
 * last, and its creation is not checked here, so the returned pointer can be null.
 */
#include "engine/render/WindowRenderer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace engine {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The OpenGL renderer's name, read from the context SDL's OpenGL renderers leave current.
std::string CurrentGlRendererName() {
  constexpr unsigned int kGlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned int);
  void* address = SDL_GL_GetProcAddress("glGetString");
  // glGetString answers only for a current context. The empty name returned here matches no known
  // rasteriser, so the accelerated renderer is kept.
  if (address == nullptr || SDL_GL_GetCurrentContext() == nullptr) return {};
  const unsigned char* name = reinterpret_cast<GetString>(address)(kGlRenderer);
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

bool IsOpenGlRenderer(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  // Searching backwards from position 0 tests the start only, which takes in "opengl" as well as
  // "opengles2".
  return std::string_view(info.name).rfind("opengl", 0) == 0;
}

SdlRendererPtr CreateSurfaceRenderer(SDL_Window* window) {
  // Without this SDL would put the window's surface itself into an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SdlRendererPtr(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
}

}  // namespace

bool IsSoftwareRasterizer(std::string_view glRenderer) {
  const std::string name = Lower(glRenderer);
  static constexpr std::array<std::string_view, 5> kNames = {"llvmpipe", "softpipe", "software rasterizer",
                                                             "swrast", "swiftshader"};
  // Looks for a part of the name, since drivers add details after it: "llvmpipe (LLVM ...)"
  // becomes lower case and still matches "llvmpipe".
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](std::string_view known) { return name.find(known) != std::string::npos; });
}

bool IsDriverWithoutDisplay(std::string_view videoDriver) {
  return videoDriver == "offscreen" || videoDriver == "dummy";
}

WindowRenderer CreateWindowRenderer(SDL_Window* window) {
  WindowRenderer result;
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named != nullptr && *named != '\0') {
    if (std::string_view(named) == "software") {
      result.renderer = CreateSurfaceRenderer(window);
      result.why = "software on the window's surface (named in SDL_RENDER_DRIVER)";
      if (result.renderer) return result;
    }
    // With index -1 SDL looks up the driver named in the hint itself. If that fails, the next line
    // asks again without acceleration or vsync.
    result.renderer.reset(
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (!result.renderer) result.renderer.reset(SDL_CreateRenderer(window, -1, 0));
    result.why = std::string("the renderer named in SDL_RENDER_DRIVER (") + named + ")";
    return result;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && IsDriverWithoutDisplay(driver)) {
    result.renderer = CreateSurfaceRenderer(window);
    if (result.renderer) {
      result.why = std::string("software on the window's surface (the ") + driver +
                   " video driver shows nothing on a display)";
      return result;
    }
  }
  result.renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  if (result.renderer && IsOpenGlRenderer(result.renderer.get())) {
    const std::string gl = CurrentGlRendererName();
    if (IsSoftwareRasterizer(gl)) {
      // The old renderer has to go before the new one is made: SDL refuses a second renderer for a
      // window, and the assignment alone would create first and destroy afterwards.
      result.renderer.reset();
      result.renderer = CreateSurfaceRenderer(window);
      if (result.renderer) {
        result.why = "software on the window's surface (OpenGL draws on the CPU here: " + gl + ")";
        return result;
      }
      // The window cannot give a plain surface (some drivers have none): OpenGL it is, after all.
      result.renderer.reset(
          SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    }
  }
  if (result.renderer) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(result.renderer.get(), &info);
    result.why = std::string("accelerated (") + (info.name != nullptr ? info.name : "?") + ")";
    return result;
  }
  result.renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  result.why = "software (no accelerated renderer)";
  return result;
}

}  // namespace engine
