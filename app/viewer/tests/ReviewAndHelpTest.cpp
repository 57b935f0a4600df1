/*
 * Checks two parts of the viewer outside normal play: the review mode that runs through a given
 * list of cards, and the help panel's opening and closing. Both tests start a slot in a test world
 * and advance its clock by hand. The review test must close the normal viewer before it opens the
 * other one.
 */
#include <gtest/gtest.h>

#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichasTesting_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/framework/HelpController.h"
#include "app/viewer/panels/ComodinesController.h"
#include "app/viewer/panels/StarController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/tests/ViewerTestWorld.h"
#include "engine/widgets/CanvasGroup.h"

namespace Tavol_Visores::testing_viewer {
namespace {

TEST(ReviewViewerTest, ShowsTheListInOrderWrapsAroundAndStoresNothing) {
  ViewerTestWorld t;
  t.AddSlot("slot_r", {{"buttons", false}, {"numeric", false}, {"verbsV", false}}, 3, 3, 4);
  t.Start("slot_r");
  t.CloseViewer();
  t.OpenTesting({"slot_r_f0", "slot_r_f1", "slot_r_f2"});
  VisorFichasTesting_SC& review = *t.Testing();
  std::vector<std::string> shown;
  // Four rounds over three cards, so the last round shows the wrap back to the first.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(t.RunUntil([&] { return review.fichasShown() == i + 1; }));
    shown.push_back(review.currentFichaId());
    t.Answer(i % 2 == 0);  // a wrong answer costs nothing here
    t.Run(0.6);
    // Rounds 1 and 3 begin with a wrong answer. They need a right one after it, or the card would
    // stay and the next round would wait in vain.
    if (i % 2 == 1) t.Answer(true);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"slot_r_f0", "slot_r_f1", "slot_r_f2", "slot_r_f0"}));
  EXPECT_EQ(t.Ui()->slotName(), "TESTING DE FICHAS");
  EXPECT_FALSE(t.Ui()->comodinesController->gameObject().activeSelf());
  EXPECT_EQ(t.Ui()->starsController->Items().size(), 3u) << "one star per card, no prize";
  const auto rows =
      Tavol_Storage::StorageManager::Instance()->GetExercisesSavedForSlot(t.PlayerId(), 0, 1, "slot_r");
  EXPECT_TRUE(rows.empty());
}

TEST(HelpPanelTest, OpensWithTheSlotTextAndASecondCloseWhileClosingIsIgnored) {
  ViewerTestWorld t;
  t.AddSlot("slot_h", {{"buttons", false}}, 2, 2, 4);
  t.Start("slot_h");
  ASSERT_TRUE(t.WaitForCard());
  HelpController& help = *t.Ui()->helpController;
  EXPECT_EQ(help.helpText(), "Ayuda del slot");
  t.Ui()->ClickBtnHelp();
  t.Run(0.25);
  ASSERT_TRUE(help.IsOpen());
  EXPECT_FLOAT_EQ(help.canvasHelp->GetComponent<engine::CanvasGroup>()->alpha, 1.0f);
  help.OnClickClose();
  t.Run(0.1);
  help.OnClickClose();  // ignored: the first close is under way
  EXPECT_TRUE(help.blocked());
  // This reaches 0.3 s after the first tap and the next step 0.45 s, between the 0.4 s of a single
  // close and the 0.5 s of a restarted one.
  t.Run(0.2);
  EXPECT_TRUE(help.IsOpen()) << "still fading out";
  t.Run(0.15);
  EXPECT_FALSE(help.IsOpen()) << "closed 0.4 s after the first tap; a restarted close would end at 0.5 s";
}

}  // namespace
}  // namespace Tavol_Visores::testing_viewer
