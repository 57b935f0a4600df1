/*
 * Hides the home and avatar buttons on waking in robot mode; without an AppManager both stay as
 * they are.
 */
#include "app/viewer/VisorNavigationButtonsController.h"

#include "app/core/AppManager.h"
#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void VisorNavigationButtonsController::Awake() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  if (app == nullptr || app->Mode != Tavol_Utils::AppMode::Robot) return;
  widgets::SetActive(btnHome.get(), false);
  widgets::SetActive(btnAvatar.get(), false);
}

}  // namespace Tavol_Visores
