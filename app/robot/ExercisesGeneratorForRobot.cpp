/*
 * Runs the card queue of a robot session. SelectExercises fills the queue, GetNextFicha drains it
 * from the front, and FichaFailed collects failures in a separate list that GetIdSlotRefuerzo
 * counts at the end. Selection has to come first, because an unfilled queue already reads as
 * completed. Selecting again adds to the queue rather than replacing it.
 */
#include "app/robot/ExercisesGeneratorForRobot.h"

#include <algorithm>
#include <cstddef>

#include "app/core/Utils.h"
#include "app/robot/RobotManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Robot {

// The manager is asked on each call, so a changed setting applies from the next selection.
int ExercisesGeneratorForRobot::NumExercisesForSession() {
  const RobotManager* manager = RobotManager::Instance();
  return manager != nullptr ? manager->numExercisesForSession : RobotManager::kDefaultNumExercisesForSession;
}

void ExercisesGeneratorForRobot::InitWithExercises(
    const std::vector<FichaInfoForRobot>& listExercisesForLevel, int /*numExercisesToSelect*/) {
  SetRandomExercisesForRobot(listExercisesForLevel);
}

void ExercisesGeneratorForRobot::SetRandomExercisesForRobot(
    const std::vector<FichaInfoForRobot>& listFichas) {
  SelectExercises(listFichas, NumExercisesForSession());
}

bool ExercisesGeneratorForRobot::RemoveFicha(const std::string& idFicha) {
  // Only the first card with this id is removed; a second one with the same id stays queued.
  const auto found = std::find_if(listFichasInfoForRobot.begin(), listFichasInfoForRobot.end(),
                                  [&idFicha](const FichaInfoForRobot& f) { return f.idFicha == idFicha; });
  if (found == listFichasInfoForRobot.end()) return false;
  listFichasInfoForRobot.erase(found);
  return true;
}

void ExercisesGeneratorForRobot::SelectExercises(const std::vector<FichaInfoForRobot>& listFichas,
                                                 int wanted) {
  const std::size_t poolSize = listFichas.size();
  engine::Log::Info("Eligiendo fichas aleatorias de: " + std::to_string(poolSize) + " fichas.");
  // Zero and negative counts become 0 before the conversion, since -1 as a size_t would be a huge
  // number and fail the pool check below.
  const std::size_t count = wanted > 0 ? static_cast<std::size_t>(wanted) : 0;
  // A pool of exactly the wanted size is enough. With 4 cards and 5 wanted nothing is queued, not
  // a partial set of 4.
  if (poolSize < count) {
    engine::Log::Error("[ExercisesGeneratorForRobot: ERROR: No tenemos bastantes fichas para el robot");
    return;
  }
  // Positions are shuffled instead of cards, which leaves the caller's pool untouched and copies
  // only the chosen cards. With 4 cards, 2 wanted and a shuffle of 2, 0, 3, 1, cards 2 and 0 are
  // queued. No position is drawn twice, though equal cards at two positions can both appear.
  std::vector<std::size_t> indexes(poolSize);
  for (std::size_t i = 0; i < poolSize; ++i) {
    indexes[i] = i;
  }
  Tavol_Utils::Utils::ShuffleList(indexes, world().random());
  for (std::size_t i = 0; i < count; ++i) {
    listFichasInfoForRobot.push_back(listFichas[indexes[i]]);
  }
}

std::optional<FichaInfoForRobot> ExercisesGeneratorForRobot::GetNextFicha() {
  if (listFichasInfoForRobot.empty()) {
    return std::nullopt;
  }
  // The card is moved out before pop_front, which destroys the element at the front.
  FichaInfoForRobot next = std::move(listFichasInfoForRobot.front());
  listFichasInfoForRobot.pop_front();
  return next;
}

void ExercisesGeneratorForRobot::FichaFailed(const FichaInfoForRobot& ficha) {
  // Equality covers all four fields, so the same card id under another slot or school year counts
  // as a different failure.
  if (std::find(listFichasInfoForRobotFailed.begin(), listFichasInfoForRobotFailed.end(), ficha) !=
      listFichasInfoForRobotFailed.end()) {
    return;
  }
  listFichasInfoForRobotFailed.push_back(ficha);
}

std::string ExercisesGeneratorForRobot::GetIdSlotRefuerzo() const {
  // Groups in the order their key first occurs among the failed cards.
  std::vector<std::pair<std::string, int>> groups;
  for (const FichaInfoForRobot& ficha : listFichasInfoForRobotFailed) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& entry) { return entry.first == ficha.idSlotRefuerzo; });
    if (group == groups.end()) {
      groups.emplace_back(ficha.idSlotRefuerzo, 1);
    } else {
      ++group->second;
    }
  }
  std::string best;
  int bestCount = 0;
  for (const auto& [key, number] : groups) {
    // The strict comparison lets the earlier group keep a tie: failures pointing to A, B, B, A
    // count 2 each and A is returned. Cards with an empty reinforcement slot form a group like any
    // other.
    if (number > bestCount) {
      best = key;
      bestCount = number;
    }
  }
  return best;
}

}  // namespace Tavol_Robot
