#pragma once

#include <SDL.h>

#include <memory>

namespace engine {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// Makes sure SDL_ttf and SDL_image are initialised while any holder lives (they need no window or video
// subsystem, so headless tools and tests use them too).
class SdlMediaLibraries {
 public:
  SdlMediaLibraries();
  ~SdlMediaLibraries();
  SdlMediaLibraries(const SdlMediaLibraries&) = delete;
  SdlMediaLibraries& operator=(const SdlMediaLibraries&) = delete;

  bool ttfReady() const { return ttfReady_; }

 private:
  bool ttfReady_ = false;
};

}  // namespace engine
