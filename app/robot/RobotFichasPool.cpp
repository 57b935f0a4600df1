/*
 * Turns the slots of one school year into a flat list of cards, as a task that waits, loads,
 * converts, releases and then reports. The callback is reached after a missing catalogue or a
 * failed load too, with whatever pool there is, so whoever waits for it can carry on.
 */
#include "app/robot/RobotFichasPool.h"

#include <string>

#include "app/content/ContentDefinitions.h"
#include "app/content/Slot_SO.h"
#include "app/robot/RobotManager.h"
#include "engine/core/Log.h"

namespace Tavol_Robot {

std::vector<FichaInfoForRobot> RobotFichasPool::PoolFromSlots(
    Tavol_Content::Curso curso, const std::vector<std::shared_ptr<const Tavol_Content::Slot_SO>>& slots) {
  std::vector<FichaInfoForRobot> pool;
  for (const auto& slot : slots) {
    // Null slots are passed over, and a slot without cards adds nothing.
    if (!slot) continue;
    for (const std::string& idFicha : slot->idFichasEnEsteSlot) {
      pool.emplace_back(curso, slot->id, slot->idSlotRefuerzo, idFicha);
    }
  }
  return pool;
}

engine::Task RobotFichasPool::LoadAllFichasFromCurso(engine::AssetCatalogue* catalogue, Callback callback) {
  co_await engine::WaitForSeconds(kDelayBeforeLoading);
  // Read after the wait, so the level counts as it stands then. The school year is copied here and
  // the manager pointer is not used after the next wait; without a manager the first year is used.
  const RobotManager* manager = RobotManager::Instance();
  const Tavol_Content::Curso curso =
      manager != nullptr ? manager->GetCursoForCurrentLevel() : Tavol_Content::Curso::Primero;
  const std::string label(Tavol_Content::CursoLabel(curso));
  engine::Log::Info("Buscando fichas de robot para el curso: " + std::string(Tavol_Content::EnumName(curso)));
  std::vector<FichaInfoForRobot> pool;
  if (catalogue == nullptr) {
    engine::Log::Error("[RobotFichasPool] ERROR: No hay catálogo para buscar las fichas del robot.");
  } else {
    engine::AsyncOperationHandle load = catalogue->LoadAssetsWithLabelAsync(label);
    co_await engine::WaitFor(load);
    // A failure is only logged: the steps below still run, so the handle is released and the
    // callback called.
    if (!load.Succeeded()) {
      engine::Log::Error("[RobotFichasPool] ERROR: No se han podido cargar los slots del curso: " + label +
                         " " + load.Error());
    }
    // Each pool entry owns copies of its ids, which is why the definitions can be released before
    // the pool is handed over.
    pool = PoolFromSlots(curso, Tavol_Content::DefinitionsOf<Tavol_Content::Slot_SO>(load));
    engine::AssetCatalogue::Release(load);
  }
  if (callback) callback(std::move(pool));
}

}  // namespace Tavol_Robot
