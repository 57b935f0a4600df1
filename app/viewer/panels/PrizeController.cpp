/*
 * Keeps a prize's won state and shows one of two objects for it, switching the other off so that
 * they don't appear together.
 */
#include "app/viewer/panels/PrizeController.h"

#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores {

void PrizeController::ShowCompleted(bool completed) {
  widgets::SetActive(completedPrize.get(), completed);
  widgets::SetActive(animatedPrize.get(), !completed);
}

void PrizeController::Init(bool completed) {
  completed_ = completed;
  ShowCompleted(completed);
}

void PrizeController::SetAsSuccess() {
  ShowCompleted(true);
  completed_ = true;
}

}  // namespace Tavol_Visores
