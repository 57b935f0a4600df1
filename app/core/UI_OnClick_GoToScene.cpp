/*
 * Turns a click on the object's button into a delayed scene change. OnClick raises
 * OnBeforeSceneChanges at once and starts GoAfterDelay, which passes the target to the scene
 * loader when the wait ends.
 */
#include "app/core/UI_OnClick_GoToScene.h"

#include "app/core/SceneLoadManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Button.h"

namespace Tavol_Utils {

void UI_OnClick_GoToScene::Awake() {
  if (engine::Button* button = gameObject().GetComponent<engine::Button>()) {
    clickConnection_ = button->onClick.Connect([this] { OnClick(); });
  }
}

void UI_OnClick_GoToScene::OnClick() {
  if (blockedButton) {
    return;
  }
  // Set before the listeners run, so a click raised from inside one of them is already ignored.
  blockedButton = true;
  OnBeforeSceneChanges.Invoke();
  StartTask(GoAfterDelay());
}

engine::Task UI_OnClick_GoToScene::GoAfterDelay() {
  co_await engine::WaitForSeconds(delayBeforeGoToScene);
  if (SceneLoadManager* loader = SceneLoadManager::Instance()) {
    loader->GoToScene(sceneName, 0, backScene, overrideBackScene);
  } else {
    engine::Log::Error("[UI_OnClick_GoToScene] ERROR: No hay SceneLoadManager para ir a la escena: " +
                       sceneName);
  }
}

}  // namespace Tavol_Utils
