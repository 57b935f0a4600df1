/*
 * Declares a word button and the look it takes in each state. The status and the blocked flag are
 * separate: the status drives the look, while blocking only stops clicks and leaves the look
 * alone.
 */
#pragma once

#include <memory>
#include <optional>

#include "app/viewer/ViewerEffects.h"
#include "app/viewer/verbs/VerbTypes.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace Tavol_Visores {

// The look of a word button in one state.
struct VerbButtonLook {
  TVerbButtonStatus status = TVerbButtonStatus::OFFLINE;
  engine::Color fontColor = engine::Color::Black();
  std::string sprButton;  // interface art key
};

// One word button of a verb option.
class VerbButtonController : public engine::Behaviour {
 public:
  ObjectRef title;
  // Optional: when it is not set, the sprite is changed on the button's own object.
  ObjectRef imgBackground;
  // Searched in order for the status wanted, so the first entry wins when two have the same
  // status.
  std::shared_ptr<const std::vector<VerbButtonLook>> styles;
  ObjectRef audioSource;
  engine::Event<VerbButtonController*> eventOnVerbButtonClicked;

  void SetWithInfo(const VerbButtonInfo& info);
  void SetStatus(TVerbButtonStatus status);
  std::optional<VerbButtonLook> GetStyleForStatus(TVerbButtonStatus status) const;
  int GetButtonId() const { return info_.id; }
  int GetButtonIdOption() const { return info_.idOption; }
  const std::string& GetTitle() const { return info_.title; }
  TVerbButtonStatus status() const { return status_; }
  bool IsSelected() const { return status_ == TVerbButtonStatus::SELECTED; }
  bool IsSuccess() const { return status_ == TVerbButtonStatus::SUCCESS; }
  bool IsError() const { return status_ == TVerbButtonStatus::ERROR; }
  // There is no way back: a blocked button stays blocked for as long as it exists.
  void Block() { blocked_ = true; }
  bool blocked() const { return blocked_; }
  void PlaySoundClick();
  void Click();
  std::string KindName() const override { return "VerbButtonController"; }

 private:
  VerbButtonInfo info_{0, 0, ""};
  TVerbButtonStatus status_ = TVerbButtonStatus::OFFLINE;
  bool blocked_ = false;
  // The last pop started, kept so that SetStatus can stop it before starting another.
  engine::TaskHandle pop_;
};

}  // namespace Tavol_Visores
