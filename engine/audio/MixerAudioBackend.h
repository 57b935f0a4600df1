#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Sound through SDL_mixer: decoded clips (WAV, OGG) played on a pool of channels, several at once.
// Open() fails when there is no real device (SDL's dummy driver, or the device does not open); the
// program then runs without an AudioDevice and audio sources keep time on the world's clock alone.
class MixerAudioBackend : public AudioBackend {
 public:
  static constexpr int kChannels = 16;

  MixerAudioBackend() = default;
  ~MixerAudioBackend() override;
  MixerAudioBackend(const MixerAudioBackend&) = delete;
  MixerAudioBackend& operator=(const MixerAudioBackend&) = delete;

  // Opens the device; false (with a log line) when there is none.
  bool Open();
  bool open() const { return open_; }

  // Decodes WAV or OGG bytes into mixer data for AudioClip::backendData; null on failure.
  std::shared_ptr<void> Decode(std::string_view bytes, const std::string& name, double* lengthSeconds) const;

  VoiceId Play(const AudioClip& clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;
  // True while the voice's channel still plays it.
  bool IsPlaying(VoiceId voice) const;
  void StopAll();

 private:
  struct ChannelState {
    VoiceId voice = kNoVoice;
    std::shared_ptr<void> data;  // keeps the clip's samples alive while its channel may play them
  };
  int ChannelOf(VoiceId voice) const;
  void Close();

  bool open_ = false;
  bool startedAudioSubsystem_ = false;
  VoiceId nextVoice_ = 0;
  std::vector<ChannelState> channels_;
};

}  // namespace engine
