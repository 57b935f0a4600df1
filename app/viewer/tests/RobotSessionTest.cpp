// The robot's training in the viewer, on virtual time over a real catalogue and a real database: points
// for first-try answers only, one wrong star per failed card, the level-up message holding the next card,
// the results and what is saved, leaving without saving, and years with too few or broken cards.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

#include "app/core/LanguageManager.h"
#include "app/robot/RobotManager.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/panels/StarController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/robot/FlotanteGameOverRobotController.h"
#include "app/viewer/robot/FlotanteRobotMessagesController.h"
#include "app/viewer/robot/VisorFichasRobot_SC.h"
#include "app/viewer/tests/ViewerTestWorld.h"
#include "engine/core/Log.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_Language::Language;
using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Robot::FlotanteGameOverRobotController;
using Tavol_Robot::FlotanteRobotMessagesController;
using Tavol_Robot::RobotLevel;
using Tavol_Robot::RobotLevel_SO;
using Tavol_Robot::RobotManager;
using Tavol_Visores::StarController;
using Tavol_Visores::testing_viewer::ViewerTestWorld;

// Builds a level covering 100 points, so a start of 0 gives 0 to 99. Its name exists in Spanish
// alone.
std::shared_ptr<const RobotLevel_SO> Level(RobotLevel level, float from, const char* name) {
  auto info = std::make_shared<RobotLevel_SO>();
  info->scoreRangeForLevel = {from, from + 99};
  info->level = level;
  info->levelDescription = {{Language::Esp, name}};
  return info;
}

// The second threshold can be lowered to make a level change reachable in a short session. With 3
// the ranges become 0 to 99 and 3 to 102, and three points are expected to give the second level.
std::vector<std::shared_ptr<const RobotLevel_SO>> TwoLevels(float secondFrom = 100) {
  return {Level(RobotLevel::PRINCIPIANTE, 0, "Principiante"),
          Level(RobotLevel::ELEMENTAL, secondFrom, "Elemental")};
}

// An empty reference, or an object without a Text, gives the same empty string as a blank text, so
// a comparison fails instead of crashing.
std::string TextOf(const engine::WeakRef<engine::GameObject>& object) {
  const engine::GameObject* o = object.get();
  const auto* text = o != nullptr ? o->GetComponent<engine::Text>() : nullptr;
  return text != nullptr ? text->text() : std::string();
}

struct SavedSession {
  int rows = 0;
  // Starts at -1 so that a session saved with zero points differs from no session at all.
  int numExercisesCompleted = -1;
  std::string idSlotRefuerzo;
  std::vector<std::string> failedSlots;
};

class RobotSessionTest : public ::testing::Test {
 protected:
  // The console switch is global to the process, so TearDown has to turn it back on for the tests
  // that follow.
  void SetUp() override { engine::Log::SetConsoleEnabled(false); }
  void TearDown() override { engine::Log::SetConsoleEnabled(true); }

  // Prepares the year's cards and the screen to return to, then starts the training and adds the
  // feedback texts. The texts go in last because the language manager is reached through its
  // instance, and they must be there before the results appear.
  void Begin(int cardsPerSession, int cardsInYear,
             std::vector<std::shared_ptr<const RobotLevel_SO>> levels = TwoLevels(),
             std::vector<std::string> alsoListed = {}) {
    // With zero cards no slot is added at all, which gives a year without cards.
    if (cardsInYear > 0) t.AddSlot("slot_robot", {{"buttons"}}, cardsInYear, 5, 3, {}, std::move(alsoListed));
    // The training returns to a scene of this name, so a bare one is registered for the tests to
    // arrive in.
    t.world.RegisterScene("Robot", [](engine::World& w) { w.CreateObject("RobotScreenStandIn"); });
    t.StartRobot(cardsPerSession, std::move(levels));
    auto& language = *Tavol_Language::LanguageManager::Instance();
    for (auto [id, text] :
         {std::pair{LocalizedTextsDefinitions::VISOR_ROBOT_EXCELENTE, "¡Excelente,"},
          std::pair{LocalizedTextsDefinitions::VISOR_ROBOT_EJERCICIO_EXCELENTE, "Perfecto."},
          std::pair{LocalizedTextsDefinitions::VISOR_ROBOT_MUY_BIEN, "¡Muy bien,"},
          std::pair{LocalizedTextsDefinitions::VISOR_ROBOT_ANIMO, "Sigue entrenando"},
          std::pair{LocalizedTextsDefinitions::VISOR_ROBOT_PUEDES_MEJORAR, "Puedes mejorar."}}) {
      // The first-line texts are stored without the player's name: "¡Excelente," gains the name
      // and a closing mark, and "Sigue entrenando" gains a comma and the name.
      language.listTranslations.push_back({id, {{Language::Esp, text}}});
    }
  }

  Tavol_Robot::VisorFichasRobot_SC& Robot() { return *t.Robot(); }

  // Plays one card: its answers in order (false wrong, true right), waiting for it first.
  void PlayCard(const std::vector<bool>& answers) {
    // A fatal failure here ends PlayCard alone; the test that called it continues.
    ASSERT_TRUE(t.WaitForCard());
    for (bool right : answers) {
      t.Answer(right);
      // A wrong answer is reported once its mark has shown.
      t.Run(right ? 0.1 : 0.8);
    }
  }

  std::vector<StarController::Look> Stars() {
    std::vector<StarController::Look> looks;
    // Items without a StarController are passed over, so the result lists the stars alone, in
    // panel order.
    for (engine::GameObject* item : t.Ui()->starsController->ItemObjects()) {
      if (auto* star = item->GetComponent<StarController>()) looks.push_back(star->look());
    }
    return looks;
  }

  // Reads the database file directly and read-only, so the tests see what reached the disk and not
  // what the managers hold in memory. The file has to exist even when no session was saved.
  SavedSession Saved() {
    SavedSession saved;
    SQLite::Database db((t.dir.path() / "data" / "database.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement sessions(db, "SELECT numExercisesCompleted, idSlotRefuerzo FROM RobotSessions");
    while (sessions.executeStep()) {
      ++saved.rows;
      // Overwritten by each row, so the values belong to the last one; the tests check the row
      // count to be sure there is just one.
      saved.numExercisesCompleted = sessions.getColumn(0).getInt();
      saved.idSlotRefuerzo = sessions.getColumn(1).isNull() ? "" : sessions.getColumn(1).getString();
    }
    // Takes the failed slots of every session in the file, which is enough because a test plays a
    // single one.
    SQLite::Statement failed(db, "SELECT idSlot FROM RobotSlotsFailedBySession");
    while (failed.executeStep()) saved.failedSlots.push_back(failed.getColumn(0).getString());
    return saved;
  }

  ViewerTestWorld t;
};

struct ResultsCase {
  const char* name;
  int cards;
  int failedFirst;  // the first cards of the session are failed once, then solved
  const char* line1;
  const char* line2;
};

// Joins the session helpers to a table of cases, so each case runs in a fresh world.
class RobotResultsTest : public RobotSessionTest, public ::testing::WithParamInterface<ResultsCase> {};

// The feedback lines by first-try points (20; 10 to 19; 0 to 9), the figures, the score, what is saved
// and the reinforcement part shown only when something was failed.
TEST_P(RobotResultsTest, ResultsAndSavedSessionFollowTheFirstTryPoints) {
  const ResultsCase& c = GetParam();
  // Four spare cards keep the year from limiting the length of the session.
  Begin(c.cards, c.cards + 4);
  // Read before any card is played, so the later checks measure the gain and do not assume a score
  // of zero.
  const int scoreBefore = RobotManager::Instance()->GetCurrentScore();
  for (int card = 0; card < c.cards; ++card) {
    if (card < c.failedFirst) {
      PlayCard({false, true});
    } else {
      PlayCard({true});
    }
  }
  // A card solved after a mistake earns nothing: 20 cards with 8 failed first give 12 points.
  const int points = c.cards - c.failedFirst;
  ASSERT_TRUE(t.RunUntil([this] { return t.Ui()->flotanteGameOverRobotController->IsShown(); }, 5));
  FlotanteGameOverRobotController& results = *t.Ui()->flotanteGameOverRobotController;
  EXPECT_EQ(TextOf(results.txtNumFichasSuccess), std::to_string(points));
  EXPECT_EQ(TextOf(results.txtNumFichasFailed), std::to_string(c.failedFirst));
  EXPECT_EQ(TextOf(results.txtScore), std::to_string(scoreBefore + points));
  EXPECT_EQ(TextOf(results.txtFeedbackLine1), c.line1);
  EXPECT_EQ(TextOf(results.txtFeedbackLine2), c.line2);
  // The reinforcement part is expected exactly when something failed, and the saved slot below
  // follows the same condition.
  EXPECT_EQ(results.panelRefuerzo->activeSelf(), c.failedFirst > 0);

  const SavedSession saved = Saved();
  EXPECT_EQ(saved.rows, 1);
  EXPECT_EQ(saved.numExercisesCompleted, points);
  EXPECT_EQ(saved.idSlotRefuerzo, c.failedFirst > 0 ? "slot_robot" : "");
  // One row per failed card, even though they share a slot: 8 failures give 8 rows of
  // "slot_robot".
  EXPECT_EQ(saved.failedSlots.size(), static_cast<std::size_t>(c.failedFirst));
  EXPECT_EQ(RobotManager::Instance()->GetCurrentScore(), scoreBefore + points);
  // A finished session uses up the day's training.
  EXPECT_FALSE(RobotManager::Instance()->CanTrainToday());
}

// The cases give 20, 12 and 0 points, one for each first-line text. The names become part of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RobotResultsTest,
    ::testing::Values(ResultsCase{"TwentyAtTheFirstTry", 20, 0, "¡Excelente, Luna!", "Perfecto."},
                      ResultsCase{"TwelveOfTwenty", 20, 8, "¡Muy bien, Luna!", "Puedes mejorar."},
                      ResultsCase{"NoneOfTen", 10, 10, "Sigue entrenando, Luna", "Puedes mejorar."}),
    [](const ::testing::TestParamInfo<ResultsCase>& info) { return info.param.name; });

// The card is counted as failed at the first mistake and not again at the second, and solving it
// later does not turn it back into a point.
TEST_F(RobotSessionTest, ACardFailedTwiceThenSolvedIsOneWrongStarOneFailureAndNoPoint) {
  Begin(3, 6);
  PlayCard({false, false, true});
  EXPECT_EQ(Robot().numFailsInRobotSession, 1);
  EXPECT_EQ(Robot().numExercisesCompletedWithSuccess, 0);
  PlayCard({true});
  PlayCard({true});
  ASSERT_TRUE(t.RunUntil([this] { return Robot().sessionSaved(); }, 5));
  // The save does not wait for the star animation, so the stars are read after some extra time.
  t.Run(2);  // the last flying star lands
  EXPECT_EQ(Stars(),
            (std::vector<StarController::Look>{StarController::Look::Failed, StarController::Look::Enabled,
                                               StarController::Look::Enabled}));
  // Three cards less the failed one leave two points.
  EXPECT_EQ(Robot().robotScore, 2);
  EXPECT_EQ(Saved().failedSlots, (std::vector<std::string>{"slot_robot"}));
}

TEST_F(RobotSessionTest, ALevelReachedOnTheThirdCardHoldsTheFourthUntilTheMessageIsAccepted) {
  // The second level starts at 3 points, which three right answers reach with two cards still to
  // play.
  Begin(5, 8, TwoLevels(3));
  for (int card = 0; card < 3; ++card) PlayCard({true});
  FlotanteRobotMessagesController& messages = *t.Ui()->flotanteRobotMessagesController;
  // PlayCard has already run 0.1 s after the answer, so the message is absent at about 1.3 s and
  // present by 1.7 s.
  t.Run(1.2);
  EXPECT_FALSE(messages.IsShown());
  t.Run(0.4);
  ASSERT_TRUE(messages.IsShown());
  EXPECT_EQ(messages.mode, FlotanteRobotMessagesController::TMode::LEVEL_CHANGED);
  EXPECT_FALSE(messages.btnCancel->activeSelf());
  // A long wait without an answer must not let the fourth card through; the count stays at three.
  t.Run(5);
  EXPECT_EQ(Robot().fichasShown(), 3);
  messages.ClickBtnAccept();
  ASSERT_TRUE(t.WaitForCard());
  EXPECT_EQ(Robot().fichasShown(), 4);
  // Gives the message time to close before it is checked, since the next card may appear sooner.
  t.Run(0.5);
  EXPECT_FALSE(messages.IsShown());
}

// One point is earned before leaving, so the zero score and the absent row show that it was
// dropped, not that there was nothing to save.
TEST_F(RobotSessionTest, LeavingAndConfirmingSavesNothingAndKeepsTodaysSession) {
  Begin(3, 6);
  PlayCard({true});
  t.Run(0.5);
  t.Ui()->ClickBtnBackToRobotScene();
  FlotanteRobotMessagesController& messages = *t.Ui()->flotanteRobotMessagesController;
  ASSERT_TRUE(messages.IsShown());
  EXPECT_EQ(messages.mode, FlotanteRobotMessagesController::TMode::EXIT);
  // In EXIT mode accepting means leaving; the scene change follows within the 2 s allowed.
  messages.ClickBtnAccept();
  ASSERT_TRUE(t.RunUntil([this] { return t.world.activeSceneName() == "Robot"; }, 2));
  EXPECT_EQ(Saved().rows, 0);
  EXPECT_EQ(RobotManager::Instance()->GetCurrentScore(), 0);
  EXPECT_TRUE(RobotManager::Instance()->CanTrainToday());
}

// Cancelling must leave the session playable, so both cards are then solved and the save is
// awaited.
TEST_F(RobotSessionTest, CancellingTheLeaveWarningStaysOnTheCard) {
  Begin(2, 4);
  ASSERT_TRUE(t.WaitForCard());
  t.Ui()->ClickBtnBackToRobotScene();
  FlotanteRobotMessagesController& messages = *t.Ui()->flotanteRobotMessagesController;
  messages.ClickBtnCancel();
  t.Run(0.5);
  EXPECT_FALSE(messages.IsShown());
  PlayCard({true});
  PlayCard({true});
  EXPECT_TRUE(t.RunUntil([this] { return Robot().sessionSaved(); }, 5));
}

// A year with fewer cards than a session asks for, cards listed twice and a card the catalogue lacks: the
// session takes every card it can show, once each, and ends normally.
TEST_F(RobotSessionTest, AShortYearWithRepeatedAndMissingCardsGivesAShorterSessionThatEnds) {
  // The year's three cards and three extra entries make six: two are repeats and one is unknown,
  // which leaves three to show.
  Begin(10, 3, TwoLevels(), {"slot_robot_f0", "slot_robot_f1", "no_such_card"});
  // The session length is read after the preload, when the cards that cannot be shown have been
  // left out.
  ASSERT_TRUE(t.RunUntil([this] { return Robot().preloadFinished(); }, 10));
  EXPECT_EQ(Robot().numExercisesForSession(), 3);
  std::vector<std::string> shown;
  for (int card = 0; card < 3; ++card) {
    ASSERT_TRUE(t.WaitForCard());
    shown.push_back(Robot().currentFichaInfoForRobot->idFicha);
    PlayCard({true});
  }
  // The cards may come in any order, so the ids are sorted before the comparison; a repeated card
  // would still show up as a difference.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"slot_robot_f0", "slot_robot_f1", "slot_robot_f2"}));
  ASSERT_TRUE(t.RunUntil([this] { return Robot().sessionSaved(); }, 5));
  EXPECT_EQ(Saved().numExercisesCompleted, 3);
}

// With nothing to show, the viewer has to leave by itself: no button is pressed here, and no
// session row is written.
TEST_F(RobotSessionTest, AYearWithoutCardsSendsTheChildBackToTheRobotScreen) {
  Begin(5, 0);
  ASSERT_TRUE(t.RunUntil([this] { return t.world.activeSceneName() == "Robot"; }, 10));
  EXPECT_EQ(Saved().rows, 0);
}

}  // namespace
