#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Singleton.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"

namespace Tavol_Sounds {

// The sound effects of the application.
enum class TSound {
  ACIERTO = 0,
  ERROR = 1,
  CLICK = 2,
  CLICK_KEYPAD = 3,
  ACIERTO_CORTO = 4,
  INFO_ROBOT_SESSION = 5,
  POP = 6,
};

inline constexpr std::array kAllSounds{
    TSound::ACIERTO,      TSound::ERROR,         TSound::CLICK,
    TSound::CLICK_KEYPAD, TSound::ACIERTO_CORTO, TSound::INFO_ROBOT_SESSION,
    TSound::POP};

// The catalogue key of the sound's clip: "sounds/" and the sound's name in lower case.
std::string_view SoundKey(TSound sound);

struct Sound {
  TSound id = TSound::CLICK;
  engine::AudioClipHandle clip;
};

// Plays the sound effects on its one audio source: a new sound cuts off the one playing. Effects are
// not switched off by any setting (the stored "soundEnabled" is the home screen's music only).
class SoundsManager : public Tavol_Utils::Singleton<SoundsManager> {
 public:
  std::vector<Sound> listAvailableSounds;
  // Its own source; one is added to the manager's object when none is set.
  engine::WeakRef<engine::AudioSource> audioSource;

  // Plays the first entry with that id after `delay` seconds; a sound without an entry or a clip is skipped.
  void PlaySound(TSound sound, float delay = 0);
  void StopSounds();

  std::string KindName() const override { return "SoundsManager"; }

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace Tavol_Sounds
