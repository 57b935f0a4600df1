/*
 * Fills a message panel, opens it with a growing box and closes it through a delayed task that
 * shrinks the box and then deactivates the panel. Both public show calls end in Show, and the
 * closing clicks meet in HideMessageWithDelay. The handle hide_ links the two sides: it marks a
 * hide under way, which a new message stops before it opens the panel.
 */
#include "app/core/MessagesController.h"

#include "engine/widgets/Button.h"
#include "engine/widgets/Text.h"

namespace Tavol_UI {
namespace {

void SetActive(const engine::WeakRef<engine::GameObject>& object, bool active) {
  if (engine::GameObject* target = object.get()) {
    target->SetActive(active);
  }
}

// Puts the text on its widget and shows the widget only when there is something to read.
void ShowText(const engine::WeakRef<engine::Text>& widget, const std::string& text) {
  if (engine::Text* target = widget.get()) {
    target->SetText(text);
    target->gameObject().SetActive(!text.empty());
  }
}

// Unlike ShowText, this leaves the widget's visibility alone, so an empty label does not hide it.
void SetLabel(const engine::WeakRef<engine::Text>& widget, const std::string& text) {
  if (engine::Text* target = widget.get()) {
    target->SetText(text);
  }
}

}  // namespace

void MessagesController::Awake() {
  if (engine::Button* ok = btnOk.get()) {
    okConnection_ = ok->onClick.Connect([this] { ClickOk(); });
  }
  if (engine::Button* cancel = btnCancel.get()) {
    cancelConnection_ = cancel->onClick.Connect([this] { ClickCancel(); });
  }
  if (engine::Button* back = background.get()) {
    backgroundConnection_ = back->onClick.Connect([this] { ClickBackground(); });
  }
}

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
  // A single label "Sí" gives the pair "Sí" and "NO"; labels after the second are ignored.
  okLabel_ = !arrayLabelsForButtons.empty() ? arrayLabelsForButtons[0] : "OK";
  cancelLabel_ = arrayLabelsForButtons.size() >= 2 ? arrayLabelsForButtons[1] : "NO";
  SetLabel(txtOk, okLabel_);
  SetLabel(txtCancel, cancelLabel_);
  Show(true, allowCloseWhenBackgroundClicked);
}

void MessagesController::SetTexts(const std::string& titleText, const std::string& descriptionText) {
  titleText_ = titleText;
  descriptionText_ = descriptionText;
  ShowText(title, titleText);
  ShowText(description, descriptionText);
}

void MessagesController::Show(bool withButtons, bool allowCloseWhenBackgroundClicked) {
  allowCloseWhenBackgroundClicked_ = allowCloseWhenBackgroundClicked;
  // A new message cancels a hide still under way.
  StopTask(hide_);
  // ClickBack does nothing while this handle is set, so it is cleared for the back key to work on
  // the new message.
  hide_ = {};
  SetActive(buttons, withButtons);
  SetActive(panel, true);
  if (UI_Effects* effects = box.get()) {
    effects->ShowWithScale(kShowDuration, TAnimationEase::LINEAR, 0);
  }
}

// Stays true during a hide, until HideTask deactivates the panel.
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

void MessagesController::ClickBack() {
  if (hide_) return;  // already on its way out
  const engine::GameObject* bar = buttons.get();
  if (bar != nullptr && bar->activeInHierarchy()) {
    for (engine::Button* button : {btnCancel.get(), btnOk.get()}) {
      if (button != nullptr && button->gameObject().activeInHierarchy()) {
        button->Click();
        return;
      }
    }
  }
  ClickBackground();
}

void MessagesController::HideMessageWithDelay(float delay) {
  // A second request restarts the delay instead of leaving two hide tasks running.
  StopTask(hide_);
  hide_ = StartTask(HideTask(delay));
}

engine::Task MessagesController::HideTask(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (UI_Effects* effects = box.get()) {
    effects->HideWithScale(kHideScaleDuration, 0);
  }
  // The 0.3 s wait outlasts the 0.15 s shrink, so the panel is not cut off halfway; after a click
  // it goes at about 0.2 + 0.3 = 0.5 s.
  co_await engine::WaitForSeconds(kWaitAfterHideScale);
  SetActive(panel, false);
  // Cleared before the event, so a handler that shows another message finds no hide to stop and
  // its own state is not overwritten afterwards.
  hide_ = {};
  eventOnHide.Invoke();
}

}  // namespace Tavol_UI
