/*
 * Counts the live holders of SDL_ttf and SDL_image under one mutex: the first starts both
 * libraries and the last shuts them down.
 */
#include "engine/render/SdlHandles.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <mutex>
#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {
std::mutex gMediaMutex;
int gMediaUsers = 0;
bool gTtfOk = false;
}  // namespace

SdlMediaLibraries::SdlMediaLibraries() {
  std::lock_guard lock(gMediaMutex);
  if (gMediaUsers++ == 0) {
    gTtfOk = TTF_Init() == 0;
    if (!gTtfOk)
      Log::Error(std::string("[Render] ERROR: No se ha podido iniciar SDL_ttf: ") + TTF_GetError());
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
      Log::Error(std::string("[Render] ERROR: No se ha podido iniciar SDL_image: ") + IMG_GetError());
    }
  }
  // Copied under the lock, so later holders get the result of the first one's start without trying
  // again.
  ttfReady_ = gTtfOk;
}

SdlMediaLibraries::~SdlMediaLibraries() {
  std::lock_guard lock(gMediaMutex);
  if (--gMediaUsers == 0) {
    if (gTtfOk) TTF_Quit();
    gTtfOk = false;
    IMG_Quit();
  }
}

}  // namespace engine
