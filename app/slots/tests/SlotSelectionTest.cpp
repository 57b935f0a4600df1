/*
 * Drives the slot selection screen in a simulated world and checks what a player would see: pages,
 * dots, locked slots, reinforcement marks and the scene a tap opens. The fixture writes a small
 * catalogue into a temporary folder, loads it as the asset catalogue and registers the screen and
 * viewer scenes. Tests that need another area, course or current slot set it on AppManager before
 * Open(), then act through the screen or its TouchPad. Time passes only when the world is stepped
 * or run, so animations and scene changes need a RunFor before their result is checked.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/SceneLoadManager.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/SlotSelectionScene.h"
#include "app/slots/SlotSelection_SC.h"
#include "app/slots/TouchPad.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/PointerEvents.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/UiSpace.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Tavol_SlotSelection::SlotController;
using Tavol_SlotSelection::SlotSelection_SC;
using Tavol_SlotSelection::TouchPad;

// The arguments are pasted into the JSON without escaping, so an id or area holding a quote or a
// backslash would give a broken definition.
std::string SlotJson(const std::string& id, int numero, const char* area, bool blocked) {
  return R"({"id": ")" + id + R"(", "numero": )" + std::to_string(numero) +
         R"(, "curso": 1, "nombre": "Slot )" + std::to_string(numero) + R"(", "categoria": ")" + area +
         R"(", "icono": "pictures/icono",
         "NumFichasAResolver": 4, "idFichasEnEsteSlot": ["f1"], "numComodines": 4, "blocked": )" +
         (blocked ? "true" : "false") + "}";
}

// The real slot screen over a folder catalogue: the first course with 13 spelling slots and 2 grammar
// ones (the second locked), a second course without slots; the viewer is a stand-in scene.
class SlotSelectionTest : public ::testing::Test {
 protected:
  // The files must be complete on disk (Write) before the AssetCatalogue is built over their
  // folder, and the scenes must be registered before Open() loads one by name.
  SlotSelectionTest() : source(dir / "catalogue") {
    engine::Log::SetConsoleEnabled(false);
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
    // Collects the quoted ids for the course's list, growing as "ort_1", "ort_2" and so on; the
    // comma goes in front of each id but the first, so none is left trailing.
    std::string ids;
    for (int n = 1; n <= 13; ++n) {
      const std::string id = "ort_" + std::to_string(n);
      source.AddDefinition(id, "Slot_SO", {"FREEMIUM"}, SlotJson(id, n, "ORTOGRAFIA", false));
      ids += (ids.empty() ? "\"" : ", \"") + id + "\"";
    }
    source.AddDefinition("gra_1", "Slot_SO", {"FREEMIUM"}, SlotJson("gra_1", 1, "GRAMATICA", false));
    source.AddDefinition("gra_2", "Slot_SO", {"PREMIUM"}, SlotJson("gra_2", 2, "GRAMATICA", true));
    // A broken definition in the list: reported, the others still show.
    source.Add("broken", "Slot_SO", {"FREEMIUM"}, "{not json");
    // The list names "broken" and a second "ort_1" on purpose: 13 spelling slots must come out of
    // 15 such entries.
    source.AddDefinition(
        "curso_pri", "Curso_SO", {"PRELOAD"},
        R"({"curso": "Primero", "descripcion": [], "primaryColor": "#F2B705", "secondaryColor": "#FFF3C4",
                             "idSlotsEnEsteCurso": [)" +
            ids + R"(, "gra_1", "gra_2", "broken", "ort_1"]})");
    source.AddDefinition("curso_seg", "Curso_SO", {"PRELOAD"},
                         R"({"curso": "Segundo", "descripcion": [], "idSlotsEnEsteCurso": []})");
    source.AddSprite("pictures/icono", {"FREEMIUM"}, 8, 8);
    source.Write();
    engine::AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
    Tavol_Content::RegisterContentDefinitions(*catalogue);
    // The lambda looks the pointer up at each call, so it follows whatever the catalogue member
    // holds at that moment.
    Tavol_Utils::InterfaceArt::Provide(world, [this] { return catalogue.get(); });
    world.RegisterScene("VisorFichas", [this](engine::World& w) {
      ++viewerOpened;
      w.CreateObject("Viewer");
    });
    Tavol_SlotSelection::RegisterSlotSelectionScene(world);
    engine::World::BuildScope scope(world);
    engine::GameObject& app = world.CreateObject("AppManager");
    app.AddComponent<Tavol_Utils::AppManager>();
    world.DontDestroyOnLoad(app);
    world.DontDestroyOnLoad(Tavol_Utils::SceneLoadManager::Create(world).gameObject());
  }
  // The managers are reached through static state that outlives a test. This body runs before the
  // members are destroyed, so the managers are reset while the world still exists.
  ~SlotSelectionTest() override {
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Utils::SceneLoadManager::ResetForTests();
  }

  // Loads the screen and returns it once it reports ready. The extra second lets the buttons
  // finish appearing, so tests can compare scales and positions with their final values.
  SlotSelection_SC& Open() {
    world.LoadScene("SlotSelection");
    world.Step();
    auto* screen = world.FindObjectOfType<SlotSelection_SC>();
    EXPECT_TRUE(testsupport::StepUntil(world, [screen] { return screen->ready(); }));
    world.RunFor(1.0);
    return *screen;
  }
  // Dereferences the search result directly, so it may be called only after Open() has put a
  // TouchPad in the world.
  TouchPad& Pad() const { return *world.FindObjectOfType<TouchPad>(); }
  SlotController& Slot(SlotSelection_SC& screen, std::size_t index) const {
    return *screen.listSlotControllers.at(index).get();
  }
  // A negative dx drags to the left, towards the next page. The 0.6 seconds let the scroll finish,
  // so the next swipe starts from a panel at rest.
  void Swipe(float dx) {
    engine::PointerEventData data;
    data.pressPosition = {700, 400};
    data.position = {700 + dx, 400};
    Pad().OnBeginDrag(data);
    Pad().OnEndDrag(data);
    world.RunFor(0.6);
  }

  // The order of these members matters: source is built inside dir, and since destruction runs
  // backwards, the catalogue goes before the world it was given and the folder goes last.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  // Mutable so that the const helper Pad() can search it.
  mutable engine::World world;
  std::unique_ptr<engine::AssetCatalogue> catalogue;
  int viewerOpened = 0;
};

// A page holds 12 slots, so 13 give a full first page and a second one with "ort_13" alone.
TEST_F(SlotSelectionTest, ThirteenSlotsMakeTwoPagesAndBrokenOrRepeatedOnesAreLeftOut) {
  SlotSelection_SC& screen = Open();
  // The counts are asserted, not just expected, because the lines below index into both lists.
  ASSERT_EQ(screen.listSlotControllers.size(), 13u);
  ASSERT_EQ(screen.listPages.size(), 2u);
  EXPECT_EQ(screen.dictSlotsByArea[Tavol_Content::Area::GRAMATICA].size(), 2u);
  EXPECT_EQ(screen.listPages[0]
                .get()
                ->GetComponent<Tavol_SlotSelection::PageWithSlotsController>()
                ->listSlots.size(),
            12u);
  EXPECT_EQ(screen.listPages[1]
                .get()
                ->GetComponent<Tavol_SlotSelection::PageWithSlotsController>()
                ->GetSlotsIdsAtThisPage(),
            (std::vector<std::string>{"ort_13"}));
  EXPECT_EQ(Pad().listNavigators.size(), 2u);
  // Every button is revealed.
  EXPECT_FLOAT_EQ(Slot(screen, 12).gameObject().rect().localScale.x, 1.0f);
}

// Checks both sides of the threshold: a drag of 49 pixels leaves the page and one of 50 changes
// it.
TEST_F(SlotSelectionTest, ASwipeOfFiftyPixelsChangesPageAndFortyNineDoesNot) {
  Open();
  Swipe(-49);
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 0);
  Swipe(60);  // towards the previous page, from the first: nothing
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 0);
  Swipe(-50);
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 1);
  Swipe(-200);  // past the last: nothing
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 1);
  // The panel has moved by one page width.
  EXPECT_FLOAT_EQ(Pad().trPanelToMoveWhenDragging.get()->rect().anchoredPosition.x, -Pad().offsetForScroll);
  // Two quick taps on "previous" scroll one page.
  Pad().ClickPrevious();
  Pad().ClickPrevious();
  world.RunFor(0.6);
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 0);
}

// Both taps come before the world takes a step, so the second arrives while the first is still
// opening the viewer. Index 2 is "ort_3", whose id must survive the tap on "ort_4".
TEST_F(SlotSelectionTest, ASecondTapWhileTheViewerOpensIsIgnored) {
  SlotSelection_SC& screen = Open();
  screen.OnSlotClicked(Slot(screen, 2));
  screen.OnSlotClicked(Slot(screen, 3));
  world.RunFor(1.5);
  EXPECT_EQ(viewerOpened, 1);
  EXPECT_EQ(Tavol_Utils::AppManager::Instance()->CurrentSlotId, "ort_3");
}

TEST_F(SlotSelectionTest, ComingBackFromASlotOnTheSecondPageShowsThatPageAtOnce) {
  // Set before Open() because the screen picks its starting page from the current slot.
  Tavol_Utils::AppManager::Instance()->CurrentSlotId = "ort_13";
  Open();
  EXPECT_EQ(Pad().GetCurrentPageShowing(), 1);
  EXPECT_FLOAT_EQ(Pad().trPanelToMoveWhenDragging.get()->rect().anchoredPosition.x, -Pad().offsetForScroll);
}

TEST_F(SlotSelectionTest, ALockedSlotStartsTheDownloadAndLeavesTheOthersTappable) {
  Tavol_Utils::AppManager::Instance()->SetArea(Tavol_Content::Area::GRAMATICA);
  SlotSelection_SC& screen = Open();
  ASSERT_EQ(screen.listSlotControllers.size(), 2u);
  EXPECT_FALSE(Slot(screen, 0).IsSlotBlocked());
  ASSERT_TRUE(Slot(screen, 1).IsSlotBlocked());
  EXPECT_TRUE(Slot(screen, 1).iconCandado.get()->activeSelf());
  screen.OnSlotClicked(Slot(screen, 1));
  // A locked slot must not leave the buttons blocked, or the tap on the open slot below would be
  // ignored.
  EXPECT_FALSE(screen.blockedButtons);
  world.RunFor(1.0);
  EXPECT_EQ(viewerOpened, 0);
  screen.OnSlotClicked(Slot(screen, 0));
  world.RunFor(1.5);
  EXPECT_EQ(viewerOpened, 1);
}

TEST_F(SlotSelectionTest, ReinforcementMarksOnlyTheNamedSlots) {
  SlotSelection_SC& screen = Open();
  // "nadie" exists nowhere and "gra_1" belongs to the other area; both must be passed over without
  // effect. Indexes 1 and 12 are "ort_2" and "ort_13".
  screen.MarkRefuerzos({{"ort_2", 1}, {"ort_13", 1}, {"nadie", 1}, {"gra_1", 1}});
  for (std::size_t i = 0; i < screen.listSlotControllers.size(); ++i) {
    const bool marked = i == 1 || i == 12;
    EXPECT_EQ(Slot(screen, i).iconRepaso.get()->activeSelf(), marked) << i;
    if (marked) {
      EXPECT_FALSE(Slot(screen, i).imgSlotMedal.get()->gameObject().activeSelf()) << i;
    }
  }
}

TEST_F(SlotSelectionTest, ACourseWithoutSlotsShowsAnEmptyCompletedScreen) {
  Tavol_Utils::AppManager::Instance()->SetCurso(Tavol_Content::Curso::Segundo);
  SlotSelection_SC& screen = Open();
  EXPECT_TRUE(screen.listPages.empty());
  EXPECT_TRUE(Pad().listNavigators.empty());
  EXPECT_EQ(Pad().btnNext.get()->rect().localScale.x, 0.0f);
  // A course the catalogue does not have: no slots, the screen still finishes.
  Tavol_Utils::AppManager::Instance()->SetCurso(Tavol_Content::Curso::Sexto);
  // The course changes while the screen is already open; no scene is loaded again here.
  ASSERT_TRUE(testsupport::StepUntil(world, [&screen] { return screen.ready(); }));
  EXPECT_TRUE(screen.listSlotControllers.empty());
}

// Many pages: the dots shrink to stay inside their row (between the previous and next buttons), and past
// what fits at the smallest size the pages are counted in a text that follows the page shown.
TEST_F(SlotSelectionTest, PageDotsFitTheirRowAndTooManyPagesAreCounted) {
  SlotSelection_SC& screen = Open();
  engine::GameObject& row = *Pad().containerNavigator.get();
  const float width = engine::RectSizeOf(row).x;
  struct Case {
    std::size_t pages;
    bool counted;
  };
  // 17 and 18 are the two sides of the limit: 17 pages still get one dot each, 18 switch to the
  // counter.
  for (const Case c : {Case{2, false}, Case{17, false}, Case{18, true}, Case{30, true}}) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages");
    std::vector<engine::WeakRef<engine::GameObject>> pages;
    // The course has only two real pages, so they are repeated in turn to reach the count: for 17
    // pages, entries 0, 2, 4 and so on are the first page.
    for (std::size_t i = 0; i < c.pages; ++i) pages.push_back(screen.listPages[i % screen.listPages.size()]);
    Pad().SetTouchpadWithPages(pages, screen);
    world.RunFor(0.1);
    ASSERT_EQ(Pad().listNavigators.size(), c.counted ? 0u : c.pages);
    ASSERT_EQ(Pad().txtPageCounter.get() != nullptr, c.counted);
    if (c.counted) {
      EXPECT_EQ(Pad().txtPageCounter.get()->text(), "1 / " + std::to_string(c.pages));
      // Pages are numbered from 0 inside and from 1 in the text, so page 4 reads "5 / 18".
      Pad().MoveToPage(4, false);
      EXPECT_EQ(Pad().txtPageCounter.get()->text(), "5 / " + std::to_string(c.pages));
      continue;
    }
    for (const auto& dot : Pad().listNavigators) {
      const engine::Rect r = dot.get()->rect().RectInParent(engine::RectSizeOf(row));
      // The 0.01 allows for rounding in the float layout. Both edges are checked, so a dot may
      // stick out on neither side of the row.
      EXPECT_GE(r.x, -0.01f);
      EXPECT_LE(r.x + r.width, width + 0.01f);
      EXPECT_GE(r.width, c.pages == 2 ? 32.0f : 16.0f);
    }
  }
}

}  // namespace
