/*
 * Runs the full-screen cover through a scene change. GoToScene records the back scene, raises the
 * cover and loads the scene when the fade-in completes; the world's sceneLoaded signal then leads
 * to OnSceneLoaded, which fades the cover out and deactivates it. Both fades share the handle
 * fade_, and each is started only after killing the previous one, so two of them never pull the
 * alpha in opposite directions.
 */
#include "app/core/SceneLoadManager.h"

#include "engine/core/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"

namespace Tavol_Utils {

engine::CanvasGroup& SceneLoadManager::CreateCover(engine::World& world, engine::GameObject& managerObject) {
  managerObject.rect().Stretch();
  engine::Canvas* canvas = managerObject.GetComponent<engine::Canvas>();
  // Reuses a canvas already on the object and adds one only when there is none.
  if (canvas == nullptr) {
    canvas = &managerObject.AddComponent<engine::Canvas>();
  }
  canvas->sortingOrder = kCoverSortingOrder;
  engine::GameObject& cover = world.CreateObject("FadeCover", &managerObject);
  cover.rect().Stretch();
  cover.SetActive(false);
  auto& picture = cover.AddComponent<engine::Image>();
  picture.color = kCoverColor;
  picture.raycastTarget = true;  // catches every touch while the cover is up
  auto& group = cover.AddComponent<engine::CanvasGroup>();
  group.blocksRaycasts = true;
  group.interactable = false;
  return group;
}

SceneLoadManager& SceneLoadManager::Create(engine::World& world) {
  engine::GameObject& object = world.CreateObject("SceneLoadManager");
  auto& manager = object.AddComponent<SceneLoadManager>();
  manager._canvasGroup = &CreateCover(world, object);
  return manager;
}

void SceneLoadManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  sceneLoadedConnection_ = world().sceneLoaded.Connect([this](const std::string&) { OnSceneLoaded(); });
  // Starts opaque, so the first scene is revealed by the same fade-out as later ones.
  SetCoverAlpha(1.0f);
  SetCoverActive(true);
  SetLoaded();
}

void SceneLoadManager::OnDestroy() {
  sceneLoadedConnection_.Disconnect();
  fade_.Kill();
  Singleton<SceneLoadManager>::OnDestroy();
}

void SceneLoadManager::GoToScene(std::string sceneName, float delay, std::string backSceneName,
                                 bool overrideBackScene) {
  if (overrideBackScene) {
    // Read before the load, while the active scene is still the one being left.
    backScene = backSceneName.empty() ? world().activeSceneName() : backSceneName;
  }
  fade_.Kill();
  SetCoverAlpha(0.0f);
  // Active from the start, though transparent, so touches are already blocked during the delay.
  // With a delay of 0.5 and the default fade, the load comes after 0.7 s.
  SetCoverActive(true);
  engine::CanvasGroup* group = _canvasGroup.get();
  if (group == nullptr) {
    // Without a cover the change is made at once, after the same wait.
    engine::World* w = &world();
    engine::WeakRef<engine::GameObject> self(&gameObject());
    world()
        .tweens()
        .Value(gameObject(), 0, 1, delay + timeFadeIn, [](float) {})
        .SetOnComplete([w, self, scene = std::move(sceneName)] {
          if (self) w->LoadScene(scene);
        });
    return;
  }
  engine::World* w = &world();
  // A weak reference, as the manager may be gone by the time the tween completes.
  engine::WeakRef<SceneLoadManager> self(this);
  fade_ = world()
              .tweens()
              .Alpha(*group, 1.0f, timeFadeIn)
              .SetDelay(delay)
              .SetOnComplete([w, self, scene = std::move(sceneName)] {
                w->LoadScene(scene);
                // An unknown scene keeps the current screen (the engine logs why): uncover it again, or
                // the cover would stay up and swallow every touch.
                if (!w->HasScene(scene)) {
                  if (SceneLoadManager* manager = self.get()) manager->OnSceneLoaded();
                }
              });
}

// With "B" as the back scene, a call from "A" opens "B" and stores "A", so repeated calls
// alternate between the two.
void SceneLoadManager::GoToBackScene(float delay) { GoToScene(backScene, delay, "", true); }

void SceneLoadManager::OnSceneLoaded() {
  fade_.Kill();
  engine::CanvasGroup* group = _canvasGroup.get();
  if (group == nullptr) {
    return;
  }
  engine::WeakRef<SceneLoadManager> self(this);
  // The cover is deactivated only once the fade ends, so it keeps catching touches until it is
  // fully transparent.
  fade_ = world().tweens().Alpha(*group, 0.0f, timeFadeOut).SetOnComplete([self] {
    if (SceneLoadManager* manager = self.get()) manager->SetCoverActive(false);
  });
}

float SceneLoadManager::CoverAlpha() const {
  const engine::CanvasGroup* group = _canvasGroup.get();
  return group != nullptr ? group->alpha : 0.0f;
}

bool SceneLoadManager::CoverActive() const {
  const engine::CanvasGroup* group = _canvasGroup.get();
  // Tests the cover's own flag, which is also true while it is still transparent during the delay.
  return group != nullptr && group->gameObject().activeSelf();
}

void SceneLoadManager::SetCoverAlpha(float alpha) {
  if (engine::CanvasGroup* group = _canvasGroup.get()) {
    group->alpha = alpha;
  }
}

void SceneLoadManager::SetCoverActive(bool active) {
  if (engine::CanvasGroup* group = _canvasGroup.get()) {
    group->gameObject().SetActive(active);
  }
}

}  // namespace Tavol_Utils
