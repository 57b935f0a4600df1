/*
 * Checks the AppManager singleton and the DataBetweenScenes carrier against real worlds. The
 * AppManager cases share a static instance, so the fixture resets it around each of them; what
 * they verify is how state outlives scene changes, a restart on the same folder and an attempted
 * second instance. The carrier test needs no fixture, as it looks its object up through the world
 * it is given.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/core/AppManager.h"
#include "app/core/DataBetweenScenes.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace {

using Tavol_Content::Area;
using Tavol_Content::Curso;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::AppManager;
using Tavol_Utils::AppMode;

// Built from numbers because the tests depend on the numeric values: the area, for one, is read
// back from the settings as an integer.
const Curso kPrimero = static_cast<Curso>(1);
const Curso kTercero = static_cast<Curso>(3);
const Area kOrtografia = static_cast<Area>(0);
const Area kGramatica = static_cast<Area>(1);

class AppManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    // Reset before as well as after, so an instance left by a test outside this fixture cannot
    // make the first AddComponent count as a duplicate.
    AppManager::ResetForTests();
  }
  void TearDown() override { AppManager::ResetForTests(); }
};

TEST_F(AppManagerTest, StartsWithTheRunDefaultsAndSurvivesSceneChanges) {
  engine::World world;
  world.RegisterScene("Other", [](engine::World& w) { w.CreateObject("OtherScreen"); });
  auto& manager = world.CreateObject("AppManager").AddComponent<AppManager>();
  EXPECT_TRUE(AppManager::IsInitialized());
  EXPECT_EQ(manager.Curso(), kPrimero);
  EXPECT_EQ(manager.Mode, AppMode::Standard);
  EXPECT_EQ(manager.ConnectionType, AppConnectionType::NO_CONNECTION);
  world.LoadScene("Other");
  // The scene change is given one step to take place; the same address afterwards shows that the
  // manager was kept and not rebuilt.
  world.Step();
  EXPECT_EQ(AppManager::Instance(), &manager);
}

TEST_F(AppManagerTest, SettingCursoAlwaysRaisesTheEvent) {
  engine::World world;
  auto& manager = world.CreateObject("AppManager").AddComponent<AppManager>();
  std::vector<Curso> raised;
  auto connection = manager.eventCursoChanged.Connect([&](Curso c) { raised.push_back(c); });
  manager.SetCurso(kTercero);
  // Repeats the current value on purpose: the setter must raise the event even when nothing
  // changes, hence three entries for three calls.
  manager.SetCurso(kTercero);
  manager.SetCurso(kPrimero);
  EXPECT_EQ(raised, (std::vector<Curso>{kTercero, kTercero, kPrimero}));
  EXPECT_EQ(manager.Curso(), kPrimero);
}

TEST_F(AppManagerTest, AreaLivesInTheStoredSettings) {
  // Declared outside the block so that the folder outlives the first world and the second one can
  // open the same settings.
  testsupport::TempDir folder;
  {
    engine::World world(engine::WorldOptions{folder.path()});
    auto& manager = world.CreateObject("AppManager").AddComponent<AppManager>();
    // A fresh installation has no "area" yet.
    EXPECT_FALSE(world.settings().HasKey("area"));
    EXPECT_EQ(manager.GetArea(), kOrtografia);
    manager.SetArea(kGramatica);
    // The fallback of -1 differs from every stored area used here, so reading 1 proves that
    // SetArea wrote the key.
    EXPECT_EQ(world.settings().GetInt("area", -1), 1);
  }
  // The first world is gone by now; clearing the static instance lets the restarted world's
  // manager register as the first one.
  AppManager::ResetForTests();
  engine::World restarted(engine::WorldOptions{folder.path()});
  auto& manager = restarted.CreateObject("AppManager").AddComponent<AppManager>();
  EXPECT_EQ(manager.GetArea(), kGramatica);
}

TEST_F(AppManagerTest, SecondInstanceIsRefusedAndDestroyed) {
  engine::World world;
  auto& first = world.CreateObject("AppManager").AddComponent<AppManager>();
  // Both values differ from the run defaults, so a duplicate that reset or replaced the live state
  // would be noticed below.
  first.SetCurso(kTercero);
  first.Mode = AppMode::Robot;
  engine::LogCapture log;
  engine::GameObject& duplicate = world.CreateObject("AppManager2");
  duplicate.AddComponent<AppManager>();
  EXPECT_EQ(log.CountExact("[Singleton] Se ha intentado crear una segunda instancia de un singleton."), 1);
  EXPECT_EQ(AppManager::Instance(), &first);
  // Destruction is deferred: the refused object is only marked here and leaves the world in the
  // next step.
  EXPECT_TRUE(duplicate.destroyPending());
  world.Step();
  EXPECT_EQ(world.Find("AppManager2"), nullptr);
  // The live instance keeps its state.
  EXPECT_EQ(first.Curso(), kTercero);
  EXPECT_EQ(first.Mode, AppMode::Robot);
  EXPECT_EQ(AppManager::Instance(), &first);
}

TEST(DataBetweenScenesTest, OneSurvivingCarrierFoundOrCreatedAndDestroyed) {
  engine::World world;
  world.RegisterScene("Costume", [](engine::World& w) { w.CreateObject("CostumeScreen"); });
  EXPECT_EQ(Tavol_Utils::DataBetweenScenes::Find(world), nullptr);
  auto& carrier = Tavol_Utils::DataBetweenScenes::FindOrCreate(world);
  EXPECT_EQ(&Tavol_Utils::DataBetweenScenes::FindOrCreate(world), &carrier);
  EXPECT_EQ(carrier.gameObject().name(), "DataBetweenScenes");
  world.LoadScene("Costume");
  world.Step();
  EXPECT_EQ(Tavol_Utils::DataBetweenScenes::Find(world), &carrier);
  Tavol_Utils::DataBetweenScenes::DestroyIfExists(world);
  // The carrier can no longer be found as soon as it is told to go, before the step after which
  // its object is gone by name too.
  EXPECT_EQ(Tavol_Utils::DataBetweenScenes::Find(world), nullptr);
  world.Step();
  EXPECT_EQ(world.Find("DataBetweenScenes"), nullptr);
  Tavol_Utils::DataBetweenScenes::DestroyIfExists(world);  // nothing left: no effect
}

}  // namespace
