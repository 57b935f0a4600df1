/*
 * Declares a narration button whose clip is set first and then played by a click or by code.
 * OnDisable stops the sound, so it does not outlast the button being disabled.
 */
#pragma once

#include "app/viewer/ViewerEffects.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The button that replays the problem narration, with its own player.
class BtnNarrationController : public engine::Behaviour {
 public:
  ObjectRef audioSource;

  void SetClip(engine::AudioClipHandle clip);
  void ClickButton();
  void Play();
  bool IsPlaying() const;
  void ShowButton() { gameObject().SetActive(true); }
  void HideButton() { gameObject().SetActive(false); }
  bool blocked = false;
  std::string KindName() const override { return "BtnNarrationController"; }

 protected:
  void OnDisable() override;

 private:
  // Kept beside the source's own clip so that Play can tell there is nothing to play.
  engine::AudioClipHandle clip_;
};

}  // namespace Tavol_Visores
