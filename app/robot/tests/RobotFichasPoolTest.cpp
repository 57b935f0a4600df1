/*
 * Checks which cards are gathered for the robot's training: those of the slots that belong to the
 * school year of the robot's current level. The fixture writes a small catalogue of four slots to
 * a temporary folder, sets up a robot manager with its levels and opens the catalogue on the same
 * world. Build then runs the loading task on a screen object and steps the world until the task
 * hands over its pool, which Describe turns into lines to compare. An answer is expected in the
 * failing cases too, as an empty pool.
 */
#include "app/robot/RobotFichasPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/content/ContentDefinitions.h"
#include "app/robot/RobotManager.h"
#include "app/robot/tests/RobotTestSupport.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Tavol_Robot::FichaInfoForRobot;
using Tavol_Robot::RobotFichasPool;
using Tavol_Robot::RobotLevel;
using Tavol_Robot::RobotManager;

// Puts the text of one slot definition together by hand. The values go in as they are, so ids must
// not contain quotes or backslashes.
std::string SlotJson(const std::string& id, int curso, const std::string& categoria,
                     const std::string& refuerzo, const std::vector<std::string>& fichas) {
  std::string list;
  // The first card gets no comma before it: {"f_a", "f_b"} becomes "f_a", "f_b" between the
  // brackets, and no cards leave the brackets empty.
  for (const std::string& ficha : fichas) list += (list.empty() ? "\"" : ", \"") + ficha + "\"";
  return R"({"id": ")" + id + R"(", "numero": 1, "curso": )" + std::to_string(curso) +
         R"(, "nombre": "Slot", )" + R"("categoria": ")" + categoria + R"(", "idSlotRefuerzo": ")" +
         refuerzo + R"(", "NumFichasAResolver": 1, )" + R"("idFichasEnEsteSlot": [)" + list + "]}";
}

// Slots of two school years in a catalogue folder, and a robot manager whose level picks the year.
class RobotFichasPoolTest : public ::testing::Test {
 protected:
  RobotFichasPoolTest() : source(dir / "catalogue") {
    // The order of these calls matters, because the pool is expected in catalogue order. The year
    // 2 slot stands between year 1 slots to show that it is skipped, f_a is listed in two slots,
    // and one slot of year 1 is PREMIUM.
    source.AddDefinition(
        "slot_pri_ort_01", "Slot_SO", {"FREEMIUM", "PRIMERO"},
        SlotJson("slot_pri_ort_01", 1, "ORTOGRAFIA", "slot_pri_ort_02", {"f_a", "f_b", "f_c"}));
    source.AddDefinition("slot_seg_gra_01", "Slot_SO", {"FREEMIUM", "SEGUNDO"},
                         SlotJson("slot_seg_gra_01", 2, "GRAMATICA", "", {"f_x"}));
    source.AddDefinition("slot_pri_gra_01", "Slot_SO", {"PREMIUM", "PRIMERO"},
                         SlotJson("slot_pri_gra_01", 1, "GRAMATICA", "", {"f_d", "f_a"}));
    source.AddDefinition("slot_pri_ort_02", "Slot_SO", {"FREEMIUM", "PRIMERO"},
                         SlotJson("slot_pri_ort_02", 1, "ORTOGRAFIA", "slot_pri_ort_02", {"f_e"}));
    source.Write();
  }
  void SetUp() override {
    RobotManager::ResetForTests();
    {
      engine::World::BuildScope scope(world);
      robot = &world.CreateObject("RobotManager").AddComponent<RobotManager>();
      // The levels are filled in before the first Step, so the manager already has them when it
      // starts.
      robot->listRobotLevels = robottest::ContentLevels();
    }
    world.Step();
    engine::AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
    // The catalogue must know the content types before a slot can be loaded from it, so this comes
    // before any Build.
    Tavol_Content::RegisterContentDefinitions(*catalogue);
  }
  void TearDown() override { RobotManager::ResetForTests(); }

  // Runs the step on a screen object and waits (virtual time) for its answer.
  std::optional<std::vector<FichaInfoForRobot>> Build(engine::AssetCatalogue* from) {
    // Empty until the task answers, which keeps "no answer yet" apart from "answered with an empty
    // pool".
    std::optional<std::vector<FichaInfoForRobot>> pool;
    engine::GameObject& screen = world.CreateObject("VisorFichas");
    // A plain behaviour is enough here: it only has to carry the task.
    auto& host = screen.AddComponent<engine::Behaviour>();
    host.StartTask(RobotFichasPool::LoadAllFichasFromCurso(
        from, [&](std::vector<FichaInfoForRobot> result) { pool = std::move(result); }));
    // Both times come from the world's clock, so the wait can be measured without real time
    // passing.
    startedAt = world.clock().time();
    testsupport::StepUntil(world, [&] { return pool.has_value(); });
    answeredAt = world.clock().time();
    return pool;
  }

  // One line per card: year, slot, reinforcement slot, card. A slot without reinforcement leaves
  // two spaces in a row, as in "1 slot_pri_gra_01  f_d".
  static std::vector<std::string> Describe(const std::vector<FichaInfoForRobot>& pool) {
    std::vector<std::string> lines;
    for (const auto& ficha : pool) {
      lines.push_back(std::to_string(static_cast<int>(ficha.curso)) + " " + ficha.idSlot + " " +
                      ficha.idSlotRefuerzo + " " + ficha.idFicha);
    }
    return lines;
  }

  engine::LogCapture logs;
  // The folder is declared before the catalogue source because the constructor builds the source's
  // path from it. The catalogue comes after the world it works on, so it is destroyed first.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  engine::World world;
  RobotManager* robot = nullptr;
  std::unique_ptr<engine::AssetCatalogue> catalogue;
  double startedAt = 0;
  double answeredAt = 0;
};

TEST_F(RobotFichasPoolTest, ThePoolHoldsEveryCardOfEverySlotOfTheRobotsYear) {
  // The level is left as the manager set it at its start, which leads to year 1: three, two and
  // one cards from three slots, six lines in all.
  const auto pool = Build(catalogue.get());
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(Describe(*pool),
            (std::vector<std::string>{"1 slot_pri_ort_01 slot_pri_ort_02 f_a",
                                      "1 slot_pri_ort_01 slot_pri_ort_02 f_b",
                                      "1 slot_pri_ort_01 slot_pri_ort_02 f_c", "1 slot_pri_gra_01  f_d",
                                      "1 slot_pri_gra_01  f_a", "1 slot_pri_ort_02 slot_pri_ort_02 f_e"}))
      << "both areas, catalogue order, a card in two slots twice";
  // The epsilon allows for rounding in the summed frame times.
  EXPECT_GE(answeredAt - startedAt, RobotFichasPool::kDelayBeforeLoading - engine::kTimeEpsilon);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Buscando fichas de robot para el curso: Primero"));
}

TEST_F(RobotFichasPoolTest, TheRobotsLevelChoosesTheYear) {
  // The level is set directly, without a score. It takes effect because the year is looked up when
  // the pool is loaded.
  robot->robotInfo.level = RobotLevel::ELEMENTAL;
  const auto pool = Build(catalogue.get());
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(Describe(*pool), (std::vector<std::string>{"2 slot_seg_gra_01  f_x"}));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Buscando fichas de robot para el curso: Segundo"));
}

TEST_F(RobotFichasPoolTest, AYearWithoutSlotsGivesAnEmptyPool) {
  // This level stands for year 6, for which the catalogue has no slot. The task logs the error and
  // still answers, so a screen waiting for the pool is not left hanging.
  robot->robotInfo.level = RobotLevel::EXCELENTE;
  const auto pool = Build(catalogue.get());
  ASSERT_TRUE(pool.has_value());
  EXPECT_TRUE(pool->empty());
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error, "[RobotFichasPool] ERROR: No se han podido cargar los slots"));
}

TEST_F(RobotFichasPoolTest, WithoutACatalogueThePoolIsEmpty) {
  const auto pool = Build(nullptr);
  ASSERT_TRUE(pool.has_value());
  EXPECT_TRUE(pool->empty());
}

}  // namespace
