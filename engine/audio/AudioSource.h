#pragma once

#include <string>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/World.h"

namespace engine {

// Plays one clip at a time. Playback is measured on the world's clock: a non-looping clip plays from the
// frame time of Play (or the end of its delay) for exactly its length, so isPlaying() turns false on the
// first frame at or after that moment, with or without an audio device. When the world has an
// AudioDevice the clip is also sent to it. A new Play cuts off the clip playing; disabling or destroying
// the source stops it.
class AudioSource : public Behaviour {
 public:
  AudioClipHandle clip;
  bool loop = false;
  // Plays `clip` whenever the source becomes enabled.
  bool playOnAwake = false;

  float volume() const { return volume_; }
  void SetVolume(float volume);

  void Play();
  // Starts after `delay` seconds of virtual time; the source counts as playing from now on.
  void PlayDelayed(float delay);
  // Plays a clip once without replacing `clip` (sound effects); cuts off what was playing.
  void PlayOneShot(AudioClipHandle oneShot, float volumeScale = 1);
  void Stop();
  bool isPlaying() const;
  // Seconds into the clip (0 when not playing or still waiting for its delay).
  double time() const;

  std::string KindName() const override { return "AudioSource"; }

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Begin(AudioClipHandle what, float volumeScale, bool loops, float delay);
  void StartVoice();
  void StopVoice();
  double Now() const;

  float volume_ = 1;
  bool playing_ = false;
  bool voiceStarted_ = false;
  bool waitsForDevice_ = false;  // a loop asked for before the device was ready
  double startTime_ = 0;         // when the clip begins (after any delay)
  AudioClipHandle current_;
  float currentVolumeScale_ = 1;
  bool currentLoops_ = false;
  AudioBackend::VoiceId voice_ = AudioBackend::kNoVoice;
};

}  // namespace engine
