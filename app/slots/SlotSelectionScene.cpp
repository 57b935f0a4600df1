/*
 * Builds the slot selection screen as a tree of nodes and joins its controllers to one another.
 * BuildSlotSelection creates the root and SlotSelection_SC first, because the handlers and
 * translation pointers made further down refer to them; then come the bars, the course panel and
 * the paging area, and at the end the screen gets its references to them. Slot buttons and pages
 * are not created along with the screen: it receives two builder functions for them, and these
 * return their nodes inactive. Clicks reach the controllers through weak references, so a handler
 * whose target is gone does nothing.
 */
#include "app/slots/SlotSelectionScene.h"

#include <string>

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/ScreenKit.h"
#include "app/core/UI_Button_Two_States.h"
#include "app/core/UI_Effects.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "app/core/UnsavedProgressNotice.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/SlotSelection_SC.h"
#include "app/slots/TouchPad.h"
#include "app/storage/StorageManager.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/GridLayoutGroup.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace Tavol_SlotSelection {

namespace kit = Tavol_Utils::kit;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;
using Tavol_Language::LocalizedTextsDefinitions;

namespace {

// Space kept around the pages: they start 350 from the left, 200 from the top (190 + 10) and 100
// from the bottom. The bars to the right of the course panel take their position from kLeftColumn
// too, so a new width moves them along. The tabs' own offset is a plain number: they end at 110 +
// 84 = 194, just above the pages, and a smaller kTopBand would let the two overlap.
constexpr float kLeftColumn = 350;
constexpr float kTopBand = 190;
constexpr float kBottomBand = 100;
constexpr Color kPanelTint{1, 1, 1, 0.85f};

// Slot button: the course's secondary colour behind number, icon and name; the bar (or the tick and the
// medal) along the bottom; review mark, veil and padlock on top.
GameObject& BuildSlotButton(GameObject& parent) {
  // The button is 200 x 150, the same as the cell size in BuildPage. The positions below are
  // worked out for this size, so the two have to change together.
  GameObject& root = kit::Node(&parent, "Slot", At({0.5f, 0.5f}, {0, 0}, {200, 150}));
  engine::Image& face = kit::AddImage(root, "ui/btn_slot_up", Color::White(), true);
  auto& slot = root.AddComponent<SlotController>();
  slot.imgSlotBackground = &face;
  root.AddComponent<Tavol_UI::UI_Effects>();

  // What sits in this node moves as one when the button is pressed. The veil and the padlock hang
  // from the root instead, so they stay still.
  GameObject& content = kit::Node(&root, "Content", Stretch());
  GameObject& number =
      kit::ImageNode(&content, "Numero", At({0, 1}, {12, -12}, {46, 46}, {0, 1}), "ui/punto_activo");
  slot.txtSlotNumber = kit::TextNode(&number, "TxtNumero", Stretch(7, 7, 7, 7), "", 24, kit::kWhite)
                           .GetComponent<engine::Text>();
  GameObject& icon =
      kit::ImageNode(&content, "Icono", At({0.5f, 1}, {0, -10}, {60, 60}, {0.5f, 1}), "", Color::Clear());
  slot.imgSlotIcon = icon.GetComponent<engine::Image>();
  // Room for a name of two lines at a readable size between the icon and the bar, inside the frame.
  GameObject& name = kit::TextNode(
      &content, "TxtNombre", kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 31}, {-28, 48}}, "", 22, kit::kInk);
  // The name has a box 172 wide (200 - 28) that reaches from 31 to 79 above the bottom edge. The
  // bar ends at 12 + 18 = 30 and the icon starts at 150 - 10 - 60 = 80, so one unit is left on
  // either side; a taller box would run into one of them. Longer names shrink from 22 down to 16
  // before they run out of room.
  name.GetComponent<engine::Text>()->SetBestFit(true, 16, 22);
  name.GetComponent<engine::Text>()->SetLineSpacing(0.85f);
  slot.txtSlotName = name.GetComponent<engine::Text>();

  GameObject& bar = kit::ImageNode(&content, "Progreso", At({0.5f, 0}, {0, 12}, {150, 18}, {0.5f, 0}),
                                   "ui/barra_fondo", Color::White(), true);
  engine::Image& fill = kit::AddImage(kit::Node(&bar, "Relleno", Stretch(3, 3, 3, 3)), "ui/barra_relleno");
  // Progress is shown by how much of the picture is filled from the left, not by resizing the
  // node. Inside its margin of 3 the fill is 144 wide, so an amount of 0.5 shows 72 of it. Keeping
  // the picture's proportions would stop it from covering the whole bar, so that is turned off.
  fill.type = engine::ImageType::Filled;
  fill.fillMethod = engine::FillMethod::Horizontal;
  fill.fillOrigin = engine::FillOrigin::Left;
  fill.preserveAspect = false;
  slot.imgSlotProgress = &fill;
  // The slot gets the whole bar as well as the fill, since hiding the fill alone would leave the
  // empty background behind.
  slot.progressBar = &bar;
  slot.imgSlotCompleted =
      kit::ImageNode(&content, "Completado", At({0.5f, 0}, {0, 6}, {34, 34}, {0.5f, 0}), "ui/marca_acierto")
          .GetComponent<engine::Image>();
  // The medal and the review mark below take the same 50 x 50 square in the top right corner. The
  // review mark is created later, so it lies over the medal if both are shown.
  slot.imgSlotMedal =
      kit::ImageNode(&content, "Medalla", At({1, 1}, {-8, -8}, {50, 50}, {1, 1}), "ui/medalla")
          .GetComponent<engine::Image>();
  slot.iconRepaso =
      &kit::ImageNode(&content, "Repaso", At({1, 1}, {-8, -8}, {50, 50}, {1, 1}), "ui/icono_repaso");
  slot.velado = &kit::ImageNode(&root, "Velo", Stretch(4, 4, 10, 4), "ui/velo", Color::White(), true);
  slot.iconCandado = &kit::ImageNode(&root, "Candado", At({0.5f, 0.5f}, {0, 4}, {72, 72}), "ui/candado");

  // The pressed look, given by the touch pad: the pressed picture and the content pushed in.
  auto& press = root.AddComponent<Tavol_UI::UI_Button_Two_States>();
  press.image = &face;
  press.itemsToMove = {&content};
  if (auto* art = Tavol_Utils::InterfaceArt::Of(root.world())) {
    press.sprUp = art->Sprite("ui/btn_slot_up");
    press.sprDown = art->Sprite("ui/btn_slot_down");
  }
  // Without both pictures there is no pressed look to switch to. Blocking the button makes
  // TouchPad::OnPointerDown pass over it; taps still open the slot, because OnPointerClick looks
  // for the SlotController and not for this component.
  if (press.sprUp == nullptr || press.sprDown == nullptr) press.SetBlocked(true);
  // Leaves the face as the one part of the slot that a raycast can hit, so a finger on the icon or
  // the name gives a single hit for the slot. The loop also turns off the face itself, which is
  // why it is turned on again afterwards. Any graphic added to the slot has to be created before
  // this point to be covered.
  for (engine::Graphic* graphic : root.GetComponentsInChildren<engine::Graphic>(true))
    graphic->raycastTarget = false;
  face.raycastTarget = true;
  // Handed over hidden, so a button can be filled in before it is seen; it has to be activated by
  // whoever asked for it.
  root.SetActive(false);
  return root;
}

GameObject& BuildPage(GameObject& parent) {
  GameObject& page = kit::Node(&parent, "Page", Stretch());
  auto& controller = page.AddComponent<PageWithSlotsController>();
  // The container fits the grid exactly: 4 columns give 4 x 200 + 3 x 20 = 860, and 3 rows give 3
  // x 150 + 2 x 20 = 490. That makes 12 cells, which has to agree with
  // SlotSelection_SC::kMaxSlotsPerPage; a thirteenth slot would start a fourth row outside the
  // container.
  GameObject& container = kit::Node(&page, "Slots", At({0.5f, 0.5f}, {0, 0}, {860, 490}));
  auto& grid = container.AddComponent<engine::GridLayoutGroup>();
  grid.cellSize = {200, 150};
  grid.spacing = {20, 20};
  grid.constraint = engine::GridLayoutGroup::Constraint::FixedColumnCount;
  grid.constraintCount = 4;
  controller.trContainerSlots = &container;
  page.SetActive(false);
  return page;
}

}  // namespace

void BuildSlotSelection(engine::World& world) {
  GameObject& root = world.CreateObject(kSceneSlotSelection);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  // Added before the controllers, because they are given the address of its translations and the
  // handlers hold weak references to it.
  auto& screen = root.AddComponent<SlotSelection_SC>();
  kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_slots", Color{1.0f, 0.85f, 0.63f, 1}, false,
                 kit::ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->coverAspect = true;
  GameObject& safe = kit::Node(&root, "SafeArea", Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();

  // Back to the home screen.
  GameObject& back =
      kit::ButtonNode(&safe, "BtnBack", At({0, 1}, {24, -20}, {96, 96}, {0, 1}), "ui/btn_atras_up", nullptr);
  back.AddComponent<engine::BackAction>();  // Escape (Android back) presses it
  auto& goHome = back.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>();
  goHome.sceneName = "Home";
  engine::WeakRef<SlotSelection_SC> self(&screen);
  // Lets the screen do its own work before the scene changes; the change itself belongs to the
  // component on the button.
  goHome.OnBeforeSceneChanges.AddListener([self] {
    if (SlotSelection_SC* target = self.get()) target->OnBeforeGoToBackScene();
  });

  // Course buttons along the top.
  GameObject& courses =
      kit::Node(&safe, "BotoneraCursos", At({0.5f, 1}, {kLeftColumn / 2, -20}, {600, 84}, {0.5f, 1}));
  auto& botoneraCursos = courses.AddComponent<BotoneraCursosController>();
  // The buttons are 96 apart and centred on the row: the first is at (0 - 2.5) x 96 = -240 and the
  // last at 240. With a width of 84 there is a gap of 12 between them, and together they take 564
  // of the row's 600.
  for (int i = 0; i < 6; ++i) {
    const std::string label = std::to_string(i + 1) + "º";
    GameObject& button = kit::ButtonNode(&courses, "BtnCurso" + std::to_string(i + 1),
                                         At({0.5f, 0.5f}, {(static_cast<float>(i) - 2.5f) * 96, 0}, {84, 84}),
                                         "ui/btn_curso_off", nullptr);
    kit::TextNode(&button, "TxtCurso", Stretch(6, 6, 12, 6), label, 34, kit::kInk);
    auto& controller = button.AddComponent<BtnCursoController>();
    // The cast relies on the values of Curso running from 1 to 6 in the order of the buttons.
    controller.curso = static_cast<Tavol_Content::Curso>(i + 1);
    botoneraCursos.listBtnControllers.emplace_back(&controller);
    engine::WeakRef<BotoneraCursosController> row(&botoneraCursos);
    engine::WeakRef<BtnCursoController> me(&controller);
    // The click goes to the row together with the button that was pressed, so the row can treat
    // its buttons as one group. Both are checked, since either may be gone by then.
    button.GetComponent<engine::Button>()->onClick.AddListener([row, me] {
      if (row.get() != nullptr && me.get() != nullptr) row.get()->ClickBtnCurso(*me.get());
    });
  }

  // Area tabs.
  GameObject& areas =
      kit::Node(&safe, "BotoneraArea",
                kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {kLeftColumn / 2 - 10, -110}, {-kLeftColumn - 20, 84}});
  // The tabs' bar spans the part to the right of the course panel. With a parent of width W it is
  // W - 370 wide and its centre is moved 165 to the right, so it runs from 350 to W - 20, the same
  // edges as the pages. The footer uses the same sums.
  auto& botoneraArea = areas.AddComponent<BotoneraAreaController>();
  // A pointer to the screen's own translations, not a copy, so texts loaded later are seen here
  // too. The status banner shares it in the same way.
  botoneraArea.translations = &screen.translations;
  GameObject& spelling = kit::ButtonNode(&areas, "BtnOrtografia", At({0.5f, 0.5f}, {-155, 0}, {300, 80}),
                                         "ui/btn_area_off", nullptr, true);
  GameObject& grammar = kit::ButtonNode(&areas, "BtnGramatica", At({0.5f, 0.5f}, {155, 0}, {300, 80}),
                                        "ui/btn_area_off", nullptr, true);
  botoneraArea.imgBtnOrtografia = spelling.GetComponent<engine::Image>();
  botoneraArea.imgBtnGramatica = grammar.GetComponent<engine::Image>();
  botoneraArea.lblBtnOrtografia =
      kit::TextNode(&spelling, "TxtOrtografia", Stretch(20, 20, 14, 6), "", 32, kit::kInk)
          .GetComponent<engine::Text>();
  botoneraArea.lblBtnGramatica =
      kit::TextNode(&grammar, "TxtGramatica", Stretch(20, 20, 14, 6), "", 32, kit::kInk)
          .GetComponent<engine::Text>();
  engine::WeakRef<BotoneraAreaController> tabs(&botoneraArea);
  spelling.GetComponent<engine::Button>()->onClick.AddListener([tabs] {
    if (auto* target = tabs.get()) target->ClickBtnOrtografia();
  });
  grammar.GetComponent<engine::Button>()->onClick.AddListener([tabs] {
    if (auto* target = tabs.get()) target->clickBtnGramatica();
  });
  // The screen listens to the tabs' controller and not to the two buttons, so it hears of an area
  // change and not of a bare click.
  botoneraArea.eventOnAreaChanged.AddListener([self](Tavol_Content::Area area) {
    if (SlotSelection_SC* target = self.get()) target->OnAreaChanged(area);
  });

  // The course: mascot, description and status, on a panel down the left side.
  GameObject& side = kit::ImageNode(
      &safe, "PanelCurso", kit::Place{{0, 0}, {0, 1}, {0, 0.5f}, {20, -40}, {kLeftColumn - 40, -240}},
      "ui/panel", kPanelTint, true);
  // The side panel is 310 wide and holds three parts from top to bottom: the mascot down to 220,
  // the description from 232, and the status banner, which ends 88 above the bottom edge while the
  // description stops at 100. The mascot starts without a picture and fully transparent, so no
  // blank square shows until it gets one.
  GameObject& mascot =
      kit::ImageNode(&side, "Mascota", At({0.5f, 1}, {0, -20}, {200, 200}, {0.5f, 1}), "", Color::Clear());
  auto& mascota = mascot.AddComponent<CursoMascotaController>();
  mascota.imgMascota = mascot.GetComponent<engine::Image>();
  mascot.AddComponent<Tavol_UI::UI_Effects>();
  GameObject& description =
      kit::TextNode(&side, "TxtCursoDescription", Stretch(20, 20, 100, 232), "", 26, kit::kInk, false);
  description.GetComponent<engine::Text>()->SetWrap(true);
  GameObject& banner =
      kit::ImageNode(&side, "CursoStatusBanner", kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-40, 64}},
                     "ui/panel", Color::White(), true);
  auto& status = banner.AddComponent<CursoStatusBannerController>();
  status.translations = &screen.translations;
  status.txtStatus = kit::TextNode(&banner, "TxtStatus", Stretch(16, 16, 6, 6), "", 28, kit::kInk)
                         .GetComponent<engine::Text>();
  // Ties each status to its colour and to the key of its text. A new CursoStatus value needs a row
  // here as well.
  status.listStatus = {
      {CursoStatus::Not_started, Color{0.45f, 0.5f, 0.6f, 1},
       LocalizedTextsDefinitions::SLOTS_CURSO_NO_COMENZADO},
      {CursoStatus::Started, Color{0.85f, 0.45f, 0.05f, 1}, LocalizedTextsDefinitions::SLOTS_CURSO_EMPEZADO},
      {CursoStatus::Completed, Color{0.25f, 0.6f, 0.2f, 1},
       LocalizedTextsDefinitions::SLOTS_CURSO_COMPLETADO}};

  // The pages, clipped to their area, with the touch surface over them.
  GameObject& panelPages =
      kit::Node(&safe, "PanelPages", Stretch(kLeftColumn, 20, kBottomBand, kTopBand + 10));
  // Used for its clipping alone: both scroll directions are off because TouchPad moves the pages
  // itself, one whole page at a time. Without the clipping, the neighbouring pages would show over
  // the course panel.
  auto& clip = panelPages.AddComponent<engine::ScrollRect>();
  clip.horizontal = false;
  clip.vertical = false;
  clip.clipping = true;
  GameObject& pages = kit::Node(&panelPages, "Pages", Stretch());
  // Created after the pages so that it lies over them and receives the touches. It is fully
  // transparent, and TouchPad decides when it can be touched.
  GameObject& surface = kit::ImageNode(&panelPages, "TouchPad", Stretch(), "", Color::Clear());

  // Over the pages' empty lower row, above the page dots, shown only while progress cannot be saved.
  kit::UnsavedProgressNoticeNode(&safe,
                                 At({0.5f, 0}, {kLeftColumn / 2 - 10, kBottomBand + 6}, {660, 86}, {0.5f, 0}),
                                 Tavol_Storage::ProgressCannotBeSaved);

  // Page dots and the previous and next buttons below.
  GameObject& footer =
      kit::Node(&safe, "Footer",
                kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {kLeftColumn / 2 - 10, 10}, {-kLeftColumn - 20, 84}});
  GameObject& previous = kit::ButtonNode(&footer, "BtnPrevious", At({0, 0.5f}, {40, 0}, {80, 80}, {0, 0.5f}),
                                         "ui/btn_anterior_up", nullptr);
  GameObject& next = kit::ButtonNode(&footer, "BtnNext", At({1, 0.5f}, {-40, 0}, {80, 80}, {1, 0.5f}),
                                     "ui/btn_siguiente_up", nullptr);
  // The width of 400 is what TouchPad measures to decide whether the dots keep their size, shrink
  // or give way to a counter. It also changes the spacing set below when there is more than one
  // page.
  GameObject& dots = kit::Node(&footer, "Navigator", At({0.5f, 0.5f}, {0, 0}, {400, 32}));
  auto& row = dots.AddComponent<engine::HorizontalLayoutGroup>();
  row.spacing = 14;
  row.childAlignment = engine::TextAnchor::MiddleCenter;

  // The touch pad comes last because it needs the arrows, the dots' row and the pages' panel. The
  // node it moves (pages) and the one it measures (panelPages) are different: the first slides,
  // while the second stays put and gives the width of a page.
  auto& touch = surface.AddComponent<TouchPad>();
  touch.containerNavigator = &dots;
  touch.btnNext = &next;
  touch.btnPrevious = &previous;
  touch.trPanelToMoveWhenDragging = &pages;
  touch.rtPanelPages = &panelPages;
  engine::WeakRef<TouchPad> pad(&touch);
  next.GetComponent<engine::Button>()->onClick.AddListener([pad] {
    if (auto* target = pad.get()) target->ClickNext();
  });
  previous.GetComponent<engine::Button>()->onClick.AddListener([pad] {
    if (auto* target = pad.get()) target->ClickPrevious();
  });

  screen.touchPadController = &touch;
  screen.txtCursoDescription = description.GetComponent<engine::Text>();
  screen.cursoStatusBannerController = &status;
  screen.cursoMascotaController = &mascota;
  // The same node that the touch pad moves, so pages placed in it slide together.
  screen.pagesParent = &pages;
  // The return type has to be written out: a lambda left to deduce it would return a GameObject by
  // value instead of a reference to the node in the world.
  screen.slotToInstantiate = [](GameObject& parent) -> GameObject& { return BuildSlotButton(parent); };
  screen.pageWithSlotsToInstantiate = [](GameObject& parent) -> GameObject& { return BuildPage(parent); };
}

void RegisterSlotSelectionScene(engine::World& world) {
  world.RegisterScene(kSceneSlotSelection, [](engine::World& w) { BuildSlotSelection(w); });
}

}  // namespace Tavol_SlotSelection
