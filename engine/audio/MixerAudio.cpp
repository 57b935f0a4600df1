/*
 * Opens SDL's audio and SDL_mixer, decodes sounds into chunks and plays them on a fixed pool of
 * channels. Open must succeed before Decode or Play do anything; until then they return empty
 * results. Each play stamps its channel with a new serial, and later calls compare it with the one
 * in the caller's Voice, so an old handle cannot touch a newer sound. The channel table also holds
 * a reference to each sound it plays, which keeps the samples alive after the caller lets go.
 */
#include "engine/audio/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"

namespace engine {

MixerAudio::Sound::~Sound() {
  if (chunk_ != nullptr) Mix_FreeChunk(chunk_);
}

MixerAudio::~MixerAudio() { Close(); }

bool MixerAudio::Open() {
  if (open_) return true;
  const char* wanted = SDL_getenv("SDL_AUDIODRIVER");
  // Tested before SDL's audio is started, so asking for the dummy driver starts nothing that needs
  // shutting down.
  if (wanted != nullptr && std::strcmp(wanted, "dummy") == 0) {
    Log::Info("[Audio] Sin dispositivo de sonido: se simula la reproduccion");
    return false;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("[Audio] ATENCION: No se ha podido iniciar el sonido: ") + SDL_GetError());
      return false;
    }
    // Remembered so that Close shuts the subsystem down only if it was started here, not when
    // other code had it running.
    startedAudioSubsystem_ = true;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  // SDL can also settle on the dummy driver by itself, which shows only after the subsystem has
  // started.
  if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
    Log::Info("[Audio] Sin dispositivo de sonido: se simula la reproduccion");
    // open_ is still false here, so Close skips the mixer calls and only gives back the subsystem.
    Close();
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Warning(std::string("[Audio] ATENCION: No se ha podido abrir el dispositivo de sonido: ") +
                 Mix_GetError());
    Close();
    return false;
  }
  Mix_AllocateChannels(kChannels);
  channels_.assign(kChannels, {});
  open_ = true;
  return true;
}

void MixerAudio::Close() {
  if (open_) {
    // Channels are halted before their sounds are dropped, since dropping the last reference frees
    // the chunk.
    Mix_HaltChannel(-1);
    channels_.clear();
    Mix_CloseAudio();
    Mix_Quit();
  }
  open_ = false;
  if (startedAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  startedAudioSubsystem_ = false;
}

std::shared_ptr<MixerAudio::Sound> MixerAudio::Decode(std::string_view bytes, const std::string& name) {
  if (!open_ || bytes.empty()) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 hands the stream to SDL_mixer, which closes it on success and on failure alike.
  Mix_Chunk* chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (chunk == nullptr) {
    Log::Error("[Audio] ERROR: No se ha podido decodificar el sonido " + name + ": " + Mix_GetError());
    return nullptr;
  }
  // Sound's constructor is private, so make_shared cannot reach it.
  std::shared_ptr<Sound> sound(new Sound());
  sound->chunk_ = chunk;
  int frequency = 44100;
  Uint16 format = AUDIO_S16SYS;
  int channels = 2;
  Mix_QuerySpec(&frequency, &format, &channels);
  // A frame is one sample for each channel: 16-bit stereo takes 4 bytes, so 176400 decoded bytes
  // at 44100 Hz last 1 s. The max calls keep the divisor above zero.
  const int bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8) * std::max(1, channels);
  sound->length_ =
      static_cast<double>(chunk->alen) / (static_cast<double>(bytesPerFrame) * std::max(1, frequency));
  return sound;
}

std::shared_ptr<MixerAudio::Sound> MixerAudio::DecodeFile(const std::string& path) {
  if (!open_) return nullptr;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw == nullptr) {
    Log::Error("[Audio] ERROR: No se ha podido abrir el sonido " + path);
    return nullptr;
  }
  const Sint64 size = SDL_RWsize(rw);
  // SDL reports an unknown size as a negative number; it becomes an empty buffer, for which Decode
  // returns null.
  std::string bytes(static_cast<std::size_t>(std::max<Sint64>(0, size)), '\0');
  const std::size_t read = bytes.empty() ? 0 : SDL_RWread(rw, bytes.data(), 1, bytes.size());
  SDL_RWclose(rw);
  // Cuts the buffer to what was really read, so a short read does not pass trailing zeros to the
  // decoder.
  bytes.resize(read);
  return Decode(bytes, path);
}

MixerAudio::Voice MixerAudio::Play(const std::shared_ptr<Sound>& sound, float volume, bool loop) {
  if (!open_ || !sound || sound->chunk_ == nullptr) return {};
  // Channel -1 picks the first free one; a loop count of -1 repeats without end and 0 plays once.
  const int channel = Mix_PlayChannel(-1, sound->chunk_, loop ? -1 : 0);
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) {
    Log::Warning(std::string("[Audio] ATENCION: No hay canal libre para el sonido: ") + Mix_GetError());
    return {};
  }
  // Volume belongs to the channel and outlasts the sound, so it is set on every play. 0.5 becomes
  // 64 of 128.
  Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  ChannelState& state = channels_[static_cast<std::size_t>(channel)];
  // Incremented before use, so serials start at 1 and never match the 0 of an unused channel.
  state.serial = ++nextSerial_;
  state.sound = sound;
  return {channel, state.serial};
}

void MixerAudio::Stop(const Voice& voice) {
  if (!open_ || !voice.valid() || voice.channel >= static_cast<int>(channels_.size())) return;
  ChannelState& state = channels_[static_cast<std::size_t>(voice.channel)];
  // The channel has been reused since; halting it would cut off someone else's sound.
  if (state.serial != voice.serial) return;
  Mix_HaltChannel(voice.channel);
  state.sound.reset();
}

void MixerAudio::StopAll() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  for (ChannelState& state : channels_) state.sound.reset();
}

bool MixerAudio::IsPlaying(const Voice& voice) const {
  if (!open_ || !voice.valid() || voice.channel >= static_cast<int>(channels_.size())) return false;
  // The serial shows that the channel is still this voice's, and the mixer tells whether the sound
  // has run out.
  return channels_[static_cast<std::size_t>(voice.channel)].serial == voice.serial &&
         Mix_Playing(voice.channel) != 0;
}

void MixerAudio::SetVolume(const Voice& voice, float volume) {
  if (!IsPlaying(voice)) return;
  Mix_Volume(voice.channel, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

}  // namespace engine
