#pragma once

#include <SDL_mixer.h>

#include <string>

namespace engine {

// The SDL_mixer entry points the mixer backend uses, opened when the sound device is first opened instead
// of linked: the program starts without loading SDL_mixer and the libraries it pulls in (FluidSynth,
// libinstpatch, JACK, OpenMP, ...), and the thread that opens the device pays for it. Mix_GetError is
// SDL_GetError and needs no entry here.
struct MixerLibrary {
  decltype(&::Mix_Init) Init = nullptr;
  decltype(&::Mix_Quit) Quit = nullptr;
  decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&::Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
  decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
  decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&::Mix_Volume) Volume = nullptr;
  decltype(&::Mix_Playing) Playing = nullptr;

  // The soname opened unless the environment variable TAVOL_MIXER_LIBRARY names another file.
  static constexpr const char* kDefaultName = "libSDL2_mixer-2.0.so.0";
  static std::string LibraryName();

  // The library named by LibraryName(), opened once per name for the process (thread-safe) and kept
  // open; null when it cannot be opened or lacks an entry point, with the reason in `error`.
  static const MixerLibrary* Get(std::string& error);
};

}  // namespace engine
