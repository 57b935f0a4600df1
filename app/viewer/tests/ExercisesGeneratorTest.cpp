/*
 * Checks the order in which the generator hands out card ids: unseen cards first, then failed
 * ones, then those solved cleanly. A drawn card leaves the queue until its result is reported, so
 * the tests alternate draws and completions to steer what comes next. Fixed random seeds make the
 * shuffles repeatable.
 */
#include "app/viewer/ExercisesGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/Log.h"

namespace Tavol_Visores {
namespace {

using Tavol_Storage::RecordExercise;

// Builds ids from zero up, so Ids(3) gives f0, f1 and f2.
std::vector<std::string> Ids(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("f" + std::to_string(i));
  return ids;
}

std::vector<std::string> Draw(ExercisesGenerator& generator, int count) {
  std::vector<std::string> drawn;
  for (int i = 0; i < count; ++i) drawn.push_back(generator.GetNextExerciseId());
  return drawn;
}

TEST(ExercisesGeneratorTest, FreshPlayerSeesEveryCardOnceBeforeAnyRepeatInShuffledOrder) {
  engine::Random random(7);
  ExercisesGenerator generator(random);
  const std::vector<std::string> ids = Ids(12);
  generator.InitWithResults(ids, {});
  std::vector<std::string> first = Draw(generator, 12);
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 12u);
  // A shuffle could by chance keep the original order; the fixed seed stops this check from
  // failing now and then.
  EXPECT_NE(first, ids) << "the unseen cards are shuffled";
  // Answered cards go back: clean ones behind those with mistakes, in the order answered.
  generator.ExerciseCompletedWithSuccess(first[0]);
  generator.ExerciseCompletedWithFails(first[1]);
  generator.ExerciseCompletedWithSuccess(first[2]);
  generator.ExerciseCompletedWithFails(first[3]);
  // All twelve cards were drawn, so the four returned ones are the whole queue. Cards 1 and 3 had
  // mistakes and overtake card 0, although it was answered first.
  EXPECT_EQ(Draw(generator, 4), (std::vector<std::string>{first[1], first[3], first[0], first[2]}));
}

TEST(ExercisesGeneratorTest, StoredResultsOrderUnseenThenFailedThenClean) {
  engine::Random random(3);
  ExercisesGenerator generator(random);
  const std::vector<std::string> ids = Ids(6);
  generator.InitWithResults(ids, {RecordExercise(1, "s", "f0", true), RecordExercise(1, "s", "f1", false),
                                  RecordExercise(1, "s", "f2", true), RecordExercise(1, "s", "f3", false)});
  const std::vector<std::string> drawn = Draw(generator, 6);
  // Compared as sets, because the order inside a group is not part of what is tested.
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.begin() + 2), (std::set<std::string>{"f4", "f5"}));
  EXPECT_EQ(std::set<std::string>(drawn.begin() + 2, drawn.begin() + 4), (std::set<std::string>{"f1", "f3"}));
  EXPECT_EQ(std::set<std::string>(drawn.begin() + 4, drawn.end()), (std::set<std::string>{"f0", "f2"}));
}

TEST(ExercisesGeneratorTest, EmptyDrawLogsAndReturnsEmptyId) {
  engine::LogCapture log;
  engine::Random random(1);
  ExercisesGenerator generator(random);
  generator.InitWithResults({}, {});
  EXPECT_EQ(generator.GetNextExerciseId(), "");
  EXPECT_EQ(log.CountExact("[ExercisesController] ERROR: No se ha encontrado una ficha que mostrar."), 1);
}

// Twenty draws from three cards work because each card is returned before the next draw.
TEST(ExercisesGeneratorTest, ADrawNeverRunsDryWhileAnsweredCardsComeBack) {
  engine::Random random(11);
  ExercisesGenerator generator(random);
  generator.InitWithResults(Ids(3), {});
  for (int i = 0; i < 20; ++i) {
    const std::string id = generator.GetNextExerciseId();
    ASSERT_FALSE(id.empty());
    generator.ExerciseCompletedWithSuccess(id);
  }
}

}  // namespace
}  // namespace Tavol_Visores
