#pragma once

#include <string>

#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// The help panel: a card with the slot's help text over a dimmed screen.
class HelpController : public engine::Behaviour {
 public:
  static constexpr float kTimeShow = 0.2f;
  static constexpr float kTimeHide = 0.2f;
  static constexpr float kTimeFadeInCanvas = 0.2f;
  static constexpr float kTimeFadeOutCanvas = 0.2f;

  ObjectRef canvasHelp;  // carries the transparency group
  ObjectRef trCartela;
  ObjectRef txtForHelp;

  void SetHelpText(const std::string& text) { txtHelp = text; }
  const std::string& helpText() const { return txtHelp; }
  void Show();
  void OnClickClose();

  bool blocked() const { return blocked_; }
  bool IsOpen() const { return canvasHelp && canvasHelp->activeSelf(); }
  std::string KindName() const override { return "HelpController"; }

 private:
  engine::Task HideTask();
  std::string txtHelp;
  bool blocked_ = false;
  engine::TaskHandle running_;
};

}  // namespace Tavol_Visores
