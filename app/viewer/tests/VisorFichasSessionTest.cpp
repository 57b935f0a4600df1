/*
 * Plays whole viewer sessions on a simulated clock and checks what the player sees against what is
 * stored: stars, jokers, prizes, game over, replay and leaving half-way. Tests mostly open a slot
 * of button cards, answer right or wrong, run the clock for a chosen time and then compare the
 * session, the panels and the saved rows. The run times are part of the checks, since effects
 * arrive at set moments after an answer: a failure after half a second, a star after little more
 * than one, the next card after about two. References to the screen hold only until it is closed
 * or reopened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/panels/ComodinesController.h"
#include "app/viewer/panels/FlotanteGameOverController.h"
#include "app/viewer/panels/FlotanteRegalosController.h"
#include "app/viewer/panels/PrizeController.h"
#include "app/viewer/panels/StarController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/tests/ViewerTestWorld.h"
#include "engine/core/Log.h"

namespace Tavol_Visores::testing_viewer {
namespace {

// The panel's list mixes stars and prizes, so the cast filters out the prizes, which would
// otherwise be counted once completed.
int LitStars(VisorFichas_UI& ui) {
  int lit = 0;
  for (IItemAtStarsPanel* item : ui.starsController->Items()) {
    auto* star = dynamic_cast<StarController*>(item);
    if (star != nullptr && star->Completed()) ++lit;
  }
  return lit;
}

// Returns null for a slot without prizes; the tests that dereference the result use the default
// prize list.
PrizeController* Prize(VisorFichas_UI& ui) {
  for (IItemAtStarsPanel* item : ui.starsController->Items()) {
    if (auto* prize = dynamic_cast<PrizeController*>(item)) return prize;
  }
  return nullptr;
}

// GoogleTest creates a new fixture for each test, so the world, the storage and the temporary
// folder start fresh every time.
class VisorFichasSessionTest : public ::testing::Test {
 protected:
  ViewerTestWorld t;
  // The cards carry no narration. A failed ASSERT inside this helper leaves the helper alone, not
  // the test that called it.
  void StartButtonsSlot(int cards, int toSolve, int jokers,
                        std::vector<std::string> prizes = {"item_gorro_test"}) {
    t.AddSlot("slot_a", {{"buttons", false}}, cards, toSolve, jokers, std::move(prizes));
    t.Start("slot_a");
    ASSERT_TRUE(t.WaitForCard());
  }
};

// Six cards for six stars leave no spare card, so six different ids can be collected only if none
// is drawn twice.
TEST_F(VisorFichasSessionTest, OpensWithStoredStarsAndJokersAndDrawsEveryUnseenCardFirst) {
  StartButtonsSlot(6, 6, 4);
  VisorFichas_UI& ui = *t.Ui();
  EXPECT_EQ(ui.slotName(), "Slot de prueba");
  EXPECT_EQ(ui.comodinesController->numComodinesLeft(), 4);
  EXPECT_EQ(ui.starsController->Items().size(), 7u) << "six stars and the prize";
  std::set<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(t.WaitForCard());
    seen.insert(t.Session()->currentFichaId());
    t.Answer(true);
    t.Run(0.1);
  }
  EXPECT_EQ(seen.size(), 6u) << "no card repeats before every card was seen";
}

TEST_F(VisorFichasSessionTest, ARightAnswerLightsItsStarAfterTheFlightAndTheNextCardFollows) {
  StartButtonsSlot(5, 5, 4);
  VisorFichas_UI& ui = *t.Ui();
  const std::string first = t.Session()->currentFichaId();
  const double answeredAt = t.world.clock().time();
  t.Answer(true);
  EXPECT_EQ(t.Session()->numExercisesCompletedWithSuccess(), 1);
  // The two runs bracket the landing: nothing is lit 1.0 s after the answer and the star is lit at
  // about 1.2 s.
  t.Run(1.0);
  EXPECT_EQ(LitStars(ui), 0) << "the star is still flying";
  t.Run(0.2);
  EXPECT_EQ(LitStars(ui), 1);
  ASSERT_TRUE(t.WaitForCard());
  EXPECT_NE(t.Session()->currentFichaId(), first);
  // The next card cannot be ready sooner than 2.1 s after the answer, the sum of the two delays.
  EXPECT_GE(t.world.clock().time() - answeredAt, 1.8 + 0.3);
}

// A session killed by the system part-way (the viewer never closes) keeps what was played so far.
TEST_F(VisorFichasSessionTest, EachAnswerStoresTheSlotsProgressBeforeTheViewerCloses) {
  StartButtonsSlot(6, 6, 4);
  EXPECT_FALSE(t.HasProgress("slot_a"));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.WaitForCard());
    t.Answer(true);
    EXPECT_EQ(t.StoredStars("slot_a"), i + 1);
    t.Run(0.1);
  }
  ASSERT_TRUE(t.WaitForCard());
  // These three mistakes fall on the same card, so they cost one joker in total, 4 to 3, while the
  // three stars stay as they were.
  for (int i = 0; i < 3; ++i) {
    t.Answer(false);
    t.Run(0.6);
  }
  ASSERT_EQ(t.Session()->numComodinesLeft(), 3);
  EXPECT_EQ(t.StoredJokers("slot_a"), 3);
  EXPECT_EQ(t.StoredStars("slot_a"), 3);
}

// The first mistake on a card takes the joker and later ones on that card are free, though the
// card still counts them: jokers go from 4 to 3 while its fails reach 3.
TEST_F(VisorFichasSessionTest, ThreeMistakesOnOneCardCostOneJokerAndTheCardStays) {
  StartButtonsSlot(5, 5, 4);
  const std::string card = t.Session()->currentFichaId();
  for (int i = 0; i < 3; ++i) {
    t.Answer(false);
    t.Run(0.6);
  }
  EXPECT_EQ(t.Session()->numComodinesLeft(), 3);
  EXPECT_EQ(t.Ui()->comodinesController->numComodinesLeft(), 3);
  EXPECT_EQ(t.Session()->currentFichaId(), card);
  EXPECT_EQ(t.Current()->GetFails(), 3);
  t.Answer(true);
  EXPECT_EQ(t.Session()->numExercisesCompletedWithSuccess(), 0)
      << "a card solved after a mistake gives no star";
  const auto rows =
      Tavol_Storage::StorageManager::Instance()->GetExercisesSavedForSlot(t.PlayerId(), 0, 1, "slot_a");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].idExercise, card);
  // The exercise is stored once and as unsuccessful, even though the last answer was right,
  // because a mistake came first.
  EXPECT_FALSE(rows[0].successful);
}

// Jokers go 2, 1, 0 through one mistake on each of two cards. The star won on the first card is
// there to show that game over stores zero stars at once while the panel keeps it lit until the
// message appears.
TEST_F(VisorFichasSessionTest, LastJokerEndsInGameOverSavedAtOnceAndShownAfterOneSecond) {
  StartButtonsSlot(5, 5, 2);
  t.Answer(true);
  t.Run(1.3);
  EXPECT_EQ(LitStars(*t.Ui()), 1);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(false);  // jokers 2 -> 1
  t.Run(0.6);
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(false);  // first mistake on a new card with one joker left
  t.Run(0.5);       // the failure reaches the session 0.5 s after the check
  EXPECT_TRUE(t.Session()->gameOver());
  EXPECT_EQ(t.StoredStars("slot_a"), 0);
  EXPECT_EQ(t.StoredJokers("slot_a"), 2) << "jokers back to the slot's number";
  FlotanteGameOverController& gameOver = *t.Ui()->flotanteGameOverController;
  // Together with the next run this brackets the one-second delay: hidden at 0.9 s, shown at 1.1 s
  // after the game over was seen.
  t.Run(0.9);
  EXPECT_FALSE(gameOver.IsShown());
  EXPECT_EQ(LitStars(*t.Ui()), 1);
  t.Run(0.2);
  EXPECT_TRUE(gameOver.IsShown());
  EXPECT_EQ(gameOver.shownText(), "INTÉNTALO OTRA VEZ") << "upper case of the global text";
  t.Run(0.3);
  EXPECT_EQ(LitStars(*t.Ui()), 0) << "the lit stars go out";
}

// Two stars complete a slot of four cards, so unseen cards remain and the final check proves that
// the session stopped by itself, not for lack of cards. Counting from the second right answer, the
// prize is still closed at 1.0 s, completed at 1.3 s and its panel is up by 1.8 s.
TEST_F(VisorFichasSessionTest, ThePrizeOpensWhenTheStarBeforeItLandsAndIsStored) {
  StartButtonsSlot(4, 2, 4);
  VisorFichas_UI& ui = *t.Ui();
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(true);
  const int shown = t.Session()->fichasShown();
  t.Run(1.0);
  EXPECT_FALSE(ui.flotanteRegalosController->IsShown());
  EXPECT_FALSE(Prize(ui)->Completed());
  t.Run(0.3);
  EXPECT_TRUE(Prize(ui)->Completed());
  t.Run(0.5);
  EXPECT_TRUE(ui.flotanteRegalosController->IsShown());
  const auto owned =
      Tavol_Storage::StorageManager::Instance()->GetAllCostumesIdsAvailablesForUser(t.PlayerId());
  EXPECT_NE(std::find(owned.begin(), owned.end(), "item_gorro_test"), owned.end());
  // Three more seconds go well past the time in which a next card would normally have appeared.
  t.Run(3);
  EXPECT_EQ(t.Session()->fichasShown(), shown) << "no card after the slot is completed";
}

TEST_F(VisorFichasSessionTest, ASlotWithoutPrizesStaysOnTheLastCard) {
  StartButtonsSlot(3, 2, 4, {});
  VisorFichas_UI& ui = *t.Ui();
  EXPECT_EQ(ui.starsController->Items().size(), 2u);
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(true);
  const int shown = t.Session()->fichasShown();
  t.Run(4);
  EXPECT_EQ(LitStars(ui), 2);
  EXPECT_FALSE(ui.flotanteRegalosController->IsShown());
  EXPECT_EQ(t.Session()->fichasShown(), shown);
}

// The answers give one star, then a card solved after a mistake (no star, jokers 4 to 3), then a
// second star. The viewer closes 0.2 s after the last answer, while that star is still flying, so
// the stored 2 shows that saving does not depend on the animation.
TEST_F(VisorFichasSessionTest, LeavingHalfWayAndComingBackKeepsStarsAndJokers) {
  StartButtonsSlot(6, 5, 4);
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(false);
  t.Run(0.6);
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.Answer(true);
  t.Run(0.2);
  t.CloseViewer();
  EXPECT_EQ(t.StoredStars("slot_a"), 2);
  EXPECT_EQ(t.StoredJokers("slot_a"), 3);
  t.Reopen();
  ASSERT_TRUE(t.WaitForCard());
  t.Run(1.0);
  EXPECT_EQ(t.Session()->numExercisesCompletedWithSuccess(), 2);
  EXPECT_EQ(t.Session()->numComodinesLeft(), 3);
  EXPECT_EQ(LitStars(*t.Ui()), 2);
  EXPECT_EQ(t.Ui()->comodinesController->numComodinesLeft(), 3);
  const auto rows =
      Tavol_Storage::StorageManager::Instance()->GetExercisesSavedForSlot(t.PlayerId(), 0, 1, "slot_a");
  // Three of the six cards have been answered by now, which leaves three unseen ones for the new
  // session to choose from.
  std::set<std::string> answered;
  for (const auto& row : rows) answered.insert(row.idExercise);
  EXPECT_EQ(answered.count(t.Session()->currentFichaId()), 0u)
      << "the next session starts with an unseen card";
}

TEST_F(VisorFichasSessionTest, ACompletedSlotReplaysWithoutJokersAndKeepsCountingStars) {
  t.AddSlot("slot_a", {{"buttons", false}}, 3, 2, 4);
  t.Start("slot_a");
  // The slot has to be started first because the storage manager exists only from then on. The
  // saved values are two stars, which is all this slot asks for, and one joker; Reopen then builds
  // a screen that reads them.
  Tavol_Storage::StorageManager::Instance()->SaveProgressForSlot(t.PlayerId(), 0, 1, "slot_a", 2, 1);
  t.Reopen();
  ASSERT_TRUE(t.WaitForCard());
  VisorFichas_UI& ui = *t.Ui();
  EXPECT_TRUE(t.Session()->replayMode());
  EXPECT_FALSE(ui.comodinesController->gameObject().activeSelf());
  t.Run(1);
  EXPECT_EQ(LitStars(ui), 2);
  EXPECT_TRUE(Prize(ui)->Completed());
  // Four rounds on a three-card slot force cards to repeat. Each round has a mistake before the
  // right answer, so none adds a star, and in a normal session the single joker would have been
  // used up in the first.
  for (int i = 0; i < 4; ++i) {
    t.Answer(false);
    t.Run(0.6);
    t.Answer(true);
    ASSERT_TRUE(t.WaitForCard()) << "replay never ends by itself";
  }
  EXPECT_EQ(t.Session()->numComodinesLeft(), 1) << "no joker is used in replay";
  EXPECT_FALSE(t.Session()->gameOver());
  t.Answer(true);
  ASSERT_TRUE(t.WaitForCard());
  t.CloseViewer();
  // The one card solved at the first try raises the stored stars from 2 to 3, above the number the
  // slot asks for.
  EXPECT_EQ(t.StoredStars("slot_a"), 3);
}

// The three answers are separated by no more than the single step inside Answer, so the last two
// reach the card that is already solved and must change neither the star count nor the stored row.
TEST_F(VisorFichasSessionTest, ASolvedCardReportsOneSuccessEvenWhenTappedAgain) {
  StartButtonsSlot(4, 4, 4);
  t.Answer(true);
  t.Answer(false);  // another button and the check again during the pause
  t.Answer(true);
  EXPECT_EQ(t.Session()->numExercisesCompletedWithSuccess(), 1);
  const auto rows =
      Tavol_Storage::StorageManager::Instance()->GetExercisesSavedForSlot(t.PlayerId(), 0, 1, "slot_a");
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].successful);
}

// The catalogue holds a valid slot under another id, so the failure comes from the id and not from
// an empty catalogue. The log capture is created before Start in order to catch an error reported
// while opening, and closing the viewer afterwards checks that leaving writes no progress either.
TEST_F(VisorFichasSessionTest, AMissingSlotLeavesTheSpinnerAndSavesNothing) {
  t.AddSlot("slot_a", {{"buttons", false}}, 3, 2, 4);
  engine::LogCapture log;
  t.Start("slot_missing");
  t.Run(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "[VisorFichas_SC] ERROR: No se ha podido cargar la info del slot"));
  t.CloseViewer();
  EXPECT_FALSE(t.HasProgress("slot_missing"));
}

// An anchor and pivot of 0 place the side panel against the left edge, and the exercise area moves
// right to make room. The flying star panel must shift by the same amount, or the stars would
// start out of line with the card.
TEST_F(VisorFichasSessionTest, ALeftHandedPlayerGetsTheMirroredLayout) {
  t.AddSlot("slot_a", {{"buttons", false}}, 3, 2, 4);
  t.Start("slot_a", true);
  ASSERT_TRUE(t.WaitForCard());
  VisorFichas_UI& ui = *t.Ui();
  EXPECT_TRUE(ui.leftiesApplied());
  EXPECT_EQ(ui.rightPanel->rect().anchorMin.x, 0.0f);
  EXPECT_EQ(ui.rightPanel->rect().pivot.x, 0.0f);
  EXPECT_GT(ui.exerciseArea->rect().anchoredPosition.x, 0.0f);
  EXPECT_EQ(ui.flyingStarPanel->rect().anchoredPosition.x, ui.exerciseArea->rect().anchoredPosition.x);
  EXPECT_TRUE(ui.leftNotchBackground->activeSelf());
  EXPECT_FALSE(ui.rightNotchBackground->activeSelf());
  EXPECT_TRUE(ui.comodinesController->leftHanded);
}

}  // namespace
}  // namespace Tavol_Visores::testing_viewer
