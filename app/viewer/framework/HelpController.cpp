/*
 * Opens and closes the help panel with timed effects: the card grows while the screen behind it
 * fades in, and closing shrinks the card first and fades the screen afterwards. Closing sets a
 * block that only the next Show lifts, so repeated close clicks start one closing sequence.
 */
#include "app/viewer/framework/HelpController.h"

#include "app/viewer/ViewerWidgets.h"
#include "engine/core/World.h"

namespace Tavol_Visores {

void HelpController::Show() {
  blocked_ = false;
  if (trCartela) trCartela->rect().localScale = {0, 0, 1};
  widgets::SetText(txtForHelp.get(), txtHelp);
  widgets::SetActive(canvasHelp.get(), true);
  // Ends a closing sequence still in progress, which would otherwise deactivate the panel just
  // reopened.
  StopTask(running_);
  const ObjectRef group = canvasHelp;
  StartTask(effects::Value(world().clock(), widgets::GetGroupAlpha(group.get()), 1.0f, kTimeFadeInCanvas,
                           ViewerEase::LINEAR, 0,
                           [group](float a) { widgets::SetGroupAlpha(group.get(), a); }));
  running_ = StartTask(effects::Scale(trCartela, {0, 0, 1}, {1, 1, 1}, kTimeShow, ViewerEase::LINEAR, 0));
}

void HelpController::OnClickClose() {
  if (blocked_) return;
  blocked_ = true;
  StopTask(running_);
  running_ = StartTask(HideTask());
}

engine::Task HelpController::HideTask() {
  // Starts from the current scale, so a close 0.1 s into the 0.2 s opening shrinks from about 0.5
  // instead of jumping to full size.
  const engine::Vector3 from = trCartela ? trCartela->rect().localScale : engine::Vector3{1, 1, 1};
  StartTask(effects::Scale(trCartela, from, {0, 0, 1}, kTimeHide, ViewerEase::LINEAR, 0));
  co_await engine::WaitForSeconds(kTimeHide);
  const ObjectRef group = canvasHelp;
  StartTask(effects::Value(world().clock(), widgets::GetGroupAlpha(group.get()), 0.0f, kTimeFadeOutCanvas,
                           ViewerEase::LINEAR, 0,
                           [group](float a) { widgets::SetGroupAlpha(group.get(), a); }));
  co_await engine::WaitForSeconds(kTimeFadeOutCanvas);
  // Reached about 0.4 s after the click, once both 0.2 s waits are over, so neither effect is cut
  // off.
  widgets::SetActive(canvasHelp.get(), false);
}

}  // namespace Tavol_Visores
