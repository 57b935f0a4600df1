#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

struct MixerLibrary;

// Sound through SDL_mixer: decoded clips (WAV, OGG) played on a pool of channels, several at once.
// Open() fails when there is no real device (SDL's dummy driver, or the device does not open); the
// program then runs without an AudioDevice and audio sources keep time on the world's clock alone.
//
// Opening a device can take a good part of a second (probing drivers that are not there), so a program
// can open it in the background instead: BeginOpen() starts a worker thread that opens the device, and
// PollOpen(), called once a frame on the main thread, takes the device over once the worker is done.
// Until then nothing sounds, and clips loaded meanwhile (LoadAudioClipFromMemory) keep their bytes here;
// they are decoded when the device opens, so they play from then on like any other clip. All mixer
// calls other than the opening itself stay on the main thread.
//
// SDL_mixer itself is opened at run time (MixerLibrary) by whichever thread opens the device, never when
// the dummy driver is asked for; when the library cannot be loaded (a log line says why), Open() fails
// as without a device and the program plays on in silence.
class MixerAudioBackend : public AudioBackend {
 public:
  static constexpr int kChannels = 16;
  enum class OpenState { Closed, Opening, Open, Failed };

  MixerAudioBackend() = default;
  ~MixerAudioBackend() override;
  MixerAudioBackend(const MixerAudioBackend&) = delete;
  MixerAudioBackend& operator=(const MixerAudioBackend&) = delete;

  // Opens the device; false (with a log line) when there is none.
  bool Open();
  // True when SDL's dummy driver is asked for (SDL_AUDIODRIVER=dummy): Open() then fails at once.
  static bool DummyDriverRequested();
  bool open() const { return open_; }

  // Starts opening the device on a worker thread (nothing when it is already open or opening).
  void BeginOpen();
  // The opening's state as the main thread sees it; the first call after the worker finished installs
  // the device (Open) and decodes the clips kept meanwhile, or forgets them (Failed).
  OpenState PollOpen();
  // Waits for the worker to finish, then as PollOpen.
  OpenState FinishOpen();
  bool opening() const { return state_ == OpenState::Opening; }

  // Decodes WAV or OGG bytes into mixer data for AudioClip::backendData; null on failure.
  std::shared_ptr<void> Decode(std::string_view bytes, const std::string& name, double* lengthSeconds) const;
  // While the device is opening: keeps a copy of the clip's bytes and fills its backendData once the
  // device is open (if the clip is still alive). Nothing when the device is not opening.
  void DecodeWhenOpen(const std::shared_ptr<AudioClip>& clip, std::string_view bytes);

  VoiceId Play(const AudioClip& clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;
  bool ready() const override { return state_ != OpenState::Opening; }
  // True while the voice's channel still plays it.
  bool IsPlaying(VoiceId voice) const;
  void StopAll();

 private:
  struct ChannelState {
    VoiceId voice = kNoVoice;
    std::shared_ptr<void> data;  // keeps the clip's samples alive while its channel may play them
  };
  struct PendingClip {
    std::weak_ptr<AudioClip> clip;
    std::string bytes;
  };
  // Opens SDL's audio and the mixer; false with a log line. Runs on the worker during BeginOpen.
  bool OpenDevice();
  void TakeOverDevice(bool opened);
  int ChannelOf(VoiceId voice) const;
  void Close();
  void QuitAudioSubsystem();

  OpenState state_ = OpenState::Closed;
  std::thread opener_;
  std::atomic<bool> openerDone_{false};
  bool openerResult_ = false;  // written by the worker before openerDone_, read after
  std::vector<PendingClip> pending_;
  bool open_ = false;
  const MixerLibrary* mix_ = nullptr;  // set by OpenDevice; used only while open_
  bool startedAudioSubsystem_ = false;
  VoiceId nextVoice_ = 0;
  std::vector<ChannelState> channels_;
};

}  // namespace engine
