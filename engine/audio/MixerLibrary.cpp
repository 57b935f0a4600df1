/*
 * Loads SDL_mixer with dlopen and fills a table of function pointers, so the program can start
 * without the library installed. Get picks the library's name, loads it on first request and keeps
 * the outcome by name. A table is handed out only when every symbol was found; otherwise the
 * caller gets null and the stored reason.
 */
#include "engine/audio/MixerLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace engine {
namespace {

// The pointer type is deduced from the table's field, so each symbol is cast to the signature
// declared there. On failure the field is left alone and the error names the symbol.
template <typename Function>
bool Resolve(void* handle, const std::string& library, const char* name, Function& out, std::string& error) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    error = library + " lacks " + name;
    return false;
  }
  out = reinterpret_cast<Function>(symbol);
  return true;
}

struct Loaded {
  MixerLibrary api;
  bool ready = false;
  std::string error;
};

Loaded Load(const std::string& name) {
  Loaded loaded;
  // Kept open for the life of the process: decoded chunks and the mixer's state live as long.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, and appending a null pointer to a string is undefined, hence the
    // tests below.
    const char* reason = ::dlerror();
    loaded.error =
        "Could not load " + name + (reason != nullptr ? ": " : "") + (reason != nullptr ? reason : "");
    return loaded;
  }
  MixerLibrary& a = loaded.api;
  std::string& e = loaded.error;
  // The chain stops at the first missing symbol, so the error names that one and the later fields
  // stay unset.
  loaded.ready =
      Resolve(handle, name, "Mix_Init", a.Init, e) && Resolve(handle, name, "Mix_Quit", a.Quit, e) &&
      Resolve(handle, name, "Mix_OpenAudio", a.OpenAudio, e) &&
      Resolve(handle, name, "Mix_CloseAudio", a.CloseAudio, e) &&
      Resolve(handle, name, "Mix_QuerySpec", a.QuerySpec, e) &&
      Resolve(handle, name, "Mix_AllocateChannels", a.AllocateChannels, e) &&
      Resolve(handle, name, "Mix_LoadWAV_RW", a.LoadWAV_RW, e) &&
      Resolve(handle, name, "Mix_FreeChunk", a.FreeChunk, e) &&
      Resolve(handle, name, "Mix_PlayChannel", a.PlayChannel, e) &&
      Resolve(handle, name, "Mix_HaltChannel", a.HaltChannel, e) &&
      Resolve(handle, name, "Mix_Volume", a.Volume, e) && Resolve(handle, name, "Mix_Playing", a.Playing, e);
  return loaded;
}

}  // namespace

std::string MixerLibrary::LibraryName() {
  const char* name = std::getenv("TAVOL_MIXER_LIBRARY");
  // A variable that is set but empty counts as unset.
  return name != nullptr && *name != '\0' ? name : kDefaultName;
}

const MixerLibrary* MixerLibrary::Get(std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> loadedByName;  // never erased: the addresses handed out stay valid
  const std::string name = LibraryName();
  // Held through the load as well, so two threads asking at once do not both load the library.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = loadedByName.find(name);
  // Failures are stored too: asking again under the same name returns the first error without
  // another attempt, while a different name gets its own load.
  if (found == loadedByName.end()) found = loadedByName.emplace(name, Load(name)).first;
  if (!found->second.ready) {
    error = found->second.error;
    return nullptr;
  }
  return &found->second.api;
}

}  // namespace engine
