#pragma once

#include <cstdint>

#include "engine/audio/AudioClip.h"

namespace engine {

// The sound output behind AudioSource: a real mixer, or nothing (AudioSource then runs on virtual time
// alone). Voices are started and stopped by the sources; whether a source counts as playing is decided by
// the clip's length on the world's clock, not by the device, so playback timing is deterministic.
class AudioBackend {
 public:
  using VoiceId = std::uint64_t;  // 0: no voice
  static constexpr VoiceId kNoVoice = 0;

  virtual ~AudioBackend() = default;
  // Starts the clip from its beginning; returns 0 when it cannot be played (no data, no free channel).
  virtual VoiceId Play(const AudioClip& clip, float volume, bool loop) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  // False while the device is still opening: Play is silent then, and a source whose looping clip was
  // asked for meanwhile starts it once the device is ready.
  virtual bool ready() const { return true; }
};

}  // namespace engine
