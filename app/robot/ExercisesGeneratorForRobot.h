#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/robot/FichaInfoForRobot.h"
#include "engine/core/Component.h"

namespace Tavol_Robot {

// Picks a robot session's cards from the pool of one school year, hands them out one by one, remembers
// the cards the child failed and names the slot to reinforce at the end. It sits on the robot session's
// screen and lives as long as it.
class ExercisesGeneratorForRobot : public engine::Component {
 public:
  // Picks the session's cards from the pool. The number of cards is the robot manager's
  // numExercisesForSession; the second argument is not consulted.
  void InitWithExercises(const std::vector<FichaInfoForRobot>& listExercisesForLevel,
                         int numExercisesToSelect);
  // A uniform random choice of K distinct pool entries in random order, K the session's card count;
  // nothing (with an error line) when the pool holds fewer than K cards.
  void SetRandomExercisesForRobot(const std::vector<FichaInfoForRobot>& listFichas);
  // A uniform random choice of `count` distinct pool entries in random order (none, with an error line,
  // when the pool holds fewer).
  void SelectExercises(const std::vector<FichaInfoForRobot>& listFichas, int count);
  // Takes a card out of the session's queue (one that cannot be shown); true when it was there.
  bool RemoveFicha(const std::string& idFicha);

  const std::deque<FichaInfoForRobot>& GetListFichasForSession() const { return listFichasInfoForRobot; }
  int GetNumFichasForSession() const { return static_cast<int>(listFichasInfoForRobot.size()); }
  // Takes the first card off the queue; none when it is empty.
  std::optional<FichaInfoForRobot> GetNextFicha();
  bool AreAllExercisesCompleted() const { return listFichasInfoForRobot.empty(); }

  // Remembers a failed card; a card already remembered is not added again.
  void FichaFailed(const FichaInfoForRobot& ficha);
  const std::vector<FichaInfoForRobot>& GetInfoFichasFailed() const { return listFichasInfoForRobotFailed; }
  // The reinforcement slot most of the failed cards point to; a tie goes to the slot whose card was
  // failed first. Empty when nothing was failed (and when the winning cards have no reinforcement slot).
  std::string GetIdSlotRefuerzo() const;

  // The number of cards a session draws: the robot manager's setting, 1 without a manager.
  static int NumExercisesForSession();

  std::string KindName() const override { return "ExercisesGeneratorForRobot"; }

 private:
  std::deque<FichaInfoForRobot> listFichasInfoForRobot;
  std::vector<FichaInfoForRobot> listFichasInfoForRobotFailed;
};

}  // namespace Tavol_Robot
