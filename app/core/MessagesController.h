#pragma once

#include <string>
#include <vector>

#include "app/core/UI_Effects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace Tavol_UI {

// A modal message panel: a title, a description and an optional OK/cancel pair of buttons, over a
// background that may close it.
class MessagesController : public engine::Behaviour {
 public:
  static constexpr float kShowDuration = 0.2f;
  static constexpr float kHideDelayAfterClick = 0.2f;
  static constexpr float kHideScaleDuration = 0.15f;
  static constexpr float kWaitAfterHideScale = 0.3f;

  // The panel (activated while shown) and its box (grown and shrunk).
  engine::WeakRef<engine::GameObject> panel;
  engine::WeakRef<UI_Effects> box;
  // The texts; each is hidden while empty.
  engine::WeakRef<engine::Text> title;
  engine::WeakRef<engine::Text> description;
  // The bar of the two buttons, shown only by ShowWithMessageAndButtons, the buttons and their labels.
  engine::WeakRef<engine::GameObject> buttons;
  engine::WeakRef<engine::Button> btnOk;
  engine::WeakRef<engine::Button> btnCancel;
  engine::WeakRef<engine::Text> txtOk;
  engine::WeakRef<engine::Text> txtCancel;
  // The full-screen background behind the box; a tap on it runs ClickBackground.
  engine::WeakRef<engine::Button> background;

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
  // Escape (the Android back key) while the panel is up: cancel when the cancel button is on show, else
  // the only button, else a tap on the background.
  void ClickBack();
  void HideMessageWithDelay(float delay);

  const std::string& titleText() const { return titleText_; }
  const std::string& descriptionText() const { return descriptionText_; }
  const std::string& okLabel() const { return okLabel_; }
  const std::string& cancelLabel() const { return cancelLabel_; }
  bool IsShown() const;

  std::string KindName() const override { return "MessagesController"; }

 protected:
  void Awake() override;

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
  engine::EventConnection okConnection_;
  engine::EventConnection cancelConnection_;
  engine::EventConnection backgroundConnection_;
};

}  // namespace Tavol_UI
