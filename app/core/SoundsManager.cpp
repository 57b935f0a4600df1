/*
 * Maps sounds to catalogue keys and plays them through the manager's single audio source. Awake
 * secures that source before marking the manager as loaded, and OnDestroy silences it before
 * unregistering.
 */
#include "app/core/SoundsManager.h"

namespace Tavol_Sounds {

std::string_view SoundKey(TSound sound) {
  switch (sound) {
    case TSound::ACIERTO:
      return "sounds/acierto";
    case TSound::ERROR:
      return "sounds/error";
    case TSound::CLICK:
      return "sounds/click";
    case TSound::CLICK_KEYPAD:
      return "sounds/click_keypad";
    case TSound::ACIERTO_CORTO:
      return "sounds/acierto_corto";
    case TSound::INFO_ROBOT_SESSION:
      return "sounds/info_robot_session";
    case TSound::POP:
      return "sounds/pop";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

void SoundsManager::Awake() {
  // A second instance stops here, without looking for a source or setting the loaded flag.
  if (!RegisterInstance()) {
    return;
  }
  // A source set beforehand wins, then one already on the object; a new one is the last resort.
  if (!audioSource) {
    engine::AudioSource* own = gameObject().GetComponent<engine::AudioSource>();
    audioSource = own != nullptr ? own : &gameObject().AddComponent<engine::AudioSource>();
  }
  SetLoaded();
}

void SoundsManager::OnDestroy() {
  StopSounds();
  Singleton<SoundsManager>::OnDestroy();
}

void SoundsManager::PlaySound(TSound sound, float delay) {
  for (const Sound& entry : listAvailableSounds) {
    if (entry.id != sound) {
      continue;
    }
    engine::AudioSource* source = audioSource.get();
    // An entry without a clip leaves the sound now playing untouched.
    if (entry.clip && source != nullptr) {
      source->clip = entry.clip;
      source->PlayDelayed(delay);
    }
    return;
  }
}

void SoundsManager::StopSounds() {
  if (engine::AudioSource* source = audioSource.get()) {
    source->Stop();
  }
}

}  // namespace Tavol_Sounds
