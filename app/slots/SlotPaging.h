#pragma once

#include <vector>

namespace Tavol_SlotSelection {

// The course's state in one area.
enum class CursoStatus { Not_started = 0, Started = 1, Completed = 2 };
const char* CursoStatusName(CursoStatus status);

// How far one slot is: cards solved against the cards the slot asks for.
struct SlotProgressCount {
  int solved = 0;
  int toSolve = 0;
};

// Slots on one page of the slot selection screen.
inline constexpr int kMaxSlotsPerPage = 12;
// Pixels of drag per unit of the touch pad's drag distance factor.
inline constexpr int kFactorSensibilidad = 50;

// Pages for that many slots (none for none).
int PageCount(int slots);
// The page the slot at that position (from 0) goes on.
int PageOfSlot(int index);

// What a horizontal drag from beginX to endX does: -1 to the previous page (left to right), +1 to the next
// (right to left), 0 when shorter than distanciaArrastre x kFactorSensibilidad pixels.
int SwipeDirection(float beginX, float endX, int distanciaArrastre);
// The page one step in that direction, or `current` when there is none there.
int StepPage(int current, int direction, int pages);

// How the page dots fit a row of that width: at most their full size and spacing, both made smaller
// together as far as `minDot` when there are too many; past that (or with one page or none) no dots, and
// the pages are counted in a text ("3 / 17") instead.
struct PageDots {
  bool counter = false;
  float size = 0;
  float spacing = 0;
};
PageDots FitPageDots(int pages, float width, float fullSize, float fullSpacing, float minDot);

// A slot is completed once it has at least as many cards solved as it asks for.
bool IsCompleted(const SlotProgressCount& count);
// Solved cards clamped to 0..toSolve over toSolve; exactly 1 when equal, 0 for a slot that asks for none.
float Progress(const SlotProgressCount& count);
// Completed when every slot is (also for an area without slots), Started when any has a card solved.
CursoStatus StatusOf(const std::vector<SlotProgressCount>& slots);

}  // namespace Tavol_SlotSelection
