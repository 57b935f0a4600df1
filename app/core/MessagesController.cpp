#include "app/core/MessagesController.h"

namespace Tavol_UI {
namespace {

void SetActive(const engine::WeakRef<engine::GameObject>& object, bool active) {
  if (engine::GameObject* target = object.get()) {
    target->SetActive(active);
  }
}

}  // namespace

void MessagesController::ShowWithMessage(const std::string& titleText, const std::string& descriptionText,
                                         bool allowCloseWhenBackgroundClicked) {
  SetTexts(titleText, descriptionText);
  Show(false, allowCloseWhenBackgroundClicked);
}

void MessagesController::ShowWithMessageAndButtons(const std::string& titleText,
                                                   const std::string& descriptionText,
                                                   const std::vector<std::string>& arrayLabelsForButtons,
                                                   bool allowCloseWhenBackgroundClicked) {
  SetTexts(titleText, descriptionText);
  okLabel_ = !arrayLabelsForButtons.empty() ? arrayLabelsForButtons[0] : "OK";
  cancelLabel_ = arrayLabelsForButtons.size() >= 2 ? arrayLabelsForButtons[1] : "NO";
  Show(true, allowCloseWhenBackgroundClicked);
}

void MessagesController::SetTexts(const std::string& titleText, const std::string& descriptionText) {
  titleText_ = titleText;
  descriptionText_ = descriptionText;
  SetActive(title, !titleText.empty());
  SetActive(description, !descriptionText.empty());
}

void MessagesController::Show(bool withButtons, bool allowCloseWhenBackgroundClicked) {
  allowCloseWhenBackgroundClicked_ = allowCloseWhenBackgroundClicked;
  // A new message cancels a hide still under way.
  StopTask(hide_);
  hide_ = {};
  SetActive(buttons, withButtons);
  SetActive(panel, true);
  if (UI_Effects* effects = box.get()) {
    effects->ShowWithScale(kShowDuration, TAnimationEase::LINEAR, 0);
  }
}

bool MessagesController::IsShown() const {
  const engine::GameObject* target = panel.get();
  return target != nullptr && target->activeSelf();
}

void MessagesController::ClickOk() {
  eventOnBtnOkClicked.Invoke();
  HideMessageWithDelay(kHideDelayAfterClick);
}

void MessagesController::ClickCancel() {
  eventOnBtnCancelClicked.Invoke();
  HideMessageWithDelay(kHideDelayAfterClick);
}

void MessagesController::ClickBackground() {
  if (allowCloseWhenBackgroundClicked_) {
    HideMessageWithDelay(kHideDelayAfterClick);
  }
}

void MessagesController::HideMessageWithDelay(float delay) {
  StopTask(hide_);
  hide_ = StartTask(HideTask(delay));
}

engine::Task MessagesController::HideTask(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (UI_Effects* effects = box.get()) {
    effects->HideWithScale(kHideScaleDuration, 0);
  }
  co_await engine::WaitForSeconds(kWaitAfterHideScale);
  SetActive(panel, false);
  hide_ = {};
  eventOnHide.Invoke();
}

}  // namespace Tavol_UI
