/*
 * Drives SDL_mixer through a table of functions loaded at run time, with the device opened either
 * on the calling thread or on a worker. Both routes end in TakeOverDevice on the caller's side,
 * which sets up the channel table and decodes the clips that were waiting. The worker's results
 * are read only after it has been joined. Once open, each play gets a fresh voice id recorded
 * against its channel, and later calls search the table for that id. Closing undoes the steps in
 * reverse: channels, mixer, then SDL's audio.
 */
#include "engine/audio/MixerAudioBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/MixerLibrary.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Clamps first, then rounds onto the mixer's 0 to 128 scale, so 0.5 gives 64 and 1.7 gives 128.
int MixerVolume(float volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

bool IsDummyDriver(const char* name) { return name != nullptr && std::strcmp(name, "dummy") == 0; }

}  // namespace

MixerAudioBackend::~MixerAudioBackend() {
  // A worker still unjoined may have opened the device, and destroying a joinable thread ends the
  // program. Its result is taken over so that Close sees open_ and shuts the mixer; the waiting
  // clips are dropped first, since decoding them now would be wasted work.
  if (opener_.joinable()) {
    opener_.join();
    pending_.clear();
    TakeOverDevice(openerResult_);
  }
  Close();
}

bool MixerAudioBackend::Open() {
  // With a worker already busy, this blocks until it is done instead of opening the device twice.
  if (state_ == OpenState::Opening) return FinishOpen() == OpenState::Open;
  if (open_) return true;
  TakeOverDevice(OpenDevice());
  return open_;
}

void MixerAudioBackend::BeginOpen() {
  if (open_ || state_ == OpenState::Opening) return;
  state_ = OpenState::Opening;
  // Cleared before the thread starts, so a flag left from an earlier failed attempt cannot make
  // PollOpen join too soon.
  openerDone_ = false;
  opener_ = std::thread([this] {
    openerResult_ = OpenDevice();
    SDL_TLSCleanup();  // SDL keeps per-thread state (its error text) for threads it did not start
    // Set last: the atomic store makes the result and the members written by OpenDevice visible to
    // the thread that sees it true.
    openerDone_ = true;
  });
}

MixerAudioBackend::OpenState MixerAudioBackend::PollOpen() {
  if (state_ == OpenState::Opening && openerDone_) {
    // The worker has nothing left to do by now, so this join hardly waits and a frame is not held
    // up.
    opener_.join();
    TakeOverDevice(openerResult_);
  }
  return state_;
}

MixerAudioBackend::OpenState MixerAudioBackend::FinishOpen() {
  if (state_ == OpenState::Opening) {
    // Unlike PollOpen this does not look at the flag; the join itself does the waiting.
    opener_.join();
    TakeOverDevice(openerResult_);
  }
  return state_;
}

void MixerAudioBackend::TakeOverDevice(bool opened) {
  // The list is emptied whatever the result, so after a failure the copied bytes are freed and
  // those clips stay silent.
  std::vector<PendingClip> pending = std::move(pending_);
  pending_.clear();
  if (!opened) {
    state_ = OpenState::Failed;
    return;
  }
  channels_.assign(kChannels, {});
  // Set before the loop below, because Decode returns null while open_ is false.
  open_ = true;
  state_ = OpenState::Open;
  for (PendingClip& entry : pending) {
    // Only a weak reference was kept, so a clip released while the device was opening is skipped.
    if (const std::shared_ptr<AudioClip> clip = entry.clip.lock()) {
      clip->backendData = Decode(entry.bytes, clip->name, nullptr);
    }
  }
}

void MixerAudioBackend::DecodeWhenOpen(const std::shared_ptr<AudioClip>& clip, std::string_view bytes) {
  if (state_ != OpenState::Opening || !clip) return;
  // The bytes are copied because the caller's buffer may be gone by the time the device opens.
  pending_.push_back({clip, std::string(bytes)});
}

bool MixerAudioBackend::DummyDriverRequested() { return IsDummyDriver(SDL_getenv("SDL_AUDIODRIVER")); }

bool MixerAudioBackend::OpenDevice() {
  // Touches nothing the main thread reads while the device is opening in the background.
  if (DummyDriverRequested()) {
    Log::Info("[Audio] Sin dispositivo de sonido: el sonido se simula");
    return false;
  }
  // Loaded before SDL's audio starts, so that the time between starting it and shutting it again when no
  // device opens stays short: shutting it waits for SDL's device-watching thread, which sleeps 100 ms
  // between its rounds once the first is done.
  std::string why;
  mix_ = MixerLibrary::Get(why);
  if (mix_ == nullptr) {
    Log::Warning("[Audio] ATENCION: No se ha podido cargar SDL_mixer, el juego sigue sin sonido: " + why);
    return false;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("[Audio] ATENCION: No se ha podido iniciar el sonido: ") + SDL_GetError());
      return false;
    }
    // Noted only when this object started the subsystem, so QuitAudioSubsystem leaves alone one
    // that was already running.
    startedAudioSubsystem_ = true;
  }
  // SDL may fall back to the dummy driver without being asked, which can be seen only after it has
  // started.
  if (IsDummyDriver(SDL_GetCurrentAudioDriver())) {
    Log::Info("[Audio] Sin dispositivo de sonido: el sonido se simula");
    QuitAudioSubsystem();
    return false;
  }
  mix_->Init(MIX_INIT_OGG);
  if (mix_->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Warning(std::string("[Audio] ATENCION: No se ha podido abrir el dispositivo de sonido: ") +
                 Mix_GetError());
    QuitAudioSubsystem();
    return false;
  }
  mix_->AllocateChannels(kChannels);
  return true;
}

void MixerAudioBackend::Close() {
  if (open_) {
    // Sound is halted before the table lets go of the samples. mix_ is set whenever open_ is true,
    // because OpenDevice succeeds only with a loaded library.
    mix_->HaltChannel(-1);
    channels_.clear();
    mix_->CloseAudio();
    mix_->Quit();
  }
  open_ = false;
  QuitAudioSubsystem();
}

void MixerAudioBackend::QuitAudioSubsystem() {
  if (startedAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  startedAudioSubsystem_ = false;
}

std::shared_ptr<void> MixerAudioBackend::Decode(std::string_view bytes, const std::string& name,
                                                double* lengthSeconds) const {
  if (!open_ || bytes.empty()) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 makes the mixer close the stream itself, whether or not decoding works.
  Mix_Chunk* chunk = rw != nullptr ? mix_->LoadWAV_RW(rw, 1) : nullptr;
  if (chunk == nullptr) {
    Log::Error("[Audio] ERROR: No se ha podido decodificar el sonido " + name + ": " + Mix_GetError());
    return nullptr;
  }
  // The length is worked out only on request, from the device's format rather than the file's,
  // because the chunk has already been converted. At 44100 Hz, 16-bit stereo, 88200 bytes last 0.5
  // s.
  if (lengthSeconds != nullptr) {
    int frequency = 44100;
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;
    mix_->QuerySpec(&frequency, &format, &channels);
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8) * std::max(1, channels);
    *lengthSeconds =
        static_cast<double>(chunk->alen) / (static_cast<double>(bytesPerFrame) * std::max(1, frequency));
  }
  // The deleter carries its own copy of the function pointer, so releasing a clip does not go
  // through this object.
  return std::shared_ptr<void>(
      chunk, [freeChunk = mix_->FreeChunk](void* c) { freeChunk(static_cast<Mix_Chunk*>(c)); });
}

int MixerAudioBackend::ChannelOf(VoiceId voice) const {
  // Idle channels hold voice 0, so without this test "no voice" would match the first of them.
  if (voice == kNoVoice) return -1;
  // An id whose channel was reused is no longer in the table and gives -1, which turns late calls
  // on it into no-ops.
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    if (channels_[i].voice == voice) return static_cast<int>(i);
  }
  return -1;
}

AudioBackend::VoiceId MixerAudioBackend::Play(const AudioClip& clip, float volume, bool loop) {
  if (!open_ || !clip.backendData) return kNoVoice;
  auto* chunk = static_cast<Mix_Chunk*>(clip.backendData.get());
  const int channel = mix_->PlayChannel(-1, chunk, loop ? -1 : 0);
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) {
    Log::Warning("[Audio] ATENCION: No hay canal libre para el sonido " + clip.name);
    return kNoVoice;
  }
  // A channel keeps its previous sound's volume, so each play sets it anew.
  mix_->Volume(channel, MixerVolume(volume));
  ChannelState& state = channels_[static_cast<std::size_t>(channel)];
  // Overwriting the old id is what makes it stale. Counting starts at 1, which keeps 0 free for
  // "no voice".
  state.voice = ++nextVoice_;
  // Shares ownership of the samples and drops those of the sound that used the channel before.
  state.data = clip.backendData;
  return state.voice;
}

void MixerAudioBackend::Stop(VoiceId voice) {
  const int channel = ChannelOf(voice);
  if (channel < 0) return;
  mix_->HaltChannel(channel);
  // Reset after the halt, as this may release the last reference to the samples.
  channels_[static_cast<std::size_t>(channel)] = {};
}

void MixerAudioBackend::SetVolume(VoiceId voice, float volume) {
  const int channel = ChannelOf(voice);
  if (channel >= 0) mix_->Volume(channel, MixerVolume(volume));
}

bool MixerAudioBackend::IsPlaying(VoiceId voice) const {
  const int channel = ChannelOf(voice);
  // A finished sound keeps its id in the table until the channel is reused, so the mixer has to be
  // asked as well.
  return channel >= 0 && mix_->Playing(channel) != 0;
}

void MixerAudioBackend::StopAll() {
  if (!open_) return;
  mix_->HaltChannel(-1);
  for (ChannelState& state : channels_) state = {};
}

}  // namespace engine
