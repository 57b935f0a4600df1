#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/SceneLoadManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/CanvasGroup.h"

namespace {

using engine::World;
using Tavol_Utils::SceneLoadManager;

constexpr double kDt = 1.0 / 60.0;

class SceneLoadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    SceneLoadManager::ResetForTests();
    for (const char* name :
         {"Start", "Home", "SlotSelection", "VisorFichas", "Costume", "PlayerSelection", "Robot"}) {
      world_.RegisterScene(name, [name = std::string(name)](World& w) { w.CreateObject(name + "Screen"); });
    }
    World::BuildScope scope(world_);
    engine::GameObject& object = world_.CreateObject("SceneLoadManager");
    engine::CanvasGroup& group = SceneLoadManager::CreateCover(world_, object);
    cover_ = &group.gameObject();
    manager_ = &object.AddComponent<SceneLoadManager>();
    manager_->_canvasGroup = &group;
    world_.DontDestroyOnLoad(object);
  }
  void TearDown() override { SceneLoadManager::ResetForTests(); }

  // Opens a scene directly and lets the cover settle.
  void Open(const std::string& scene) {
    world_.LoadScene(scene);
    world_.RunFor(1.0, kDt);
  }
  // Runs a change to its end.
  void Go(const std::string& scene, float delay, const std::string& back, bool overrideBack) {
    manager_->GoToScene(scene, delay, back, overrideBack);
    world_.RunFor(delay + 1.0, kDt);
    ASSERT_EQ(world_.activeSceneName(), scene);
  }

  World world_;
  engine::GameObject* cover_ = nullptr;
  SceneLoadManager* manager_ = nullptr;
};

TEST_F(SceneLoadManagerTest, CoverIsOpaqueAtCreationAndFadesOutOnTheFirstScene) {
  EXPECT_TRUE(SceneLoadManager::IsInitialized());
  EXPECT_TRUE(manager_->CoverActive());
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 1.0f);
  world_.LoadScene("Start");
  world_.Step(kDt);
  world_.RunFor(0.1, kDt);
  EXPECT_GT(manager_->CoverAlpha(), 0.3f);
  EXPECT_LT(manager_->CoverAlpha(), 0.7f);
  world_.RunFor(0.1 + 2 * kDt, kDt);
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 0.0f);
  EXPECT_FALSE(manager_->CoverActive());
}

TEST_F(SceneLoadManagerTest, FadesInAfterTheDelayThenLoadsThenFadesOut) {
  Open("Home");
  manager_->GoToScene("SlotSelection", 0.5f, "", true);
  EXPECT_TRUE(manager_->CoverActive());
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 0.0f);
  world_.RunFor(0.5 - kDt, kDt);
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 0.0f);  // still waiting for the delay
  world_.RunFor(0.2 - 2 * kDt, kDt);
  EXPECT_EQ(world_.activeSceneName(), "Home");
  EXPECT_GT(manager_->CoverAlpha(), 0.6f);
  EXPECT_LT(manager_->CoverAlpha(), 1.0f);
  // The fade ends and the load is applied at the end of that frame.
  world_.RunFor(3 * kDt, kDt);
  EXPECT_EQ(world_.activeSceneName(), "SlotSelection");
  EXPECT_GT(manager_->CoverAlpha(), 0.8f);
  world_.RunFor(0.2 + kDt, kDt);
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 0.0f);
  EXPECT_FALSE(manager_->CoverActive());
}

TEST_F(SceneLoadManagerTest, BackSceneRules) {
  Open("Home");
  // Empty and overriding: the scene being left.
  Go("SlotSelection", 0.5f, "", true);
  EXPECT_EQ(manager_->backScene, "Home");
  Go("VisorFichas", 0.3f, "", true);
  EXPECT_EQ(manager_->backScene, "SlotSelection");
  // The prize panel's costume button names the slot selection as the way back.
  Go("Costume", 0.2f, "SlotSelection", true);
  EXPECT_EQ(manager_->backScene, "SlotSelection");
  // A visit to the player selection does not override it ...
  Go("PlayerSelection", 0.3f, "", false);
  EXPECT_EQ(manager_->backScene, "SlotSelection");
  Go("Costume", 0.3f, "", false);
  EXPECT_EQ(manager_->backScene, "SlotSelection");
  // ... so the costume screen's back button returns to the slot selection, not to the viewer.
  manager_->GoToBackScene(0.3f);
  world_.RunFor(2.0, kDt);
  EXPECT_EQ(world_.activeSceneName(), "SlotSelection");
  // Going back makes the screen just left the new back scene.
  EXPECT_EQ(manager_->backScene, "Costume");
}

TEST_F(SceneLoadManagerTest, UnknownSceneKeepsTheCurrentOneWithTheEngineError) {
  Open("Home");
  engine::LogCapture log;
  manager_->GoToScene("Nowhere", 0, "", true);
  world_.RunFor(1.0, kDt);
  EXPECT_EQ(world_.activeSceneName(), "Home");
  EXPECT_EQ(
      log.CountExact("[SceneManager] ERROR: No existe la escena 'Nowhere'; se mantiene la escena actual."),
      1);
  // The screen that stays is uncovered again, so it still takes touches.
  EXPECT_FLOAT_EQ(manager_->CoverAlpha(), 0.0f);
  EXPECT_FALSE(manager_->CoverActive());
}

TEST_F(SceneLoadManagerTest, SecondManagerIsRefused) {
  engine::LogCapture log;
  auto& second = world_.CreateObject("SceneLoadManager2").AddComponent<SceneLoadManager>();
  EXPECT_EQ(SceneLoadManager::Instance(), manager_);
  EXPECT_NE(SceneLoadManager::Instance(), &second);
  EXPECT_EQ(log.CountExact("[Singleton] Se ha intentado crear una segunda instancia de un singleton."), 1);
}

}  // namespace
