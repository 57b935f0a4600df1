#pragma once

#include <string>
#include <vector>

#include "app/core/UI_Effects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace Tavol_UI {

// A modal message panel: a title, a description and an optional OK/cancel pair of buttons.
class MessagesController : public engine::Behaviour {
 public:
  static constexpr float kShowDuration = 0.2f;
  static constexpr float kHideDelayAfterClick = 0.2f;
  static constexpr float kHideScaleDuration = 0.15f;
  static constexpr float kWaitAfterHideScale = 0.3f;

  // The panel (activated while shown), its box (grown and shrunk), the texts and the buttons' bar.
  engine::WeakRef<engine::GameObject> panel;
  engine::WeakRef<UI_Effects> box;
  engine::WeakRef<engine::GameObject> title;
  engine::WeakRef<engine::GameObject> description;
  engine::WeakRef<engine::GameObject> buttons;

  engine::Event<> eventOnBtnOkClicked;
  engine::Event<> eventOnBtnCancelClicked;
  engine::Event<> eventOnHide;

  void ShowWithMessage(const std::string& titleText, const std::string& descriptionText,
                       bool allowCloseWhenBackgroundClicked);
  // The OK button gets the first label ("OK" when there is none), the cancel button the second ("NO").
  void ShowWithMessageAndButtons(const std::string& titleText, const std::string& descriptionText,
                                 const std::vector<std::string>& arrayLabelsForButtons,
                                 bool allowCloseWhenBackgroundClicked);
  void ClickOk();
  void ClickCancel();
  // Hides only when the last show allowed it.
  void ClickBackground();
  void HideMessageWithDelay(float delay);

  const std::string& titleText() const { return titleText_; }
  const std::string& descriptionText() const { return descriptionText_; }
  const std::string& okLabel() const { return okLabel_; }
  const std::string& cancelLabel() const { return cancelLabel_; }
  bool IsShown() const;

  std::string KindName() const override { return "MessagesController"; }

 private:
  void SetTexts(const std::string& titleText, const std::string& descriptionText);
  void Show(bool withButtons, bool allowCloseWhenBackgroundClicked);
  engine::Task HideTask(float delay);

  std::string titleText_;
  std::string descriptionText_;
  std::string okLabel_ = "OK";
  std::string cancelLabel_ = "NO";
  bool allowCloseWhenBackgroundClicked_ = false;
  engine::TaskHandle hide_;
};

}  // namespace Tavol_UI
