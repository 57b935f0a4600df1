/*
 * Picks the background colour once, in Awake: the robot colour when an AppManager exists and is in
 * Robot mode, otherwise the standard one.
 */
#include "app/viewer/VisorBackgroundColorChanger.h"

#include "app/core/AppManager.h"
#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void VisorBackgroundColorChanger::Awake() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  const bool robot = app != nullptr && app->Mode == Tavol_Utils::AppMode::Robot;
  applied_ = robot ? colorRobot : colorStandard;
  widgets::SetImageColor(background ? background.get() : &gameObject(), applied_);
}

}  // namespace Tavol_Visores
