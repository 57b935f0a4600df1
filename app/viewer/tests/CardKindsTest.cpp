/*
 * Plays cards of several kinds through a complete viewer and checks what the player sees and when
 * the card reports success or failure. The fixture starts a slot with one kind of card, waits for
 * the first card and then records its events with their times. The tests move the clock themselves
 * with Run and RunUntil, so delays are checked by stopping just short of a limit and then stepping
 * past it. The order of waiting, listening and answering matters, as an event raised before Listen
 * is not recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/content/FichaVerbForms_SO.h"
#include "app/viewer/BtnCheckController.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/images/SelectionWithImagesUIController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/ContainerResultadoController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/test/TestUIController.h"
#include "app/viewer/tests/ViewerTestWorld.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"

namespace Tavol_Visores::testing_viewer {
namespace {

// Every success and failure a card reports, with the time it came.
struct Reports {
  // Each entry pairs the clock time of the event with the number of mistakes it reported.
  std::vector<std::pair<double, int>> failures;
  std::vector<std::pair<double, int>> successes;
  std::vector<engine::EventConnection> connections;
  // The callbacks capture this and the world by reference, so a listening Reports must stay at its
  // address and the world must outlive the subscriptions.
  void Listen(FichaController& card, engine::World& world) {
    connections.push_back(card.eventOnFichaFailure.Connect(
        [this, &world](auto, int fails) { failures.emplace_back(world.clock().time(), fails); }));
    connections.push_back(card.eventOnFichaSuccess.Connect(
        [this, &world](auto, int fails) { successes.emplace_back(world.clock().time(), fails); }));
  }
};

class CardKindsTest : public ::testing::Test {
 protected:
  ViewerTestWorld t;
  Reports reports;
  void StartWith(const std::string& kind, bool narration = false) {
    t.AddSlot("slot_k", {{kind, narration}}, 3, 3, 4);
    t.Start("slot_k");
    // The card has to exist before Current() is dereferenced below. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    ASSERT_TRUE(t.WaitForCard());
    reports.Listen(*t.Current(), t.world);
  }
  void PressKey(int digit) {
    KeypadController& keypad = *t.View()->keypadController;
    // The key is dereferenced unchecked, so the digit must be one the keypad has.
    keypad.ClickKeypadButton(*keypad.Key(digit));
  }
};

struct DigitCase {
  std::vector<int> keys;
  bool right;
};

// A second digit replaces the first instead of being appended: 3 then 7 leaves "7", which is
// right, and 7 then 3 leaves "3", which is wrong.
TEST_F(CardKindsTest, NumericKeypadHoldsOnlyTheLastDigitPressed) {
  StartWith("numeric");
  // The right answer is the single digit 7.
  for (const DigitCase& c : {DigitCase{{3, 7}, true}, DigitCase{{7, 3}, false}}) {
    if (!c.right) {
      // A fresh card for the second case: leave the solved one behind.
      ASSERT_TRUE(t.WaitForCard());
      // Empties the lists so that the counts below belong to the second card alone.
      reports = Reports{};
      reports.Listen(*t.Current(), t.world);
    }
    for (int key : c.keys) PressKey(key);
    EXPECT_EQ(t.View()->testUIController->GetContainerSolutionText(), std::to_string(c.keys.back()));
    // Taken before the click, so the exact comparison below proves that no time passes between
    // check and success.
    const double checkedAt = t.world.clock().time();
    t.View()->ClickBtnCheck();
    if (c.right) {
      ASSERT_EQ(reports.successes.size(), 1u);
      EXPECT_EQ(reports.successes[0].first, checkedAt) << "the success comes at once";
    } else {
      PressKey(5);  // keys during the wait after a wrong check do nothing
      EXPECT_EQ(t.View()->testUIController->GetContainerSolutionText(), "3");
      // A wrong check is reported after 0.5 s: nothing has come at 0.45 s, and the next 0.1 s
      // steps past the limit.
      t.Run(0.45);
      EXPECT_TRUE(reports.failures.empty());
      t.Run(0.1);
      ASSERT_EQ(reports.failures.size(), 1u);
      EXPECT_EQ(reports.failures[0].second, 1);
      ContainerResultadoController& box = *t.View()->testUIController->containerSolutionController;
      EXPECT_EQ(box.Status(), TStatusContainerResultado::ERROR);
      PressKey(7);
      EXPECT_EQ(box.Status(), TStatusContainerResultado::ERROR) << "a digit keeps the error colours";
      EXPECT_TRUE(t.View()->btnCheckController->IsShown()) << "the check button comes back with a digit";
    }
  }
}

TEST_F(CardKindsTest, KeypadCommaAddsNothingAndASolvedCardStaysBlocked) {
  StartWith("numeric");
  PressKey(7);
  // 10 is KeyComa, which the view's key handler ignores, so the box keeps its "7".
  t.View()->keypadController->ClickKeypadButton(*t.View()->keypadController->Key(10));
  EXPECT_EQ(t.View()->testUIController->GetContainerSolutionText(), "7");
  t.View()->ClickBtnCheck();
  EXPECT_EQ(t.View()->testUIController->palabraFinal(), "queso");
  EXPECT_TRUE(t.View()->keypadController->blocked());
  // A digit and a second check on the solved card must leave both the text and the single success
  // as they were.
  PressKey(2);
  t.View()->ClickBtnCheck();
  EXPECT_EQ(reports.successes.size(), 1u);
  EXPECT_EQ(t.View()->testUIController->GetContainerSolutionText(), "7");
}

// Follows three verb options through one wrong and one right check. The right ones lock after the
// first check, so the second round needs a new choice for the middle option alone.
TEST_F(CardKindsTest, VerbOptionsLockWhenRightAndOnlyWrongOnesAreAskedAgain) {
  StartWith("verbsH");
  auto* verbs = dynamic_cast<FichaVerbFormsController*>(t.Current());
  ASSERT_NE(verbs, nullptr);
  FichaVerbFormsUIController& layout = *verbs->Layout();
  std::vector<VerbOptionController*> options = layout.GetVerbOptionControllers();
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(layout.SeparatorCount(), 2u);
  // Clicks the button with the given id; an id that no button has clicks nothing.
  auto pick = [](VerbOptionController& option, int id) {
    for (VerbButtonController* b : option.Buttons()) {
      if (b->GetButtonId() == id) b->Click();
    }
  };
  pick(*options[0], 2);
  pick(*options[1], 3);  // wrong
  // Two of three options are chosen at this point, which is not enough for a check.
  EXPECT_FALSE(t.View()->btnCheckController->IsShown());
  pick(*options[2], 2);
  EXPECT_TRUE(t.View()->btnCheckController->IsShown()) << "every option has a choice";
  t.View()->ClickBtnCheck();
  // At 0.32 s the options are already marked, while the failure is still to come; the later 0.2 s
  // brings the time to 0.52 s.
  t.Run(0.32);
  EXPECT_TRUE(options[0]->IsOptionSolved());
  EXPECT_TRUE(options[2]->IsOptionSolved());
  EXPECT_NE(options[1]->GetButtonFailed(), nullptr);
  for (VerbButtonController* b : options[0]->Buttons()) EXPECT_TRUE(b->blocked());
  EXPECT_TRUE(reports.failures.empty());
  t.Run(0.2);
  ASSERT_EQ(reports.failures.size(), 1u);
  EXPECT_EQ(reports.failures[0].second, 1);
  // The word marked wrong cannot be tapped; another word clears it.
  VerbButtonController* wrong = options[1]->GetButtonFailed();
  wrong->Click();
  EXPECT_TRUE(wrong->IsError());
  // The new choice both replaces the error mark and makes the card ready to check again.
  pick(*options[1], 2);
  EXPECT_EQ(wrong->status(), TVerbButtonStatus::OFFLINE);
  t.Run(0.2);
  EXPECT_TRUE(t.View()->btnCheckController->IsShown());
  t.View()->ClickBtnCheck();
  // For this kind the success waits too: none at 0.45 s, one by 0.55 s. It carries the single
  // mistake made earlier.
  t.Run(0.45);
  EXPECT_TRUE(reports.successes.empty());
  t.Run(0.1);
  ASSERT_EQ(reports.successes.size(), 1u);
  EXPECT_EQ(reports.successes[0].second, 1);
}

TEST_F(CardKindsTest, ButtonIdsCompareExactlyAndMistakesAreCounted) {
  StartWith("buttons");
  auto* card = dynamic_cast<FichaSelectionWithButtonsController*>(t.Current());
  ASSERT_NE(card, nullptr);
  auto click = [card](const std::string& id) {
    for (SelectionButtonItemController* b : card->Buttons()) {
      if (b->GetId() == id) b->Click();
    }
  };
  // The second click has to take the mark away from "a", which the count of one below confirms.
  click("a");
  click("B");  // differs from the right "b" only in case
  int marked = 0;
  for (SelectionButtonItemController* b : card->Buttons()) marked += b->IsSelected() ? 1 : 0;
  EXPECT_EQ(marked, 1) << "one button marked at a time";
  t.View()->ClickBtnCheck();
  // Longer than the 0.5 s a failure needs, so the first mistake is reported before the next answer
  // is given.
  t.Run(0.6);
  click("a");
  t.View()->ClickBtnCheck();
  t.Run(0.6);
  ASSERT_EQ(reports.failures.size(), 2u);
  EXPECT_EQ(reports.failures[1].second, 2);
  click("b");
  t.View()->ClickBtnCheck();
  ASSERT_EQ(reports.successes.size(), 1u);
  // The success repeats the running total of two mistakes; it does not add one of its own.
  EXPECT_EQ(reports.successes[0].second, 2);
}

TEST_F(CardKindsTest, ItemReadingFollowsTheNarrationsAndStopsAfterATap) {
  StartWith("images", true);
  auto* card = dynamic_cast<FichaSelectionWithImagesController*>(t.Current());
  ASSERT_NE(card, nullptr);
  std::vector<SelectionImageItemController*> items = card->Items();
  ASSERT_EQ(items.size(), 3u);
  // Statement (0.6 s) after 0.4 s, problem (0.8 s), then item 1 (0.4 s), 0.3 s, item 2...
  ASSERT_TRUE(t.RunUntil([&] { return items[1]->IsNarrationPlaying(); }, 5));
  EXPECT_TRUE(items[0]->IsNarrationPlayed());
  items[2]->ClickImage();
  EXPECT_TRUE(items[1]->IsNarrationPlaying()) << "the item being read finishes";
  // Two seconds leave ample room for the third item to start if the reading had gone on.
  t.Run(2);
  EXPECT_TRUE(items[1]->IsNarrationPlayed());
  EXPECT_EQ(items[2]->narrationStatus, AudioStatus::NOT_PLAYED) << "the reading stopped after the tap";
  // After a wrong check the failed item keeps its mark; tapping it again does nothing.
  t.View()->ClickBtnCheck();
  t.Run(0.6);
  EXPECT_EQ(items[2]->shownWord(), "fin3");
  items[2]->ClickImage();
  EXPECT_FALSE(t.View()->btnCheckController->IsShown());
  // Choosing another item is what releases the failed one and brings the check button back.
  items[1]->ClickImage();
  EXPECT_FALSE(items[2]->IsSelected());
  t.Run(0.4);
  EXPECT_TRUE(t.View()->btnCheckController->IsShown());
}

// A wrong check followed within 0.5 s by the right one: the failure still lands after its 0.5 s (the
// joker goes), then the success counts it.
TEST_F(CardKindsTest, AFailureReportedJustBeforeASuccessStillLands) {
  for (const char* kind : {"buttons", "images"}) {
    SCOPED_TRACE(kind);
    // A new world for each kind keeps jokers, mistakes and cards of the first round out of the
    // second.
    ViewerTestWorld world;
    Reports seen;
    world.AddSlot("slot_k", {{kind, false}}, 3, 3, 4);
    world.Start("slot_k");
    ASSERT_TRUE(world.WaitForCard());
    seen.Listen(*world.Current(), world.world);
    const int jokers = world.Session()->numComodinesLeft();
    world.Answer(false);
    // The right answer comes 0.2 s after the wrong one. The success is immediate, and the 0.5 s
    // run after it reaches 0.7 s, past the time of the failure.
    world.Run(0.2);
    world.Answer(true);
    ASSERT_EQ(seen.successes.size(), 1u);
    EXPECT_TRUE(seen.failures.empty()) << "not before its 0.5 s";
    world.Run(0.5);
    ASSERT_EQ(seen.failures.size(), 1u);
    EXPECT_EQ(seen.failures[0].second, 1);
    // The mistake was already counted when the success went out, although its own report had not
    // arrived yet.
    EXPECT_EQ(seen.successes[0].second, 1);
    EXPECT_EQ(world.Session()->numComodinesLeft(), jokers - 1);
  }
}

// The test card's items carry an unset narration reference: each shows its button, which plays nothing
// and counts as played at once.
TEST_F(CardKindsTest, AnItemWithAnUnsetNarrationShowsAButtonThatPlaysNothing) {
  StartWith("images", false);
  auto* card = dynamic_cast<FichaSelectionWithImagesController*>(t.Current());
  ASSERT_NE(card, nullptr);
  for (SelectionImageItemController* item : card->Items()) {
    ASSERT_NE(item->btnNarration.get(), nullptr);
    EXPECT_TRUE(item->btnNarration.get()->activeSelf());
  }
  SelectionImageItemController* item = card->Items()[0];
  t.Run(3);
  item->ClickBtnNarration();
  t.Run(0.1);
  EXPECT_TRUE(item->IsNarrationPlayed());
}

// The narration that is cut off ends as PLAYED, not as unplayed, so nothing takes it for one still
// waiting its turn.
TEST_F(CardKindsTest, ARightAnswerDuringTheStatementStopsTheNarrations) {
  StartWith("buttons", true);
  FichaViewController& view = *t.View();
  ASSERT_TRUE(t.RunUntil([&] { return view.primaryNarrationPlayStatus == AudioStatus::PLAYING; }, 2));
  t.Answer(true);
  EXPECT_EQ(view.primaryNarrationPlayStatus, AudioStatus::PLAYED);
  // Enough for the 0.6 s statement to have ended and the problem to have begun, had the answer not
  // stopped them.
  t.Run(1.5);
  EXPECT_NE(view.secondaryNarrationPlayStatus, AudioStatus::PLAYING) << "the problem is not narrated after";
}

TEST_F(CardKindsTest, TheNarrationButtonDoesNotRestartAPlayingNarration) {
  StartWith("buttons", true);
  FichaViewController& view = *t.View();
  ASSERT_TRUE(t.RunUntil([&] { return view.secondaryNarrationPlayStatus == AudioStatus::PLAYING; }, 3));
  const double started = t.world.clock().time();
  // The button is pressed 0.3 s into the narration. A restart would end near 0.3 + 0.8 = 1.1 s,
  // beyond the 0.9 s allowed below.
  t.Run(0.3);
  view.ClickBtnNarration();
  ASSERT_TRUE(t.RunUntil([&] { return view.secondaryNarrationPlayStatus == AudioStatus::PLAYED; }, 3));
  EXPECT_LT(t.world.clock().time() - started, 0.8 + 0.1) << "the 0.8 s narration ran once";
}

}  // namespace
}  // namespace Tavol_Visores::testing_viewer
