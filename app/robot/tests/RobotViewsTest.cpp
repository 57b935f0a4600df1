/*
 * Checks the avatar and the level badges against a real RobotManager. The fixture starts the
 * manager first; a test then writes robotInfo, builds its views and steps the world so that they
 * start and read it. Scores reach the avatar in two ways, through the manager's change event and
 * through SetScore, and both are covered. Sprites carry nothing but a name, which is how the tests
 * tell pictures apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/robot/RobotAvatarController.h"
#include "app/robot/RobotLevelController.h"
#include "app/robot/RobotManager.h"
#include "app/robot/tests/RobotTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_Robot::RobotAvatarController;
using Tavol_Robot::RobotImageForLevelInfo;
using Tavol_Robot::RobotLevel;
using Tavol_Robot::RobotLevelController;
using Tavol_Robot::RobotManager;

engine::SpriteHandle Picture(const std::string& name) {
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = name;
  return sprite;
}

// One entry per level, the lit picture first and the grey one second: level 3 gets "ui/robot_3"
// and "ui/robot_3_gris".
std::vector<RobotImageForLevelInfo> Pictures() {
  std::vector<RobotImageForLevelInfo> list;
  for (int level = 1; level <= 6; ++level) {
    const std::string n = std::to_string(level);
    list.push_back(
        {static_cast<RobotLevel>(level), Picture("ui/robot_" + n), Picture("ui/robot_" + n + "_gris")});
  }
  return list;
}

std::string NameOf(const engine::SpriteHandle& sprite) { return sprite ? sprite->name : "(none)"; }

// A robot manager (no storage: a robot at score 0) with the content's levels named "Nivel N", and the
// robot views on a screen.
class RobotViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RobotManager::ResetForTests();
    {
      engine::World::BuildScope scope(world);
      manager = &world.CreateObject("RobotManager").AddComponent<RobotManager>();
      manager->listRobotLevels = robottest::Levels({0, 100, 250, 450, 700, 950});
      // Two entries are swapped for ones with names of their own, so a test can tell a text taken
      // from the level's description from one built out of its number.
      manager->listRobotLevels[0] = Named(RobotLevel::PRINCIPIANTE, 0, "Principiante");
      manager->listRobotLevels[2] = Named(RobotLevel::INTERMEDIO, 250, "Intermedio");
    }
    // The manager has to start before a test writes robotInfo, since its start would set the robot
    // back to 0.
    StartManager();
  }
  void StartManager() {
    // Its start reads the (missing) storage: a robot at 0.
    world.Step();
  }
  void TearDown() override { RobotManager::ResetForTests(); }

  static std::shared_ptr<const Tavol_Robot::RobotLevel_SO> Named(RobotLevel level, float start,
                                                                 std::string name) {
    auto entry = std::make_shared<Tavol_Robot::RobotLevel_SO>();
    entry->level = level;
    // The range is always 100 points wide, so "Intermedio" covers 250-349 here and not 250-449.
    // Scores from 350 to 449 belong to no level in this fixture; tests should keep away from them.
    entry->scoreRangeForLevel = {start, start + 99};
    entry->levelDescription = {{Tavol_Language::Language::Esp, std::move(name)}};
    return entry;
  }

  // Wires the avatar by hand and does not step the world, so the caller can still look at it
  // before it starts. Passing false leaves txtLevel unset, which covers an avatar without a level
  // text.
  RobotAvatarController& Avatar(bool withLevelText = true) {
    engine::World::BuildScope scope(world);
    engine::GameObject& root = world.CreateObject("Robot");
    auto& avatar = root.AddComponent<RobotAvatarController>();
    avatar.imgRobot = &world.CreateObject("Imagen", &root).AddComponent<engine::Image>();
    avatar.txtScore = &world.CreateObject("Puntos", &root).AddComponent<engine::Text>();
    if (withLevelText) avatar.txtLevel = &world.CreateObject("Nivel", &root).AddComponent<engine::Text>();
    avatar.listAvatarSpritesForLevels = Pictures();
    return avatar;
  }

  engine::World world;
  RobotManager* manager = nullptr;
};

TEST_F(RobotViewsTest, TheAvatarShowsTheManagersRobotOnceStarted) {
  manager->robotInfo.score = 260;
  manager->robotInfo.level = RobotLevel::INTERMEDIO;
  RobotAvatarController& avatar = Avatar();
  EXPECT_FALSE(avatar.IsReady());
  world.Step();
  EXPECT_TRUE(avatar.IsReady());
  EXPECT_EQ(avatar.GetScore(), 260);
  EXPECT_EQ(avatar.txtScore->text(), "260");
  // The avatar shows the name of the enum value, unlike the badges, which show the level's
  // description ("Intermedio").
  EXPECT_EQ(avatar.txtLevel->text(), "INTERMEDIO");
  EXPECT_EQ(NameOf(avatar.GetAvatarSprite()), "ui/robot_3");

  // It follows the manager's changes while enabled.
  manager->robotInfo.score = 12;
  manager->robotInfo.level = RobotLevel::PRINCIPIANTE;
  // No step follows, so the avatar has to update within the event call itself.
  manager->eventOnRobotInfoChanged.Invoke();
  EXPECT_EQ(avatar.txtScore->text(), "12");
  EXPECT_EQ(avatar.txtLevel->text(), "PRINCIPIANTE");
  EXPECT_EQ(NameOf(avatar.GetAvatarSprite()), "ui/robot_1");

  // An inactive avatar must ignore the event: it keeps 12 although the manager now says 999.
  avatar.gameObject().SetActive(false);
  manager->robotInfo.score = 999;
  manager->eventOnRobotInfoChanged.Invoke();
  EXPECT_EQ(avatar.GetScore(), 12);
}

TEST_F(RobotViewsTest, SetScoreAnnouncesTheNewLevelBeforeThePictureChanges) {
  manager->robotInfo.score = 98;
  RobotAvatarController& avatar = Avatar(false);
  world.Step();
  struct Raise {
    RobotLevel level;
    bool up;
    std::string pictureAtRaise;
  };
  std::vector<Raise> raises;
  auto connection = avatar.eventOnRobotLevelChanged.Connect([&](RobotLevel level, bool up) {
    // The picture is read inside the handler because it has already changed by the time SetScore
    // returns.
    raises.push_back({level, up, NameOf(avatar.GetAvatarSprite())});
  });

  // From 98 to 99 the score stays within level 1 (0-99), so nothing is raised. The next point,
  // 100, is the first of level 2.
  avatar.SetScore(99);
  EXPECT_TRUE(raises.empty()) << "same level";
  avatar.SetScore(100);
  ASSERT_EQ(raises.size(), 1U);
  EXPECT_EQ(raises[0].level, RobotLevel::ELEMENTAL);
  EXPECT_TRUE(raises[0].up);
  EXPECT_EQ(raises[0].pictureAtRaise, "ui/robot_1") << "the event comes before the picture changes";
  EXPECT_EQ(NameOf(avatar.GetAvatarSprite()), "ui/robot_2");
  EXPECT_EQ(avatar.currentLevel, RobotLevel::ELEMENTAL);
  EXPECT_EQ(avatar.txtScore->text(), "100");

  // A negative score is held at 0, which drops the avatar from level 2 to level 1 and raises the
  // event with `up` false.
  avatar.SetScore(-4);
  ASSERT_EQ(raises.size(), 2U);
  EXPECT_EQ(raises[1].level, RobotLevel::PRINCIPIANTE);
  EXPECT_FALSE(raises[1].up);
  EXPECT_EQ(avatar.GetScore(), 0) << "never below 0";
  EXPECT_EQ(avatar.txtScore->text(), "0");

  // 1300 lies above the last range, which ends at 1200, and still counts as the top level. The
  // jump from level 1 to level 6 raises one event, not one per level passed.
  avatar.SetScore(1300);
  ASSERT_EQ(raises.size(), 3U);
  EXPECT_EQ(raises[2].level, RobotLevel::EXCELENTE);
  EXPECT_EQ(NameOf(avatar.GetAvatarSprite()), "ui/robot_6");
}

TEST_F(RobotViewsTest, TheScoreGrowsInWhenSet) {
  RobotAvatarController& avatar = Avatar();
  world.Step();
  avatar.SetScore(5);
  engine::GameObject& score = avatar.txtScore->gameObject();
  // The scale is 0 straight after SetScore, with no step in between, so the new number is not seen
  // at full size before it grows.
  EXPECT_EQ(score.rect().localScale.x, 0.0f);
  world.RunFor(0.6);
  EXPECT_NEAR(score.rect().localScale.x, 1.0f, 1e-4);
}

TEST_F(RobotViewsTest, ALevelBadgeIsLitOnlyForTheCurrentLevel) {
  // Only the level is set and the score stays 0. Badge 3 must light even though InitWithScore is
  // given 0, a score of level 1, so the manager's level decides.
  manager->robotInfo.level = RobotLevel::INTERMEDIO;
  std::vector<RobotLevelController*> badges;
  {
    engine::World::BuildScope scope(world);
    for (const RobotImageForLevelInfo& info : Pictures()) {
      engine::GameObject& object = world.CreateObject("Nivel");
      auto& badge = object.AddComponent<RobotLevelController>();
      badge.robotImageInfo = info;
      badge.imgRobot = &world.CreateObject("Imagen", &object).AddComponent<engine::Image>();
      badge.txtLevelName = &world.CreateObject("Nombre", &object).AddComponent<engine::Text>();
      badges.push_back(&badge);
    }
  }
  // The badges fill in their names when they start, so this step must come before the texts are
  // read.
  world.Step();
  EXPECT_EQ(badges[0]->txtLevelName->text(), "Principiante");
  EXPECT_EQ(badges[2]->txtLevelName->text(), "Intermedio");
  EXPECT_EQ(badges[4]->txtLevelName->text(), "Nivel 5");
  for (std::size_t i = 0; i < badges.size(); ++i) {
    badges[i]->InitWithScore(0);
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(NameOf(badges[i]->imgRobot->sprite), i == 2 ? "ui/robot_3" : "ui/robot_" + n + "_gris") << i;
  }
}

}  // namespace
