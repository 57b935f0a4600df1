/*
 * Keeps playback time on the world's clock and mirrors it to a backend voice when there is one.
 * Every play request goes through Begin, which cuts off the previous clip and either starts a
 * voice at once or leaves that to Update when a delay is pending. Update also retries loops that
 * were waiting for the device and clears the source once its clip has run out. The voice id never
 * decides whether the source is playing, so a silent clip lasts as long as an audible one.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDevice.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

double AudioSource::Now() const { return world().clock().time(); }

// The source's volume and the clip's own scale are kept apart, so a change during a one-shot keeps
// its scale: volume 0.5 with scale 0.4 sends 0.2.
void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (voice_ != AudioBackend::kNoVoice) {
    if (AudioBackend* backend = AudioDevice::BackendOf(world())) {
      backend->SetVolume(voice_, volume_ * currentVolumeScale_);
    }
  }
}

void AudioSource::Play() { Begin(clip, 1, loop, 0); }

void AudioSource::PlayDelayed(float delay) { Begin(clip, 1, loop, delay); }

void AudioSource::PlayOneShot(AudioClipHandle oneShot, float volumeScale) {
  Begin(std::move(oneShot), volumeScale, false, 0);
}

void AudioSource::Begin(AudioClipHandle what, float volumeScale, bool loops, float delay) {
  // Stopping comes before the checks, so a null clip or a disabled source still cuts off what was
  // playing.
  Stop();
  if (!what) return;
  if (!enabled() || !gameObject().activeInHierarchy()) {
    Log::Warning("[AudioSource] ATENCION: No se puede reproducir un AudioSource desactivado: " +
                 gameObject().name());
    return;
  }
  current_ = std::move(what);
  currentVolumeScale_ = volumeScale;
  currentLoops_ = loops;
  playing_ = true;
  voiceStarted_ = false;
  // A negative delay counts as none; otherwise the clip would begin in the past and end early.
  startTime_ = Now() + std::max(0.0f, delay);
  if (delay <= 0) StartVoice();
}

void AudioSource::StartVoice() {
  voiceStarted_ = true;
  waitsForDevice_ = false;
  if (AudioBackend* backend = AudioDevice::BackendOf(world()); backend != nullptr && current_) {
    // A loop asked for while the device is still opening starts once it is open; a clip that plays
    // once would start late and be cut short, so it stays silent.
    waitsForDevice_ = currentLoops_ && !backend->ready();
    // Play is called even when the device is not ready; the voice id may then be 0, which
    // StopVoice and SetVolume skip.
    voice_ = backend->Play(*current_, volume_ * currentVolumeScale_, currentLoops_);
  }
}

void AudioSource::StopVoice() {
  waitsForDevice_ = false;
  if (voice_ == AudioBackend::kNoVoice) return;
  if (AudioBackend* backend = AudioDevice::BackendOf(world())) backend->Stop(voice_);
  voice_ = AudioBackend::kNoVoice;
}

void AudioSource::Stop() {
  StopVoice();
  playing_ = false;
  voiceStarted_ = false;
  current_.reset();
}

bool AudioSource::isPlaying() const {
  if (!playing_ || !current_) return false;
  // A looping clip of zero length falls through to the time test and ends, which also keeps time()
  // from taking a remainder by zero.
  if (currentLoops_ && current_->length > 0) return true;
  return Now() < startTime_ + current_->length - kTimeEpsilon;
}

double AudioSource::time() const {
  if (!isPlaying()) return 0;
  const double elapsed = Now() - startTime_;
  if (elapsed <= 0) return 0;
  // Five seconds into a 2 s loop this gives 1.
  return currentLoops_ ? std::fmod(elapsed, current_->length) : elapsed;
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::Update() {
  if (!playing_) return;
  if (!voiceStarted_ && Now() >= startTime_ - kTimeEpsilon) StartVoice();
  if (waitsForDevice_) {
    const AudioBackend* backend = AudioDevice::BackendOf(world());
    if (backend == nullptr) {
      waitsForDevice_ = false;  // there turned out to be no device
    } else if (backend->ready()) {
      // startTime_ stays as it was, so a late voice does not shift the source's clock.
      StartVoice();
    }
  }
  // Stopping here releases the clip and the voice id once the time is up.
  if (!isPlaying()) Stop();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
