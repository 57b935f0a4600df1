/*
 * Keeps a slot's card ids in three queues and hands them out from the front, in the order of never
 * answered, failed, then solved. Initialising sorts the ids into the queues from stored results
 * and shuffles each queue. A drawn id leaves its queue, so the caller has to report the answer to
 * bring the card back into the draw.
 */
#include "app/viewer/ExercisesGenerator.h"

#include <algorithm>

#include "app/content/Slot_SO.h"
#include "app/core/Utils.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"

namespace Tavol_Visores {

namespace {
bool Contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}
std::string TakeFirst(std::vector<std::string>& list) {
  // The list must not be empty; GetNextExerciseId checks this before each call.
  std::string id = list.front();
  list.erase(list.begin());
  return id;
}
}  // namespace

void ExercisesGenerator::InitForSlot(std::shared_ptr<const Tavol_Content::Slot_SO> slot) {
  slotInfo = std::move(slot);
  std::vector<Tavol_Storage::RecordExercise> saved;
  if (slotInfo == nullptr) {
    // Without a slot the lists are still emptied, so no cards of a previous slot remain.
    InitWithResults({}, saved);
    return;
  }
  // With no storage manager the saved results stay empty and the whole slot counts as never
  // answered.
  if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
    saved =
        storage->GetExercisesSavedForSlot(storageKey.idUser, storageKey.area, storageKey.curso, slotInfo->id);
  }
  InitWithResults(slotInfo->idFichasEnEsteSlot, saved);
}

void ExercisesGenerator::InitWithResults(const std::vector<std::string>& idFichasEnEsteSlot,
                                         const std::vector<Tavol_Storage::RecordExercise>& savedResults) {
  listIdsExercisesNotCompleted.clear();
  listIdsExercisesCompletedWithFails.clear();
  listIdsExercisesCompletedWithSuccess.clear();
  for (const Tavol_Storage::RecordExercise& row : savedResults) {
    (row.successful ? listIdsExercisesCompletedWithSuccess : listIdsExercisesCompletedWithFails)
        .push_back(row.idExercise);
  }
  // For cards a, b and c with a stored as solved and b as failed, only c lands here, and the draw
  // runs c, b, a.
  for (const std::string& id : idFichasEnEsteSlot) {
    if (!Contains(listIdsExercisesCompletedWithSuccess, id) &&
        !Contains(listIdsExercisesCompletedWithFails, id)) {
      listIdsExercisesNotCompleted.push_back(id);
    }
  }
  Tavol_Utils::Utils::ShuffleList(listIdsExercisesNotCompleted, random_);
  Tavol_Utils::Utils::ShuffleList(listIdsExercisesCompletedWithFails, random_);
  Tavol_Utils::Utils::ShuffleList(listIdsExercisesCompletedWithSuccess, random_);
}

std::string ExercisesGenerator::GetNextExerciseId() {
  if (!listIdsExercisesNotCompleted.empty()) return TakeFirst(listIdsExercisesNotCompleted);
  if (!listIdsExercisesCompletedWithFails.empty()) return TakeFirst(listIdsExercisesCompletedWithFails);
  if (!listIdsExercisesCompletedWithSuccess.empty()) return TakeFirst(listIdsExercisesCompletedWithSuccess);
  engine::Log::Error("[ExercisesController] ERROR: No se ha encontrado una ficha que mostrar.");
  return "";
}

void ExercisesGenerator::ExerciseCompletedWithSuccess(const std::string& id) {
  listIdsExercisesCompletedWithSuccess.push_back(id);
}

void ExercisesGenerator::ExerciseCompletedWithFails(const std::string& id) {
  // Joins behind the failed cards still waiting: if c fails while b waits, b is drawn before c.
  listIdsExercisesCompletedWithFails.push_back(id);
}

}  // namespace Tavol_Visores
