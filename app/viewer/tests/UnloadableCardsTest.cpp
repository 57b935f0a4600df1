// Cards that cannot be loaded: the slot session leaves each one out (with a log line) and goes on with
// the others; a slot with none that loads tells the child and leads back to the slot selection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "app/core/BuiltInTexts.h"
#include "app/core/SpinnerController.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichasTesting_SC.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/panels/FlotanteRegalosController.h"
#include "app/viewer/tests/ViewerTestWorld.h"
#include "engine/core/Log.h"
#include "engine/input/BackAction.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Text.h"

namespace Tavol_Visores::testing_viewer {
namespace {

using nlohmann::json;

constexpr const char* kButtonsType = "FichaSelectionWithButtons_SO";

// A whole, good card of the buttons kind, as the slot's own cards are.
std::string GoodButtonsCard(const std::string& id) {
  return json{
      {"id", id},
      {"idSlot", "slot_a"},
      {"enunciado", "Enunciado"},
      {"textoPlanteamiento", "Planteamiento"},
      {"locucionEnunciadoSlot", nullptr},
      {"locucionPlanteamiento", nullptr},
      {"tipo", "SELECCION_CON_BOTONES"},
      {"imagen", "pictures/test"},
      {"listButtons", json::array({{{"id", "a"}, {"texto", "baca"}}, {{"id", "b"}, {"texto", "vaca"}}})},
      {"idItemCorrecto", "b"}}
      .dump();
}

std::string File(const std::string& id) { return std::string("defs/") + kButtonsType + "/" + id + ".json"; }

// One kind of card definition that cannot be loaded, added to the catalogue under `id`.
struct BadCard {
  const char* name;
  std::function<void(testsupport::TestCatalogue&, const std::string& id)> add;
};

const std::vector<BadCard>& BadCards() {
  static const std::vector<BadCard> cards = {
      {"an empty file", [](testsupport::TestCatalogue& c,
                           const std::string& id) { c.Add(id, kButtonsType, {"FREEMIUM"}, "", File(id)); }},
      {"a file cut short",
       [](testsupport::TestCatalogue& c, const std::string& id) {
         const std::string whole = GoodButtonsCard(id);
         c.Add(id, kButtonsType, {"FREEMIUM"}, whole.substr(0, whole.size() / 2), File(id));
       }},
      {"text that is not UTF-8",
       [](testsupport::TestCatalogue& c, const std::string& id) {
         std::string text = GoodButtonsCard(id);
         text.replace(text.find("Enunciado"), 9,
                      "Enunci\xff\xfe"
                      "do");
         c.Add(id, kButtonsType, {"FREEMIUM"}, text, File(id));
       }},
      {"a file that does not match its manifest entry",
       [](testsupport::TestCatalogue& c, const std::string& id) {
         c.Add(id, kButtonsType, {"FREEMIUM"}, GoodButtonsCard(id), File(id));
         std::string other = GoodButtonsCard(id);
         other.replace(other.find("vaca"), 4, "VACA");
         c.SetFileBytes(id, other);
       }},
      {"a definition of another type",
       [](testsupport::TestCatalogue& c, const std::string& id) {
         c.AddDefinition(
             id, "AvatarItem_SO", {"FREEMIUM"},
             json{{"id", id}, {"categoriaAvatarItem", "Gorro"}, {"nombreRegalo", "Gorro"}}.dump());
       }},
      {"an id the catalogue does not have", [](testsupport::TestCatalogue&, const std::string&) {}},
  };
  return cards;
}

class UnloadableCardsTest : public ::testing::Test {
 protected:
  UnloadableCardsTest() { Fresh(); }

  // A new world for the next case (the one before goes first: the managers are single instances).
  void Fresh() {
    own_.reset();
    own_ = std::make_unique<ViewerTestWorld>();
    own_->world.RegisterScene("SlotSelection",
                              [](engine::World& w) { w.CreateObject("SlotSelectionStandIn"); });
  }

  // Plays right answers until the slot is completed; returns the cards shown, in order.
  std::vector<std::string> PlayToThePrize() {
    ViewerTestWorld& t = *own_;
    std::vector<std::string> shown;
    while (!t.Ui()->flotanteRegalosController->IsShown()) {
      if (!t.WaitForCard()) break;
      shown.push_back(t.Session()->currentFichaId());
      t.Answer(true);
      t.RunUntil([&t] {
        return t.Ui()->flotanteRegalosController->IsShown() ||
               t.Current()->GetStatus() != Tavol_Content::FichaStatus::Completed;
      });
    }
    return shown;
  }

  std::unique_ptr<ViewerTestWorld> own_;
};

// Three good cards and one bad one, which the draw reaches before the fourth star at the latest: the
// session plays the good ones, one of them twice, and completes the slot.
TEST_F(UnloadableCardsTest, OneBadCardAmongGoodOnesIsLeftOutAndTheSlotIsCompleted) {
  for (const BadCard& bad : BadCards()) {
    SCOPED_TRACE(bad.name);
    Fresh();
    ViewerTestWorld& t = *own_;
    bad.add(t.catalogue, "slot_a_bad");
    t.AddSlot("slot_a", {{"buttons", false}}, 3, 4, 4, {"item_gorro_test"}, {"slot_a_bad"});
    engine::LogCapture log;
    t.Start("slot_a");
    const std::vector<std::string> shown = PlayToThePrize();
    ASSERT_TRUE(t.Ui()->flotanteRegalosController->IsShown());
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()),
              (std::set<std::string>{"slot_a_f0", "slot_a_f1", "slot_a_f2"}));
    EXPECT_EQ(t.Session()->unloadableFichas(), std::vector<std::string>{"slot_a_bad"});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[VisorFichas_SC] ERROR: No se ha podido cargar la ficha: slot_a_bad; se sigue "
                             "con otra"));
    EXPECT_FALSE(t.Session()->noFichas());
    EXPECT_EQ(t.StoredStars("slot_a"), 4);
  }
}

// One good card among every kind of bad one: whichever comes first, the good card is found and played.
TEST_F(UnloadableCardsTest, OneGoodCardAmongBadOnesIsFoundAndPlayed) {
  ViewerTestWorld& t = *own_;
  std::vector<std::string> bads;
  for (std::size_t i = 0; i < BadCards().size(); ++i) {
    const std::string id = "slot_a_bad" + std::to_string(i);
    BadCards()[i].add(t.catalogue, id);
    bads.push_back(id);
  }
  t.AddSlot("slot_a", {{"buttons", false}}, 1, 2, 4, {"item_gorro_test"}, bads);
  t.Start("slot_a");
  EXPECT_EQ(PlayToThePrize(), (std::vector<std::string>{"slot_a_f0", "slot_a_f0"}));
  std::vector<std::string> left = t.Session()->unloadableFichas();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, bads);
  EXPECT_EQ(t.StoredStars("slot_a"), 2);
}

// A slot none of whose cards loads: the spinner goes, the child reads the word, and a tap anywhere, on
// its button or the back key leads back to the slot selection; the slot's progress is left as stored.
TEST_F(UnloadableCardsTest, ASlotWithNoCardThatLoadsTellsTheChildAndLeadsBackToTheSlots) {
  struct Case {
    const char* name;
    std::function<void(ViewerTestWorld&)> prepare;
    std::string slot;
    const char* leaveBy;  // the object tapped, or "back" for the back key
  };
  const std::vector<Case> cases = {
      {"only bad cards",
       [](ViewerTestWorld& w) {
         std::vector<std::string> bads;
         for (std::size_t i = 0; i < BadCards().size(); ++i) {
           bads.push_back("slot_a_bad" + std::to_string(i));
           BadCards()[i].add(w.catalogue, bads.back());
         }
         w.AddSlot("slot_a", {{"buttons", false}}, 0, 2, 4, {"item_gorro_test"}, bads);
       },
       "slot_a", "BtnContinuar"},
      {"no cards listed",
       [](ViewerTestWorld& w) {
         w.AddSlot("slot_a", {{"buttons", false}}, 0, 2, 4);
       },
       "slot_a", "CanvasSinFichas"},
      {"only ids the catalogue does not have",
       [](ViewerTestWorld& w) {
         w.AddSlot("slot_a", {{"buttons", false}}, 0, 2, 4, {"item_gorro_test"}, {"nada_1", "nada_2"});
       },
       "slot_a", "back"},
      {"a slot the catalogue does not have",
       [](ViewerTestWorld& w) {
         w.AddSlot("slot_a", {{"buttons", false}}, 2, 2, 4);
       },
       "slot_z", "BtnContinuar"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Fresh();
    ViewerTestWorld& t = *own_;
    test.prepare(t);
    engine::LogCapture log;
    t.Start(test.slot);
    ASSERT_TRUE(t.RunUntil([&t] { return t.Ui()->noFichasMessageShown(); }, 10));
    EXPECT_TRUE(t.Session()->noFichas());
    EXPECT_FALSE(t.Ui()->spinner->IsSpinning());
    EXPECT_EQ(t.Ui()->txtNoFichas->GetComponent<engine::Text>()->text(),
              "¡Vaya! Estas fichas no se pueden abrir ahora. Elige otras.");
    EXPECT_EQ(t.Ui()->txtBtnNoFichas->GetComponent<engine::Text>()->text(), "CONTINUAR");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "No se puede cargar ninguna ficha del slot " + test.slot));
    t.Run(2);
    EXPECT_TRUE(t.Ui()->noFichasMessageShown()) << "the word stays until the child leaves";
    EXPECT_EQ(t.world.activeSceneName(), "");
    if (std::string(test.leaveBy) == "back") {
      engine::BackAction* back = engine::CurrentBackAction(t.world);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->gameObject().name(), "CanvasSinFichas");
      back->Run();
    } else {
      engine::GameObject* target =
          t.world.FindPath(std::string("VisorFichas/FlotanteSinFichas/CanvasSinFichas") +
                           (std::string(test.leaveBy) == "BtnContinuar" ? "/BtnContinuar" : ""));
      ASSERT_NE(target, nullptr);
      target->GetComponent<engine::Button>()->Click();
    }
    ASSERT_TRUE(t.RunUntil([&t] { return t.world.activeSceneName() == "SlotSelection"; }, 2));
    EXPECT_FALSE(t.HasProgress(test.slot)) << "nothing was played, nothing is stored";
  }
}

// The card review skips a card that cannot be loaded for the next one of its list, and says so once a
// whole round of the list has none that loads.
TEST_F(UnloadableCardsTest, TheCardReviewSkipsBadCardsAndSaysSoWhenNoneLoads) {
  ViewerTestWorld& t = *own_;
  BadCards()[0].add(t.catalogue, "bad_empty");
  BadCards()[2].add(t.catalogue, "bad_utf8");
  t.AddSlot("slot_r", {{"buttons", false}}, 2, 2, 4);
  t.Start("slot_r");
  t.CloseViewer();
  t.OpenTesting({"bad_empty", "slot_r_f0", "bad_utf8", "slot_r_f1"});
  VisorFichasTesting_SC& review = *t.Testing();
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.RunUntil([&] { return review.fichasShown() == i + 1; }));
    shown.push_back(review.currentFichaId());
    t.Answer(true);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"slot_r_f0", "slot_r_f1", "slot_r_f0"}));
  EXPECT_FALSE(t.Ui()->noFichasMessageShown());

  t.OpenTesting({"bad_empty", "bad_utf8", "nada"});
  ASSERT_TRUE(t.RunUntil([&t] { return t.Ui()->noFichasMessageShown(); }, 10));
  EXPECT_EQ(t.Testing()->fichasShown(), 0);
  EXPECT_FALSE(t.Ui()->spinner->IsSpinning());
}

}  // namespace
}  // namespace Tavol_Visores::testing_viewer
