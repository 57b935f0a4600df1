/*
 * Plays one narration clip on request through the audio source of a linked object. The blocked
 * flag stops clicks, while Play called directly from code ignores it.
 */
#include "app/viewer/framework/BtnNarrationController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/audio/AudioSource.h"

namespace Tavol_Visores {

void BtnNarrationController::SetClip(engine::AudioClipHandle clip) {
  clip_ = clip;
  if (audioSource) {
    if (auto* source = audioSource->GetComponent<engine::AudioSource>()) source->clip = std::move(clip);
  }
}

void BtnNarrationController::ClickButton() {
  if (!blocked) Play();
}

void BtnNarrationController::Play() {
  // A request made while the clip is sounding is ignored instead of restarting it.
  if (clip_ == nullptr || IsPlaying()) return;
  widgets::PlayAudio(audioSource.get());
}

bool BtnNarrationController::IsPlaying() const { return widgets::IsAudioPlaying(audioSource.get()); }

void BtnNarrationController::OnDisable() { widgets::StopAudio(audioSource.get()); }

}  // namespace Tavol_Visores
