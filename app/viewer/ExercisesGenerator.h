#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/storage/Records.h"
#include "engine/core/Random.h"

namespace Tavol_Content {
class Slot_SO;
}

namespace Tavol_Visores {

// Chooses the order in which a slot's cards are drawn: cards never answered first, then the cards last
// solved after a mistake, then the cards last solved cleanly, each group shuffled on its own. Every card
// answered in the session goes to the end of its group again, so the draw never runs dry while the slot
// has cards.
class ExercisesGenerator {
 public:
  // Whose stored results decide the order; set by the session before InitForSlot.
  struct StorageKey {
    int idUser = 0;
    int area = 0;
    int curso = 0;
  };

  explicit ExercisesGenerator(engine::Random& random) : random_(random) {}

  StorageKey storageKey;

  // Reads the slot's stored card results for storageKey through StorageManager and fills the lists.
  void InitForSlot(std::shared_ptr<const Tavol_Content::Slot_SO> slot);
  // The same from results already read (the slot's own card ids in slot order).
  void InitWithResults(const std::vector<std::string>& idFichasEnEsteSlot,
                       const std::vector<Tavol_Storage::RecordExercise>& savedResults);

  // The next card id, "" (with an error line) when all three lists are empty.
  std::string GetNextExerciseId();
  void ExerciseCompletedWithSuccess(const std::string& id);
  void ExerciseCompletedWithFails(const std::string& id);

  const std::vector<std::string>& NotCompleted() const { return listIdsExercisesNotCompleted; }
  const std::vector<std::string>& CompletedWithFails() const { return listIdsExercisesCompletedWithFails; }
  const std::vector<std::string>& CompletedWithSuccess() const {
    return listIdsExercisesCompletedWithSuccess;
  }
  std::shared_ptr<const Tavol_Content::Slot_SO> slotInfo;

 private:
  engine::Random& random_;
  std::vector<std::string> listIdsExercisesNotCompleted;
  std::vector<std::string> listIdsExercisesCompletedWithFails;
  std::vector<std::string> listIdsExercisesCompletedWithSuccess;
};

}  // namespace Tavol_Visores
