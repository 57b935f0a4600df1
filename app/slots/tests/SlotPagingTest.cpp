/*
 * Checks the plain calculations behind the slot pages, with no world or widgets: pages and their
 * dots, swipes, steps between pages, and the progress and status of slots. The cases sit on either
 * side of each limit, so a changed comparison or rounding shows up as a failure.
 */
#include "app/slots/SlotPaging.h"

#include <gtest/gtest.h>

namespace Tavol_SlotSelection {
namespace {

TEST(SlotPagingTest, TwelveSlotsAPage) {
  struct Case {
    int slots, pages;
  };
  // A page that is partly filled counts as a whole one: 12 slots fit on one page, 13 need two. No
  // slots give no pages.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{12, 1}, Case{13, 2}, Case{24, 2}, Case{25, 3}}) {
    EXPECT_EQ(PageCount(c.slots), c.pages) << c.slots << " slots";
  }
  // Slots and pages are both counted from 0, so slot 11 is the last of page 0 and slot 12 opens
  // page 1.
  EXPECT_EQ(PageOfSlot(0), 0);
  EXPECT_EQ(PageOfSlot(11), 0);
  EXPECT_EQ(PageOfSlot(12), 1);
  EXPECT_EQ(PageOfSlot(23), 1);
  EXPECT_EQ(PageOfSlot(24), 2);
}

// The row of the screen: 400 wide, dots of 32 with 14 between, no smaller than 16. Nine dots take exactly
// 400; ten need 446 and shrink to 400/446 of their size; 17 need 768 (16.67 each); 18 need 816 and would be
// 15.7, so they are counted instead.
TEST(SlotPagingTest, PageDotsShrinkToFitAndTooManyBecomeACounter) {
  struct Case {
    int pages;
    float width;
    bool counter;
    float size, spacing;
  };
  for (const Case c : {Case{0, 400, false, 0, 0}, Case{1, 400, false, 0, 0}, Case{2, 400, false, 32, 14},
                       Case{9, 400, false, 32, 14},  // 9 x 32 + 8 x 14 = 400 exactly
                       Case{10, 400, false, 32 * 400.0f / 446, 14 * 400.0f / 446},
                       Case{17, 400, false, 32 * 400.0f / 768, 14 * 400.0f / 768}, Case{18, 400, true, 0, 0},
                       Case{200, 400, true, 0, 0}}) {
    // The same dot size, spacing and smallest size that TouchPad has by default; keep them in
    // step.
    const PageDots dots = FitPageDots(c.pages, c.width, 32, 14, 16);
    EXPECT_EQ(dots.counter, c.counter) << c.pages << " pages";
    EXPECT_FLOAT_EQ(dots.size, c.size) << c.pages << " pages";
    EXPECT_FLOAT_EQ(dots.spacing, c.spacing) << c.pages << " pages";
    // A counter and a single page have no dots to add up. The small margin allows for float
    // rounding where the shrunken row should fill the width exactly.
    if (!dots.counter && c.pages > 1) {
      EXPECT_LE(static_cast<float>(c.pages) * dots.size + static_cast<float>(c.pages - 1) * dots.spacing,
                c.width + 1e-3f);
    }
  }
}

TEST(SlotPagingTest, ASwipeCountsFromFiftyPixelsPerUnitOfDragDistance) {
  struct Case {
    float begin, end;
    int factor, direction;
  };
  // The limit itself counts: from 500 to 450 is 50 and turns the page, to 451 is 49 and does not.
  // A factor of 2 raises the limit to 100. Moving left gives 1, moving right -1.
  for (const Case c : {Case{500, 451, 1, 0}, Case{500, 450, 1, 1}, Case{500, 549, 1, 0},
                       Case{500, 550, 1, -1}, Case{500, 401, 2, 0}, Case{500, 400, 2, 1}, Case{0, 0, 1, 0}}) {
    EXPECT_EQ(SwipeDirection(c.begin, c.end, c.factor), c.direction)
        << c.begin << " -> " << c.end << " x" << c.factor;
  }
}

TEST(SlotPagingTest, NoStepPastTheFirstOrTheLastPage) {
  EXPECT_EQ(StepPage(0, -1, 3), 0);
  EXPECT_EQ(StepPage(0, 1, 3), 1);
  EXPECT_EQ(StepPage(2, 1, 3), 2);
  EXPECT_EQ(StepPage(2, -1, 3), 1);
  EXPECT_EQ(StepPage(0, 1, 1), 0);
  EXPECT_EQ(StepPage(1, 0, 3), 1);
}

TEST(SlotPagingTest, ProgressIsClampedAndCompletionNeedsEveryCard) {
  EXPECT_FLOAT_EQ(Progress({0, 10}), 0.0f);
  EXPECT_FLOAT_EQ(Progress({3, 10}), 0.3f);
  EXPECT_FLOAT_EQ(Progress({10, 10}), 1.0f);
  // More cards done than the slot has, or fewer than none, still gives a value from 0 to 1, which
  // a progress bar can show as it is.
  EXPECT_FLOAT_EQ(Progress({15, 10}), 1.0f);
  EXPECT_FLOAT_EQ(Progress({-2, 10}), 0.0f);
  EXPECT_FALSE(IsCompleted({9, 10}));
  EXPECT_TRUE(IsCompleted({10, 10}));
  EXPECT_TRUE(IsCompleted({15, 10}));
}

TEST(SlotPagingTest, CourseStatusFromTheSlotsOfTheArea) {
  // An area without slots has nothing left to do, so it counts as completed.
  EXPECT_EQ(StatusOf({}), CursoStatus::Completed);
  EXPECT_EQ(StatusOf({{0, 8}, {0, 10}}), CursoStatus::Not_started);
  EXPECT_EQ(StatusOf({{0, 8}, {1, 10}}), CursoStatus::Started);
  // One finished slot beside an untouched one is already a started course, even though no slot is
  // half done.
  EXPECT_EQ(StatusOf({{8, 8}, {0, 10}}), CursoStatus::Started);
  EXPECT_EQ(StatusOf({{8, 8}, {15, 10}}), CursoStatus::Completed);
}

}  // namespace
}  // namespace Tavol_SlotSelection
