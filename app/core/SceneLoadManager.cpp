#include "app/core/SceneLoadManager.h"

#include "engine/core/World.h"

namespace Tavol_Utils {

void SceneLoadManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  sceneLoadedConnection_ = world().sceneLoaded.Connect([this](const std::string&) { OnSceneLoaded(); });
  SetCoverAlpha(1.0f);
  SetCoverActive(true);
  SetLoaded();
}

void SceneLoadManager::OnDestroy() {
  sceneLoadedConnection_.Disconnect();
  Singleton<SceneLoadManager>::OnDestroy();
}

void SceneLoadManager::GoToScene(std::string sceneName, float delay, std::string backSceneName,
                                 bool overrideBackScene) {
  if (overrideBackScene) {
    backScene = backSceneName.empty() ? world().activeSceneName() : backSceneName;
  }
  SetCoverAlpha(0.0f);
  SetCoverActive(true);
  FadeCover(1.0f, timeFadeIn, delay, [this, scene = std::move(sceneName)] { world().LoadScene(scene); });
}

float SceneLoadManager::CoverAlpha() const { return coverAlpha_; }

bool SceneLoadManager::CoverActive() const {
  const engine::GameObject* cover = coverObject.get();
  return cover != nullptr && cover->activeSelf();
}

void SceneLoadManager::SetCoverAlpha(float alpha) { coverAlpha_ = alpha; }

void SceneLoadManager::SetCoverActive(bool active) {
  if (engine::GameObject* cover = coverObject.get()) {
    cover->SetActive(active);
  }
}

void SceneLoadManager::FadeCover(float target, float duration, float delay, std::function<void()> done) {
  StopTask(fade_);
  fade_ = StartTask(FadeTask(target, duration, delay, std::move(done)));
}

engine::Task SceneLoadManager::FadeTask(float target, float duration, float delay,
                                        std::function<void()> done) {
  if (delay > 0) {
    co_await engine::WaitForSeconds(delay);
  }
  const float from = coverAlpha_;
  const double start = world().clock().time();
  while (true) {
    const double elapsed = world().clock().time() - start;
    if (duration <= 0 || elapsed + engine::kTimeEpsilon >= duration) {
      break;
    }
    SetCoverAlpha(from + (target - from) * static_cast<float>(elapsed / duration));
    co_await engine::NextFrame();
  }
  SetCoverAlpha(target);
  if (done) {
    done();
  }
}

void SceneLoadManager::GoToBackScene(float delay) { GoToScene(backScene, delay, "", true); }

void SceneLoadManager::OnSceneLoaded() {
  FadeCover(0.0f, timeFadeOut, 0.0f, [this] { SetCoverActive(false); });
}

}  // namespace Tavol_Utils
