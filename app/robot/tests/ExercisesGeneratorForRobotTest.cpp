/*
 * Checks how a robot training session draws its cards from a pool, and how the slot to reinforce
 * is chosen from the cards that were failed. Most tests build a world whose robot manager sets the
 * number of cards, fill the generator on the session screen, and empty it with Drain or record
 * failures in it before comparing the outcome. The manager keeps static state, so that is reset
 * before and after each test. The seeds are fixed, which lets the random draws repeat from one run
 * to the next.
 */
#include "app/robot/ExercisesGeneratorForRobot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/robot/RobotManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace {

using Tavol_Robot::ExercisesGeneratorForRobot;
using Tavol_Robot::FichaInfoForRobot;
using Tavol_Robot::RobotManager;

constexpr auto kCurso = static_cast<Tavol_Content::Curso>(2);

// The id names both the slot and the card, so Ficha("1") is card ficha_1 in slot_1. Tests that do
// not look at the reinforcement slot leave it at the default.
FichaInfoForRobot Ficha(const std::string& id, const std::string& refuerzo = "slot_r") {
  return FichaInfoForRobot(kCurso, "slot_" + id, refuerzo, "ficha_" + id);
}

std::vector<FichaInfoForRobot> Pool(int size) {
  std::vector<FichaInfoForRobot> pool;
  for (int i = 0; i < size; ++i) pool.push_back(Ficha(std::to_string(i)));
  return pool;
}

class ExercisesGeneratorForRobotTest : public ::testing::Test {
 protected:
  void SetUp() override { RobotManager::ResetForTests(); }
  // The world goes first, so that the manager living in it is destroyed before the static state is
  // cleared.
  void TearDown() override {
    world.reset();
    RobotManager::ResetForTests();
  }

  // A robot manager whose session takes `count` cards, and a generator on the session screen.
  ExercisesGeneratorForRobot& Generator(int count, std::uint32_t seed = 7) {
    // Assigning the new world destroys the one before it, manager included, before the next
    // manager is created. That lets a test call this in a loop, but a generator reference from an
    // earlier call is dead after the next one.
    world = std::make_unique<engine::World>(engine::WorldOptions{{}, seed});
    engine::World::BuildScope scope(*world);
    auto& manager = world->CreateObject("RobotManager").AddComponent<RobotManager>();
    manager.numExercisesForSession = count;
    return world->CreateObject("VisorFichas").AddComponent<ExercisesGeneratorForRobot>();
  }

  // Takes cards until the generator answers with none, so a second call without a new fill gives
  // an empty list.
  std::vector<FichaInfoForRobot> Drain(ExercisesGeneratorForRobot& generator) {
    std::vector<FichaInfoForRobot> drawn;
    while (auto next = generator.GetNextFicha()) drawn.push_back(*next);
    return drawn;
  }

  engine::LogCapture logs;
  std::unique_ptr<engine::World> world;
};

TEST_F(ExercisesGeneratorForRobotTest, APoolOfExactlyKCardsIsUsedWholeInRandomOrder) {
  const std::vector<FichaInfoForRobot> pool = Pool(20);
  // A single seed could give the pool's own order by chance, so it is enough that one of the five
  // orders differs.
  bool someOrderDiffers = false;
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    auto& generator = Generator(20, seed);
    generator.InitWithExercises(pool, 3);  // the count argument is not what decides
    EXPECT_EQ(generator.GetNumFichasForSession(), 20);
    std::vector<FichaInfoForRobot> drawn = Drain(generator);
    someOrderDiffers = someOrderDiffers || drawn != pool;
    // Sorting both lists drops the order and leaves the content: equal lists mean that no card is
    // missing and none came twice. The sort is by text, ficha_10 before ficha_2, which does not
    // matter as both sides use it.
    std::vector<std::string> ids;
    for (const auto& ficha : drawn) ids.push_back(ficha.idFicha);
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected;
    for (const auto& ficha : pool) expected.push_back(ficha.idFicha);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(generator.AreAllExercisesCompleted());
    EXPECT_FALSE(generator.GetNextFicha().has_value());
  }
  EXPECT_TRUE(someOrderDiffers);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Eligiendo fichas aleatorias de: 20 fichas."));
}

TEST_F(ExercisesGeneratorForRobotTest, TheCardsAreAUniformChoiceOfDistinctPoolEntries) {
  // Two pool entries carry the same card id (a card listed in two slots): they count as two entries.
  std::vector<FichaInfoForRobot> pool = Pool(5);
  pool.push_back(FichaInfoForRobot(kCurso, "slot_otro", "", "ficha_0"));
  std::map<std::string, int> timesDrawn;
  constexpr int kRuns = 3000;
  // Each run has its own seed, 1 to 3000, so the draws vary between runs while the totals can be
  // reproduced.
  for (int run = 0; run < kRuns; ++run) {
    auto& generator = Generator(3, static_cast<std::uint32_t>(run + 1));
    generator.SetRandomExercisesForRobot(pool);
    std::set<std::string> distinct;
    for (const auto& ficha : Drain(generator)) {
      // Slot and card together make the key because ficha_0 sits in two slots. By card id alone
      // the two entries would merge into one with about 3000 draws.
      distinct.insert(ficha.idSlot + "/" + ficha.idFicha);
      ++timesDrawn[ficha.idSlot + "/" + ficha.idFicha];
    }
    ASSERT_EQ(distinct.size(), 3U) << "no entry twice in one session";
  }
  // The map holds just the entries that were drawn, so the loop below would not notice one that
  // never came up.
  ASSERT_EQ(timesDrawn.size(), pool.size());
  // The margin of 150 is more than five standard deviations, while an entry drawn with probability
  // 0.6 would come to about 1800 and fail.
  for (const auto& [entry, times] : timesDrawn) {
    // Each entry is drawn with probability 3/6: 1500 of 3000 expected, about 27 standard deviation.
    EXPECT_NEAR(times, 1500, 150) << entry;
  }
}

// With 19 cards for a session of 20 the draw is given up as a whole: the session is not shortened
// to 19 but holds 0 cards, and therefore counts as completed at once.
TEST_F(ExercisesGeneratorForRobotTest, APoolSmallerThanKLeavesTheSessionEmpty) {
  auto& generator = Generator(20);
  generator.InitWithExercises(Pool(19), 20);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "Eligiendo fichas aleatorias de: 19 fichas."));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[ExercisesGeneratorForRobot: ERROR: No tenemos bastantes fichas para el robot"));
  EXPECT_EQ(generator.GetNumFichasForSession(), 0);
  EXPECT_TRUE(generator.AreAllExercisesCompleted());
  EXPECT_FALSE(generator.GetNextFicha().has_value());
}

TEST_F(ExercisesGeneratorForRobotTest, WithoutARobotManagerASessionTakesOneCard) {
  // This world has no robot manager to ask for the count, so the session falls back to one card
  // out of the four.
  world = std::make_unique<engine::World>();
  auto& generator = world->CreateObject("VisorFichas").AddComponent<ExercisesGeneratorForRobot>();
  generator.SetRandomExercisesForRobot(Pool(4));
  EXPECT_EQ(generator.GetNumFichasForSession(), 1);
}

struct RefuerzoCase {
  const char* name;
  std::vector<std::string> failedRefuerzos;  // one failed card per entry, in the order of failure
  std::string expected;
};

class ReinforcementSlotTest : public ExercisesGeneratorForRobotTest,
                              public ::testing::WithParamInterface<RefuerzoCase> {};

// In TieGoesToTheFirstFailed both A and B end with two and B gets there sooner, yet A wins because
// it failed first. In LaterTieDoesNotReplace B, A and C have two each, and B stays as the first
// one seen.
INSTANTIATE_TEST_SUITE_P(Cases, ReinforcementSlotTest,
                         ::testing::Values(RefuerzoCase{"NothingFailed", {}, ""},
                                           RefuerzoCase{"TieGoesToTheFirstFailed", {"A", "B", "B", "A"}, "A"},
                                           RefuerzoCase{"MostFrequentWins", {"A", "B", "B"}, "B"},
                                           RefuerzoCase{
                                               "LaterTieDoesNotReplace", {"B", "A", "A", "B", "C", "C"}, "B"},
                                           RefuerzoCase{"EmptyKeyCanWin", {"", "A", ""}, ""},
                                           RefuerzoCase{"EmptyKeyLoses", {"", "A", "A"}, "A"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_P(ReinforcementSlotTest, MostFailedReinforcementSlotFirstFailedOnTies) {
  auto& generator = Generator(1);
  int card = 0;
  // card++ gives every failure a card id of its own, because a card that fails again adds nothing
  // to its slot's count.
  for (const std::string& refuerzo : GetParam().failedRefuerzos) {
    generator.FichaFailed(Ficha(std::to_string(card++), refuerzo));
  }
  EXPECT_EQ(generator.GetIdSlotRefuerzo(), GetParam().expected);
}

TEST_F(ExercisesGeneratorForRobotTest, ACardFailedSeveralTimesIsListedOnce) {
  auto& generator = Generator(1);
  generator.FichaFailed(Ficha("1", "A"));
  generator.FichaFailed(Ficha("2", "B"));
  // Counted by failures, B would win with three against two. Counted by cards, A has two (ficha_1
  // and ficha_3) and B has one.
  generator.FichaFailed(Ficha("2", "B"));
  generator.FichaFailed(Ficha("2", "B"));
  generator.FichaFailed(Ficha("3", "A"));
  ASSERT_EQ(generator.GetInfoFichasFailed().size(), 3U);
  // The list keeps the order of first failure, so the repeated card stays in second place.
  EXPECT_EQ(generator.GetInfoFichasFailed()[1].idFicha, "ficha_2");
  EXPECT_EQ(generator.GetIdSlotRefuerzo(), "A") << "B counts once";
}

}  // namespace
