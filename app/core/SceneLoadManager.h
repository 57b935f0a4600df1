#pragma once

#include <functional>
#include <string>

#include "app/core/Singleton.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace Tavol_Utils {

// Changes screens behind a full-screen cover: the cover fades in, the next scene is loaded, and the cover
// fades out again once it has loaded. It remembers one back scene for screens with a back button.
class SceneLoadManager : public Singleton<SceneLoadManager> {
 public:
  // The fade cover: a full-screen object whose transparency group is faded.
  engine::WeakRef<engine::GameObject> coverObject;
  float timeFadeIn = 0.2f;
  float timeFadeOut = 0.2f;
  std::string backScene;

  // Opens `sceneName` behind the cover, starting the fade after `delay` seconds. With overrideBackScene the
  // back scene becomes `backSceneName`, or the scene being left when that is empty.
  // The names are taken by value: the back scene may be passed in while it is being replaced.
  void GoToScene(std::string sceneName, float delay, std::string backSceneName, bool overrideBackScene);
  // GoToScene(backScene, delay, "", true): the back scene becomes the screen just left.
  void GoToBackScene(float delay);

  // The cover's opacity, 0 (transparent) to 1 (opaque).
  float CoverAlpha() const;
  bool CoverActive() const;

  std::string KindName() const override { return "SceneLoadManager"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SetCoverAlpha(float alpha);
  void SetCoverActive(bool active);
  void OnSceneLoaded();
  // Fades the cover from its current opacity to `target` over `duration` after `delay`, then runs `done`.
  // A new fade replaces the one running.
  void FadeCover(float target, float duration, float delay, std::function<void()> done);
  engine::Task FadeTask(float target, float duration, float delay, std::function<void()> done);

  float coverAlpha_ = 0.0f;
  engine::TaskHandle fade_;

  engine::EventConnection sceneLoadedConnection_;
};

}  // namespace Tavol_Utils
