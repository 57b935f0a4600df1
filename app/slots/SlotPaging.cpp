/*
 * Stateless arithmetic for paging slots and summing up their progress. A drag becomes a direction
 * in SwipeDirection, which StepPage can apply within the limit PageCount gives. The course status
 * is built from the same per-slot completion test that single slots use.
 */
#include "app/slots/SlotPaging.h"

#include <algorithm>
#include <cmath>

namespace Tavol_SlotSelection {

const char* CursoStatusName(CursoStatus status) {
  switch (status) {
    case CursoStatus::Not_started:
      return "Not_started";
    case CursoStatus::Started:
      return "Started";
    case CursoStatus::Completed:
      return "Completed";
  }
  return "?";
}

// Adding 11 before dividing rounds up: 12 slots give 1 page, 13 give 24 / 12 = 2.
int PageCount(int slots) { return slots <= 0 ? 0 : (slots + kMaxSlotsPerPage - 1) / kMaxSlotsPerPage; }

int PageOfSlot(int index) { return index <= 0 ? 0 : index / kMaxSlotsPerPage; }

int SwipeDirection(float beginX, float endX, int distanciaArrastre) {
  const float distance = endX - beginX;
  if (std::fabs(distance) < static_cast<float>(distanciaArrastre * kFactorSensibilidad)) return 0;
  return distance > 0 ? -1 : 1;
}

int StepPage(int current, int direction, int pages) {
  const int target = current + direction;
  // No wrapping: with 3 pages, +1 from page 2 targets 3, so 2 is kept.
  return direction != 0 && target >= 0 && target < pages ? target : current;
}

PageDots FitPageDots(int pages, float width, float fullSize, float fullSpacing, float minDot) {
  PageDots dots;
  if (pages <= 1) return dots;
  const float needed = static_cast<float>(pages) * fullSize + static_cast<float>(pages - 1) * fullSpacing;
  // 20 dots of 20 with gaps of 10 need 590, so a width of 295 halves both.
  const float scale = needed > width ? width / needed : 1.0f;
  if (fullSize * scale < minDot) {
    dots.counter = true;
    return dots;
  }
  dots.size = fullSize * scale;
  dots.spacing = fullSpacing * scale;
  return dots;
}

bool IsCompleted(const SlotProgressCount& count) { return count.solved >= count.toSolve; }

float Progress(const SlotProgressCount& count) {
  if (count.toSolve <= 0) return 0;
  const int solved = std::clamp(count.solved, 0, count.toSolve);
  if (solved == count.toSolve) return 1;
  return static_cast<float>(solved) / static_cast<float>(count.toSolve);
}

CursoStatus StatusOf(const std::vector<SlotProgressCount>& slots) {
  // Must come before the Started test, which finished slots with solved cards would also pass.
  if (std::all_of(slots.begin(), slots.end(), IsCompleted)) return CursoStatus::Completed;
  const bool any =
      std::any_of(slots.begin(), slots.end(), [](const SlotProgressCount& c) { return c.solved > 0; });
  return any ? CursoStatus::Started : CursoStatus::Not_started;
}

}  // namespace Tavol_SlotSelection
