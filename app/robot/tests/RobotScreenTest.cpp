// The robot screen on virtual time: the score counted up, the bar filled towards the top of the scale,
// today's line and play button by the last session's day, and play opening the viewer in robot mode once.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/robot/RobotManager.h"
#include "app/robot/RobotScene.h"
#include "app/robot/Robot_SC.h"
#include "app/robot/tests/RobotTestSupport.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_Language::Language;
using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Robot::Robot_SC;
using Tavol_Robot::RobotManager;
using namespace std::chrono_literals;

// Each test gets its own world with the managers the screen reads. The manager singletons are
// static and would carry over from one test to the next, so they are reset both before and after.
class RobotScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    ResetManagers();
    engine::World::BuildScope scope(world);
    engine::GameObject& managers = world.CreateObject("Managers");
    // Open loads the Robot scene several times within one test. The managers have to outlive those
    // loads, as `robot` keeps pointing at one of them.
    world.DontDestroyOnLoad(managers);
    managers.AddComponent<Tavol_Utils::AppManager>();
    managers.AddComponent<Tavol_Utils::SceneLoadManager>();
    auto& language = managers.AddComponent<Tavol_Language::LanguageManager>();
    language.listTranslations.push_back(
        {LocalizedTextsDefinitions::ROBOT_PUEDES_ENTRENAR, {{Language::Esp, "Hoy puedes entrenar"}}});
    language.listTranslations.push_back(
        {LocalizedTextsDefinitions::ROBOT_NO_PUEDES_ENTRENAR, {{Language::Esp, "Vuelve mañana"}}});
    robot = &managers.AddComponent<RobotManager>();
    robot->listRobotLevels = robottest::ContentLevels();
    // The viewer is replaced by a scene with one empty object, because the tests look only at
    // which scene is active and how often it was loaded.
    world.RegisterScene("VisorFichas", [](engine::World& w) { w.CreateObject("ViewerStandIn"); });
    world.RegisterScene("Robot", [](engine::World& w) { Tavol_Robot::BuildRobotScene(w); });
  }
  void TearDown() override {
    ResetManagers();
    engine::Log::SetConsoleEnabled(true);
  }
  static void ResetManagers() {
    RobotManager::ResetForTests();
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
    Tavol_Language::LanguageManager::ResetForTests();
  }

  // The robot as stored, then the screen opened.
  Robot_SC& Open(int score, Tavol_Utils::DateTime lastSession) {
    // Time passes before robotInfo is written because the manager reads storage when it starts.
    // Values set ahead of that first start would be lost.
    world.RunFor(0.2);
    robot->robotInfo.score = score;
    robot->robotInfo.dateLastSession = lastSession;
    world.LoadScene("Robot");
    // The screen must exist after this step, since the lookup below is dereferenced at once. The
    // returned reference is good only until the next Open replaces the scene.
    world.Step();
    return *world.FindObjectOfType<Robot_SC>();
  }

  std::string Text(const char* path) {
    const engine::GameObject* object = world.FindPath(path);
    const auto* text = object != nullptr ? object->GetComponent<engine::Text>() : nullptr;
    return text != nullptr ? text->text() : "<none>";
  }

  // Declared before the world, so it is set first and destroyed last: everything the world does
  // happens on 10 March 2026 at 17:00.
  robottest::FixedClock clock{robottest::Date(2026, 3, 10, 17, 0)};
  engine::World world;
  RobotManager* robot = nullptr;
};

TEST_F(RobotScreenTest, TheScoreCountsUpInTensThenOnes) {
  struct Case {
    // For 25 the count takes two tens to 20, where another ten would overshoot, and then five
    // ones. For 7 no ten fits, so it moves by ones from the start.
    int score;
    std::vector<int> shown;
  };
  for (const Case& c :
       {Case{0, {0}}, Case{25, {0, 10, 20, 21, 22, 23, 24, 25}}, Case{7, {0, 1, 2, 3, 4, 5, 6, 7}}}) {
    Robot_SC& screen = Open(c.score, robottest::Date(2026, 3, 9));
    std::vector<int> shown{screen.shownScore()};
    for (int frame = 0; frame < 60; ++frame) {
      world.Step();
      // Only changes are recorded, so the test fixes the order of the values and not how many
      // frames each one stays on screen.
      if (screen.shownScore() != shown.back()) shown.push_back(screen.shownScore());
    }
    EXPECT_EQ(shown, c.shown) << c.score;
    EXPECT_EQ(Text("Robot/SafeArea/ScorePanel/TxtScore"), std::to_string(c.score));
  }
}

TEST_F(RobotScreenTest, TheBarFillsTowardsTheTopOfTheScaleAndStopsFull) {
  struct Case {
    int score;
    float fill;
  };
  // The last content level ends at 1200, so 600 fills 600 / 1200 = 0.5 of the bar, and 1500 is
  // held at 1.
  for (const Case& c : {Case{0, 0.0f}, Case{600, 0.5f}, Case{1200, 1.0f}, Case{1500, 1.0f}}) {
    Robot_SC& screen = Open(c.score, robottest::Date(2026, 3, 9));
    world.RunFor(0.1);
    world.Step();
    // At 200 frames for a full bar, one frame adds 0.005. The limit of 0.01 therefore leaves room
    // for two frames of filling and requires the bar to hold back at first.
    EXPECT_LE(screen.progress(), 0.01f) << c.score;
    world.RunFor(5.0);  // a full bar takes 200 frames
    EXPECT_FLOAT_EQ(screen.progress(), c.fill) << c.score;
  }
}

TEST_F(RobotScreenTest, TodaysLineAndPlayButtonFollowTheLastSessionsDay) {
  struct Case {
    Tavol_Utils::DateTime lastSession;
    bool canTrain;
  };
  // The calendar day decides, not the hours elapsed: a session at 23:59 on the 9th is only about
  // 17 hours old and allows play, while one at 08:00 today blocks it. The minimum date allows play
  // too.
  for (const Case& c :
       {Case{robottest::Date(2026, 3, 10, 8, 0), false}, Case{robottest::Date(2026, 3, 9, 23, 59), true},
        Case{Tavol_Utils::Utils::GetDateMinValue(), true}}) {
    Open(40, c.lastSession);
    world.Step();
    EXPECT_EQ(world.FindPath("Robot/SafeArea/BtnPlay")->activeSelf(), c.canTrain);
    EXPECT_EQ(Text("Robot/SafeArea/TxtEntrena"), c.canTrain ? "Hoy puedes entrenar" : "Vuelve mañana");
  }
}

TEST_F(RobotScreenTest, PlayOpensTheViewerInRobotModeOnceAfterHalfASecond) {
  Robot_SC& screen = Open(40, robottest::Date(2026, 3, 9));
  int viewerLoads = 0;
  auto counting = world.sceneLoaded.Connect([&viewerLoads](const std::string& name) {
    if (name == "VisorFichas") ++viewerLoads;
  });
  // Both clicks land in the same frame, before any scene change, so the second one has to be
  // ignored by the screen itself.
  screen.ClickBtnPlay();
  screen.ClickBtnPlay();
  // The mode is already set while the robot screen is still open, so the viewer can read it as
  // soon as it loads.
  EXPECT_EQ(Tavol_Utils::AppManager::Instance()->Mode, Tavol_Utils::AppMode::Robot);
  world.RunFor(0.45);
  EXPECT_EQ(world.activeSceneName(), "Robot");
  // This brings the total to 1.95 seconds, well past the half second, so a load queued by the
  // second click would have been counted by now.
  world.RunFor(1.5);
  EXPECT_EQ(world.activeSceneName(), "VisorFichas");
  EXPECT_EQ(viewerLoads, 1);
}

}  // namespace
