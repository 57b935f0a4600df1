#pragma once

#include <string>

#include "app/core/Singleton.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

namespace engine {
class CanvasGroup;
class World;
}  // namespace engine

namespace Tavol_Utils {

// Changes screens behind a full-screen cover: the cover fades in, the next scene is loaded, and the cover
// fades out again once it has loaded. It remembers one back scene for screens with a back button.
//
// The cover is a full-screen picture under a transparency group, drawn above every screen. While it is
// active it catches every touch, so nothing underneath can be tapped during a change.
class SceneLoadManager : public Singleton<SceneLoadManager> {
 public:
  // The cover drawn above every screen (see CreateCover).
  static constexpr int kCoverSortingOrder = 1000;
  // The cover's colour: the soft blue of the application's backgrounds.
  static constexpr engine::Color kCoverColor{0.36f, 0.66f, 0.93f, 1.0f};

  // The transparency group of the full-screen fade cover; its object is activated while the cover shows.
  engine::WeakRef<engine::CanvasGroup> _canvasGroup;
  float timeFadeIn = 0.2f;
  float timeFadeOut = 0.2f;
  std::string backScene;

  // Builds the standard cover under the manager's object (a root): a canvas above every screen, and a
  // full-screen picture with its transparency group, which it returns. The cover starts inactive.
  static engine::CanvasGroup& CreateCover(engine::World& world, engine::GameObject& managerObject);
  // Creates the root "SceneLoadManager" with the manager and its cover.
  static SceneLoadManager& Create(engine::World& world);

  // Opens `sceneName` behind the cover, starting the fade after `delay` seconds. With overrideBackScene the
  // back scene becomes `backSceneName`, or the scene being left when that is empty.
  // The names are taken by value: the back scene may be passed in while it is being replaced.
  void GoToScene(std::string sceneName, float delay, std::string backSceneName, bool overrideBackScene);
  // GoToScene(backScene, delay, "", true): the back scene becomes the screen just left.
  void GoToBackScene(float delay);

  // The cover's opacity, 0 (transparent) to 1 (opaque); 0 without a cover.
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

  engine::TweenHandle fade_;
  engine::EventConnection sceneLoadedConnection_;
};

}  // namespace Tavol_Utils
