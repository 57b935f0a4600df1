#pragma once

#include <memory>
#include <string>

#include "app/core/Translations_SO.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"

namespace Tavol_Robot {

// The robot's small message panel in a robot session: the warning before leaving (accept leaves, cancel
// stays) and the level-up message (accept goes on).
class FlotanteRobotMessagesController : public engine::Behaviour {
 public:
  // Tells which message is up, and so which event the accept button raises.
  enum class TMode { EXIT = 0, LEVEL_CHANGED = 1 };

  static constexpr float kShowSeconds = 0.3f;
  static constexpr float kHideSeconds = 0.15f;
  // Counted from the start of the hide, so it must not be shorter than kHideSeconds or the canvas
  // would vanish during the effect.
  static constexpr float kHiddenAfterSeconds = 0.3f;

  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  engine::WeakRef<engine::GameObject> canvas;
  engine::WeakRef<engine::GameObject> box;
  engine::WeakRef<engine::GameObject> txtTitle;
  engine::WeakRef<engine::GameObject> txtDescription;
  engine::WeakRef<engine::GameObject> btnAccept;
  engine::WeakRef<engine::GameObject> btnCancel;
  engine::WeakRef<engine::GameObject> txtBtnAccept;  // the buttons' captions
  engine::WeakRef<engine::GameObject> txtBtnCancel;
  engine::WeakRef<engine::GameObject> imgRobotAvatar;
  engine::AudioClipHandle clipShow;
  engine::AudioClipHandle clipHide;
  engine::WeakRef<engine::GameObject> audioSource;

  engine::Event<> eventOnContinueExit;
  engine::Event<> eventOnCancelExit;
  engine::Event<> eventOnContinueAfterLevelChanged;

  TMode mode = TMode::EXIT;

  void ShowExitMessage(const engine::SpriteHandle& sprRobotAvatar);
  void ShowLevelUpMessage(const engine::SpriteHandle& sprRobotAvatar);
  void Show();
  void Hide();
  void HideWithEffect();
  void PlayAudioShow();
  void PlayAudioHide();
  void ClickBtnAccept();
  void ClickBtnCancel();
  // Escape (the Android back key): the leave warning is cancelled, the level-up message accepted.
  void ClickBack();

  // Stays true while the panel is being hidden, until HideTask turns the canvas off.
  bool IsShown() const { return canvas && canvas->activeSelf(); }
  std::string KindName() const override { return "FlotanteRobotMessagesController"; }

 private:
  void SetTexts(Tavol_Language::LocalizedTextsDefinitions title,
                Tavol_Language::LocalizedTextsDefinitions description);
  void SetAvatar(const engine::SpriteHandle& sprite);
  void Play(const engine::AudioClipHandle& clip);
  engine::Task HideTask();
  // True from HideWithEffect until HideTask finishes or Show calls the hide off.
  bool hiding_ = false;
};

}  // namespace Tavol_Robot
