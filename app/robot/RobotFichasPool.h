#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/content/ContentEnums.h"
#include "app/robot/FichaInfoForRobot.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Task.h"

namespace Tavol_Content {
class Slot_SO;
}

namespace Tavol_Robot {

// Builds the pool a robot session draws from: every card of every slot of the school year that matches
// the robot's level, whatever the area. The robot session screen runs LoadAllFichasFromCurso as one of its
// tasks when it starts in robot mode.
class RobotFichasPool {
 public:
  using Callback = std::function<void(std::vector<FichaInfoForRobot>)>;

  // Seconds the step waits before it asks the catalogue.
  static constexpr double kDelayBeforeLoading = 1.0;

  // Waits, asks the robot manager for the school year, loads every slot definition labelled with the
  // year (PRIMERO..SEXTO) in one request, and hands the pool to the callback; the loaded definitions are
  // then released. A failed request hands over what was collected (possibly nothing). The catalogue must
  // outlive the task.
  static engine::Task LoadAllFichasFromCurso(engine::AssetCatalogue* catalogue, Callback callback);

  // One entry per card id of each slot, slot by slot in the given order, cards in slot order.
  static std::vector<FichaInfoForRobot> PoolFromSlots(
      Tavol_Content::Curso curso, const std::vector<std::shared_ptr<const Tavol_Content::Slot_SO>>& slots);
};

}  // namespace Tavol_Robot
