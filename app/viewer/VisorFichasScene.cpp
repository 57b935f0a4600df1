/*
 * Builds the exercise viewer's whole object tree in code and wires it together. Small factories
 * make the repeated pieces, such as answer buttons, stars and verb rows, and are handed to the
 * controllers that create them when a card needs them. One builder per card kind fills a hidden
 * container and links it to the shared view. The main function lays out the screen and its
 * floating panels, then adds the view and card controllers, and last the session that drives them.
 * Parts must exist before the controllers that point at them, which fixes much of the order.
 */
#include "app/viewer/VisorFichasScene.h"

#include <string>

#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/ScreenKit.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "app/core/UnsavedProgressNotice.h"
#include "app/players/PlayersScenes.h"
#include "app/robot/ExercisesGeneratorForRobot.h"
#include "app/robot/RobotAvatarController.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/BtnCheckController.h"
#include "app/viewer/VisorBackgroundColorChanger.h"
#include "app/viewer/VisorFichasTesting_SC.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/VisorNavigationButtonsController.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/buttons/SelectionWithButtonsUIController.h"
#include "app/viewer/framework/BtnNarrationController.h"
#include "app/viewer/framework/FichaAssets.h"
#include "app/viewer/framework/FichaFadeController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/framework/HelpController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/images/SelectionWithImagesUIController.h"
#include "app/viewer/panels/AnimatedStarController.h"
#include "app/viewer/panels/ComodinesController.h"
#include "app/viewer/panels/FlotanteGameOverController.h"
#include "app/viewer/panels/FlotanteRegalosController.h"
#include "app/viewer/panels/PrizeController.h"
#include "app/viewer/panels/StarController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/panels/SuccessIndicatorController.h"
#include "app/viewer/robot/FlotanteGameOverRobotController.h"
#include "app/viewer/robot/FlotanteRobotMessagesController.h"
#include "app/viewer/robot/RobotPanelsScene.h"
#include "app/viewer/robot/VisorFichasRobot_SC.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/ContainerResultadoController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/test/TestUIController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Animator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/LayoutElement.h"
#include "engine/widgets/Text.h"

namespace Tavol_Visores {

namespace kit = Tavol_Utils::kit;
using engine::Call;
using engine::Color;
using engine::GameObject;
using engine::Vector2;
using kit::At;
using kit::Stretch;

namespace {

// These three measures are shared by the bars, the card area, the flying star's panel and the help
// button, so changing one moves all that depends on it together.
constexpr float kRightPanelWidth = 300;
constexpr float kTopBarHeight = 96;
constexpr float kStarsStripHeight = 90;
constexpr Color kPanelTint{1, 1, 1, 0.94f};
constexpr Color kSoftInk{0.35f, 0.42f, 0.52f, 1};
constexpr Color kGreen{0.20f, 0.66f, 0.33f, 1};

// A node with no picture that just carries a sound source. Sounds get nodes of their own so that
// one object can own several without mixing them up.
GameObject& AudioNode(GameObject* parent, const std::string& name) {
  GameObject& object = kit::Node(parent, name, At({0, 0}, {0, 0}, {1, 1}));
  object.AddComponent<engine::AudioSource>();
  return object;
}

// The mark takes no taps: it lies over pictures and frames that may need them.
SuccessIndicatorController& Indicator(GameObject* parent, const std::string& name, const kit::Place& place) {
  GameObject& object = kit::ImageNode(parent, name, place, "ui/marca_acierto");
  object.GetComponent<engine::Image>()->raycastTarget = false;
  auto& indicator = object.AddComponent<SuccessIndicatorController>();
  return indicator;
}

// ---- templates of the card kinds ----

GameObject& SelectionButtonTemplate(engine::World& world, GameObject* parent) {
  // Made once per answer by the buttons panel's controller. The root carries the picture, the
  // button and the item controller together, so a tap on the item's game object is a tap on its
  // button.
  GameObject& root = kit::Node(parent, "SelectionButton", At({0.5f, 0.5f}, {0, 0}, {360, 84}));
  kit::AddImage(root, "ui/btn_respuesta_up", Color::White(), true);
  auto& button = root.AddComponent<engine::Button>();
  GameObject& selected =
      kit::ImageNode(&root, "Selected", Stretch(-8, -8, -8, -8), "ui/seleccion_marco", Color::White(), true);
  // The frame reaches 8 beyond the pill on each side, 376 by 100 around 360 by 84, and must let
  // taps through to the button beneath.
  selected.GetComponent<engine::Image>()->raycastTarget = false;
  // Clear of the pill's round ends.
  GameObject& text = kit::TextNode(&root, "Text", Stretch(28, 28, 6, 6), "", 36, kit::kInk);
  auto& item = root.AddComponent<SelectionButtonItemController>();
  item.imgSelected = &selected;
  item.itemText = &text;
  // The tap goes to the item's controller first, which knows its own id, and not straight to the
  // view.
  button.onClick.AddListener(Call(&item, &SelectionButtonItemController::Click));
  (void)world;
  return root;
}

GameObject& SelectionImageItemTemplate(engine::World& world, GameObject* parent) {
  GameObject& root = kit::Node(parent, "SelectionImageItem", At({0.5f, 0.5f}, {0, 0}, {184, 318}));
  // The row's layout group reads its width from here, so it repeats the node's own 184.
  root.AddComponent<engine::LayoutElement>().preferredWidth = 184;
  // The card's panel ignores taps. Only the picture and the narration button answer, which is why
  // scripts tap the picture and not the item's root.
  kit::AddImage(root, "ui/panel", Color::White(), true).raycastTarget = false;
  GameObject& picture = kit::ImageNode(&root, "Picture", At({0.5f, 1}, {0, -14}, {156, 156}, {0.5f, 1}), "");
  auto& pictureButton = picture.AddComponent<engine::Button>();
  pictureButton.transition = engine::ButtonTransition::ColorTint;
  // The ring lies just outside the frame's border (its stroke is 12 wide), never on it.
  GameObject& selected = kit::ImageNode(&root, "Selected", Stretch(-16, -16, -16, -16), "ui/seleccion_marco",
                                        Color::White(), true);
  selected.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& word = kit::TextNode(&root, "Word", At({0.5f, 0}, {0, 112}, {172, 52}), "", 36, kit::kInk);
  GameObject& narration = kit::ButtonNode(&root, "BtnNarration", At({0.5f, 0}, {0, 14}, {56, 56}, {0.5f, 0}),
                                          "ui/btn_narracion_up", nullptr);
  GameObject& audio = AudioNode(&root, "Narration");
  // The right/wrong mark sits inside the frame's top-right corner, clear of the border and the ring.
  auto& indicator = Indicator(&root, "Mark", At({1, 1}, {-8, -8}, {56, 56}, {1, 1}));
  indicator.gameObject().SetOverlapsOthers(true);
  auto& item = root.AddComponent<SelectionImageItemController>();
  item.btnNarration = &narration;
  item.imgItem = &picture;
  item.imgItemSelected = &selected;
  item.txtWordItem = &word;
  item.audioSourceNarration = &audio;
  item.successIndicatorController = &indicator;
  // Two buttons in one item with separate handlers: the picture chooses the answer, the small one
  // plays the word without choosing it.
  pictureButton.onClick.AddListener(Call(&item, &SelectionImageItemController::ClickImage));
  narration.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&item, &SelectionImageItemController::ClickBtnNarration));
  (void)world;
  return root;
}

GameObject& AnswerButtonTemplate(engine::World&, GameObject* parent,
                                 engine::WeakRef<KeypadController> keypad) {
  GameObject& root = kit::Node(parent, "BtnAnswer", At({0.5f, 0.5f}, {0, 0}, {196, 96}));
  kit::AddImage(root, "ui/btn_respuesta_up", Color::White(), true);
  auto& button = root.AddComponent<engine::Button>();
  // Clear of the pill's round ends.
  GameObject& text = kit::TextNode(&root, "Text", Stretch(28, 28, 8, 8), "", 40, kit::kInk);
  auto& answer = root.AddComponent<BtnAnswerController>();
  answer.text = &text;
  engine::WeakRef<BtnAnswerController> ref(&answer);
  // Both ends are held weakly, because the buttons are created for a card while the keypad belongs
  // to the screen. If either has gone, the tap does nothing.
  button.onClick.AddListener([keypad, ref] {
    if (keypad && ref) keypad->ClickAnswerButton(*ref);
  });
  return root;
}

GameObject& VerbButtonTemplate(GameObject* parent, bool vertical,
                               const std::shared_ptr<const std::vector<VerbButtonLook>>& styles) {
  // The two sizes fit the two row shapes: 194 is the 214 wide column less 10 on each side, and 76
  // is the 84 high row less 4 above and below.
  GameObject& root = kit::Node(parent, "VerbButton",
                               At({0.5f, 0.5f}, {0, 0}, vertical ? Vector2{194, 84} : Vector2{196, 76}));
  kit::AddImage(root, "ui/btn_verbo_offline", Color::White(), true);
  auto& button = root.AddComponent<engine::Button>();
  // Inside the pill's frame: clear of its round ends, its outline and the shadow under it, with room for
  // an answer of two lines ("segunda del / plural") at a readable size.
  GameObject& text = kit::TextNode(&root, "Text", Stretch(20, 20, 13, 9), "", 28, kit::kInk);
  GameObject& audio = AudioNode(&root, "Click");
  auto& verb = root.AddComponent<VerbButtonController>();
  verb.title = &text;
  // The background is the root itself, so the art for a new status replaces the pill's own
  // picture. The list of looks is shared by pointer, not copied per button.
  verb.imgBackground = &root;
  verb.styles = styles;
  verb.audioSource = &audio;
  button.onClick.AddListener(Call(&verb, &VerbButtonController::Click));
  return root;
}

GameObject& VerbOptionTemplate(engine::World&, GameObject* parent, bool vertical,
                               std::shared_ptr<const std::vector<VerbButtonLook>> styles) {
  // One verb form with its number, title and buttons. Vertical gives a column with the buttons
  // stacked under the title; otherwise it is a row with the buttons to the right of it.
  GameObject& root = kit::Node(parent, "VerbOption",
                               At({0.5f, 0.5f}, {0, 0}, vertical ? Vector2{214, 400} : Vector2{780, 84}));
  auto& element = root.AddComponent<engine::LayoutElement>();
  // Only the direction in which the parent lines the options up needs a preferred size: columns
  // stand side by side and need a width, rows are stacked and need a height.
  if (vertical) {
    element.preferredWidth = 214;
  } else {
    element.preferredHeight = 84;
  }
  GameObject* numberParent = &root;
  GameObject& number = kit::ImageNode(
      numberParent, "Number",
      vertical ? At({0.5f, 1}, {-70, -6}, {44, 44}, {0.5f, 1}) : At({0, 0.5f}, {8, 0}, {48, 48}, {0, 0.5f}),
      "ui/punto_activo");
  GameObject& numberText = kit::TextNode(&number, "Text", Stretch(), "", 26, kit::kWhite);
  GameObject& title = kit::TextNode(
      &root, "Title",
      vertical ? At({0.5f, 1}, {16, -6}, {140, 44}, {0.5f, 1}) : At({0, 0.5f}, {66, 0}, {150, 56}, {0, 0.5f}),
      "", 26, kSoftInk, true, engine::TextAnchor::MiddleLeft);
  // Stretch takes left, right, bottom, top. In a column the top inset of 60 clears the title,
  // which ends at 50; in a row the left inset of 222 clears the title, which ends at 66 + 150 =
  // 216.
  GameObject& buttons =
      kit::Node(&root, "Buttons", vertical ? Stretch(10, 10, 6, 60) : Stretch(222, 4, 4, 4));
  engine::HorizontalOrVerticalLayoutGroup* layout = nullptr;
  if (vertical) {
    layout = &buttons.AddComponent<engine::VerticalLayoutGroup>();
    layout->childAlignment = engine::TextAnchor::UpperCenter;
  } else {
    layout = &buttons.AddComponent<engine::HorizontalLayoutGroup>();
    layout->childAlignment = engine::TextAnchor::MiddleLeft;
  }
  layout->spacing = 10;
  auto& option = root.AddComponent<VerbOptionController>();
  option.containerButtons = &buttons;
  option.txtNumOrder = &numberText;
  option.txtTitle = &title;
  option.styles = styles;
  // Captures by value, because the factory is kept by the option and called after this function
  // has returned. The copy of the pointer also keeps the list of looks alive.
  option.buttonToInstantiate = [vertical, styles](engine::World&, GameObject* p) -> GameObject& {
    return VerbButtonTemplate(p, vertical, styles);
  };
  return root;
}

// One entry per button status, pairing it with a colour and the key of its background art. The
// list is built once per verb panel and read-only from then on.
std::shared_ptr<const std::vector<VerbButtonLook>> VerbStyles() {
  auto styles = std::make_shared<std::vector<VerbButtonLook>>();
  auto hex = [](const char* text) {
    Color color;
    Color::FromHex(text, color);
    return color;
  };
  styles->push_back({TVerbButtonStatus::OFFLINE, hex("#3B2F3F"), "ui/btn_verbo_offline"});
  styles->push_back({TVerbButtonStatus::SELECTED, hex("#1F3F7A"), "ui/btn_verbo_selected"});
  styles->push_back({TVerbButtonStatus::SUCCESS, hex("#2E6B1E"), "ui/btn_verbo_success"});
  styles->push_back({TVerbButtonStatus::ERROR, hex("#9A1F1A"), "ui/btn_verbo_error"});
  return styles;
}

// ---- the card kinds' containers ----

void BuildButtonsKind(GameObject& container, FichaViewController& view) {
  // Picture on the left, answers in a column on the right, both centred on the container's height.
  GameObject& frame = kit::ImageNode(&container, "ImageFrame", At({0, 0.5f}, {24, 0}, {380, 380}, {0, 0.5f}),
                                     "ui/panel", Color::White(), true);
  GameObject& image = kit::ImageNode(&frame, "MainImage", Stretch(20, 20, 20, 20), "");
  // Pinned to the frame's top-right corner and pushed 24 out both ways, so the 90 wide mark covers
  // 66 of the picture's frame and overhangs the rest.
  auto& indicator = Indicator(&frame, "Mark", At({1, 1}, {24, 24}, {90, 90}, {1, 1}));
  GameObject& buttons = kit::Node(&container, "Buttons", At({1, 0.5f}, {-20, 0}, {380, 420}, {1, 0.5f}));
  auto& layout = buttons.AddComponent<engine::VerticalLayoutGroup>();
  layout.spacing = 18;
  layout.childAlignment = engine::TextAnchor::MiddleCenter;
  auto& ui = container.AddComponent<SelectionWithButtonsUIController>();
  ui.imgMainSelectionWithButtons = &image;
  ui.trContainerSelectionItemsWithButtons = &buttons;
  ui.successIndicatorController = &indicator;
  // The controller calls this for each answer it needs; the container starts without any buttons.
  ui.selectionButtonToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& {
    return SelectionButtonTemplate(w, p);
  };
  // A choice travels from the item to this panel's event and on to the view, which handles it for
  // the card. The view in turn keeps a pointer to the panel, so the link works both ways.
  ui.eventOnSelectionButtonClicked.AddListener(
      Call(&view, &FichaViewController::OnSelectionItemWithButtonClicked));
  view.selectionWithButtonsViewController = &ui;
}

void BuildImagesKind(GameObject& container, FichaViewController& view) {
  GameObject& row = kit::Node(&container, "Items", Stretch(0, 0, 0, 0));
  auto& layout = row.AddComponent<engine::HorizontalLayoutGroup>();
  // The gap must stay wider than the selection ring, which reaches 16 beyond an item: with 22
  // there are still 6 left before the next item's frame.
  layout.spacing = 22;
  layout.childAlignment = engine::TextAnchor::MiddleCenter;
  auto& ui = container.AddComponent<SelectionWithImagesUIController>();
  ui.trContainerSelectionItemsWithImage = &row;
  ui.selectionItemWithImageToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& {
    return SelectionImageItemTemplate(w, p);
  };
  // The same route as for the buttons kind, ending in the view's handler for pictures.
  ui.eventOnSelectionWithImageClicked.AddListener(
      Call(&view, &FichaViewController::OnSelectionItemWithImageClicked));
  view.selectionWithImagesUIController = &ui;
}

// Makes one key and adds it to the keypad's list, which is where scripts look keys up by value. A
// key made in some other way would work by touch but not be found there.
BtnKeypadController& Key(GameObject* parent, KeypadController& keypad, TKeypadItem value,
                         const std::string& label, const kit::Place& place) {
  GameObject& object = kit::ButtonNode(parent, "Key" + label, place, "ui/btn_tecla_up", nullptr, true);
  kit::TextNode(&object, "Text", Stretch(4, 4, 4, 4), label, 44, kit::kInk);
  auto& key = object.AddComponent<BtnKeypadController>();
  key.value = value;
  engine::WeakRef<KeypadController> keypadRef(&keypad);
  engine::WeakRef<BtnKeypadController> keyRef(&key);
  // Weak references again: the tap is dropped if the keypad or the key has gone. The key passes
  // itself, so one handler on the keypad serves all keys.
  object.GetComponent<engine::Button>()->onClick.AddListener([keypadRef, keyRef] {
    if (keypadRef && keyRef) keypadRef->ClickKeypadButton(*keyRef);
  });
  keypad.listKeypadButtons.emplace_back(&key);
  return key;
}

void BuildTestKind(GameObject& container, FichaViewController& view, BtnCheckController& check) {
  // Picture at the left; key word, result box and final word stacked beside it. The column starts
  // at 252, which is the frame's 6 + 224 and a gap of 22.
  GameObject& frame = kit::ImageNode(&container, "ImageFrame", At({0, 1}, {6, -4}, {224, 224}, {0, 1}),
                                     "ui/panel", Color::White(), true);
  GameObject& image = kit::ImageNode(&frame, "CentralImage", Stretch(16, 16, 16, 16), "");
  auto& indicator = Indicator(&frame, "Mark", At({1, 1}, {24, 24}, {84, 84}, {1, 1}));
  GameObject& keyWord = kit::TextNode(&container, "PalabraClave", At({0, 1}, {252, -8}, {280, 96}, {0, 1}),
                                      "", 60, kit::kInk, true, engine::TextAnchor::MiddleLeft);
  GameObject& box = kit::ImageNode(&container, "Resultado", At({0, 1}, {252, -116}, {200, 108}, {0, 1}),
                                   "ui/caja_resultado", Color::White(), true);
  GameObject& answer = kit::TextNode(&box, "Answer", Stretch(8, 8, 6, 6), "", 60, kit::kInk);
  GameObject& cursor =
      kit::ImageNode(&box, "Cursor", At({0.5f, 0}, {0, 10}, {120, 8}), "ui/cursor_resultado");
  // The cursor and the final word start hidden and belong to moments within a card, so their
  // controllers turn them on.
  cursor.SetActive(false);
  GameObject& finalWord =
      kit::TextNode(&container, "PalabraFinal", At({0, 1}, {252, -236}, {280, 90}, {0, 1}), "", 54, kGreen,
                    true, engine::TextAnchor::MiddleLeft);
  finalWord.SetActive(false);
  auto& result = box.AddComponent<ContainerResultadoController>();
  result.txtAnswer = &answer;
  result.cursor = &cursor;
  result.imgBackground = &box;
  result.imgCursor = &cursor;
  // Maps the content's two size names to point sizes. The answer text was created at 60, the
  // larger of them.
  result.fontSizesAvailable = {{Tavol_Content::FontSizesForFichas::Pequenyo, 40},
                               {Tavol_Content::FontSizesForFichas::Grande, 60}};

  GameObject& keypadObject = kit::Node(&container, "Keypad", Stretch());
  // One controller for both input panels, the digits and the ready-made answers. It sits on their
  // parent and so stays active while they are switched on and off.
  auto& keypad = keypadObject.AddComponent<KeypadController>();
  GameObject& answers =
      kit::Node(&keypadObject, "PanelTestButtons", At({0.5f, 0}, {0, 8}, {860, 110}, {0.5f, 0}));
  auto& answersLayout = answers.AddComponent<engine::HorizontalLayoutGroup>();
  answersLayout.spacing = 20;
  answersLayout.childAlignment = engine::TextAnchor::MiddleCenter;
  GameObject& numeric =
      kit::Node(&keypadObject, "PanelNumericKeypad", At({1, 0.5f}, {0, 0}, {246, 336}, {1, 0.5f}));
  // Three keys and two gaps make 3 * 76 + 2 * 9 = 246, the panel's width; four rows make 331 of
  // its 336 height.
  const float k = 76;
  const float gap = 9;
  // Labels and values are read with the same index, so the two lists must keep the same order.
  const char* labels[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3"};
  const TKeypadItem values[] = {TKeypadItem::Key7, TKeypadItem::Key8, TKeypadItem::Key9,
                                TKeypadItem::Key4, TKeypadItem::Key5, TKeypadItem::Key6,
                                TKeypadItem::Key1, TKeypadItem::Key2, TKeypadItem::Key3};
  // Column from the remainder, row from the whole division. For i = 5, the key "6", x is 2 * 85 =
  // 170 and y is -85, in the middle row at the right.
  for (int i = 0; i < 9; ++i) {
    const float x = (i % 3) * (k + gap);
    const float y = -(i / 3) * (k + gap);
    Key(&numeric, keypad, values[i], labels[i], At({0, 1}, {x, y}, {k, k}, {0, 1}));
  }
  // The fourth row, 255 below the top.
  const float row4 = -3 * (k + gap);
  BtnKeypadController& zero =
      Key(&numeric, keypad, TKeypadItem::Key0, "0", At({0, 1}, {0, row4}, {k, k}, {0, 1}));
  Key(&numeric, keypad, TKeypadItem::KeyComa, ",", At({0, 1}, {k + gap, row4}, {k, k}, {0, 1}));
  BtnKeypadController& undo =
      Key(&numeric, keypad, TKeypadItem::KeyUndo, "<", At({0, 1}, {2 * (k + gap), row4}, {k, k}, {0, 1}));
  (void)undo;
  // Two more zeros start at the same corner as the plain one. The double is 2 * 76 + 9 = 161 wide
  // and covers the comma's place; the triple is 246 wide and covers the undo key too.
  BtnKeypadController& zeroDouble =
      Key(&numeric, keypad, TKeypadItem::Key0, "0", At({0, 1}, {0, row4}, {2 * k + gap, k}, {0, 1}));
  BtnKeypadController& zeroTriple =
      Key(&numeric, keypad, TKeypadItem::Key0, "0", At({0, 1}, {0, row4}, {3 * k + 2 * gap, k}, {0, 1}));
  // Only the plain zero starts active. Scripts choose among the three by what is active, so two of
  // them must not be on at once.
  zeroDouble.gameObject().SetActive(false);
  zeroTriple.gameObject().SetActive(false);
  keypad.panelNumericKeypad = &numeric;
  keypad.panelTestButtons = &answers;
  keypad.btnZero = &zero.gameObject();
  keypad.btnZeroDoubleSize = &zeroDouble.gameObject();
  keypad.btnZeroTripleSize = &zeroTriple.gameObject();
  engine::WeakRef<KeypadController> keypadRef(&keypad);
  // Answer buttons made later report to this same keypad. The reference is weak because the
  // function is stored in the keypad itself.
  keypad.btnAnswerToInstantiate = [keypadRef](engine::World& w, GameObject* p) -> GameObject& {
    return AnswerButtonTemplate(w, p, keypadRef);
  };
  // Both input panels start hidden, as which of them fits depends on the card.
  numeric.SetActive(false);
  answers.SetActive(false);

  auto& ui = container.AddComponent<TestUIController>();
  ui.imgCentral = &image;
  ui.txtPalabraClave = &keyWord;
  ui.txtPalabraFinal = &finalWord;
  ui.containerSolutionController = &result;
  ui.successIndicatorController = &indicator;
  ui.keypadController = &keypad;
  // The check button is shared by the card kinds and comes from the caller; this panel just points
  // at it.
  ui.btnCheckController = &check;
  ui.eventOnBtnAnswerClicked.AddListener(Call(&view, &FichaViewController::OnBtnAnswerClicked));
  ui.eventOnBtnKeypadClicked.AddListener(Call(&view, &FichaViewController::OnBtnkeypadClicked));
  view.testUIController = &ui;
  // The view also gets the keypad directly, and scripts find it through the view when they look
  // for an answer.
  view.keypadController = &keypad;
}

// Called twice, once for each direction. The caller stores the result, since the view keeps the
// two panels in separate fields.
FichaVerbFormsUIController& BuildVerbsKind(GameObject& container, bool vertical, BtnCheckController& check) {
  GameObject& options = kit::Node(&container, "Options", Stretch(0, 0, 0, 0));
  engine::HorizontalOrVerticalLayoutGroup* layout = nullptr;
  // The direction names the options and not the row they form: vertical options are columns, so
  // they are placed side by side, and horizontal ones are stacked.
  if (vertical) {
    layout = &options.AddComponent<engine::HorizontalLayoutGroup>();
  } else {
    layout = &options.AddComponent<engine::VerticalLayoutGroup>();
  }
  layout->spacing = 8;
  layout->childAlignment = engine::TextAnchor::MiddleCenter;
  // One list of looks for the whole panel, shared by the controller, the options it creates and
  // their buttons.
  auto styles = VerbStyles();
  auto& indicator = Indicator(&container, "Mark", At({1, 1}, {10, 36}, {84, 84}, {1, 1}));
  auto& ui = container.AddComponent<FichaVerbFormsUIController>();
  ui.containerOptionPanel = &options;
  ui.successIndicatorController = &indicator;
  ui.btnCheckController = &check;
  ui.styles = styles;
  ui.panelOptionToInstantiate = [vertical, styles](engine::World& w, GameObject* p) -> GameObject& {
    return VerbOptionTemplate(w, p, vertical, styles);
  };
  // The separator runs across the direction of the layout: an upright line of 4 by 360 between
  // columns, a flat one of 700 by 4 between rows.
  ui.separatorToInstantiate = [vertical](engine::World&, GameObject* p) -> GameObject& {
    GameObject& line =
        kit::ImageNode(p, "Separator", At({0.5f, 0.5f}, {0, 0}, vertical ? Vector2{4, 360} : Vector2{700, 4}),
                       "", Color{0.8f, 0.86f, 0.9f, 1});
    auto& element = line.AddComponent<engine::LayoutElement>();
    // As with the options, only the thickness along the layout is given, so a separator takes 4
    // and no more.
    if (vertical) {
      element.preferredWidth = 4;
    } else {
      element.preferredHeight = 4;
    }
    return line;
  };
  return ui;
}

// ---- the panels ----

GameObject& StarTemplate(engine::World&, GameObject* parent) {
  GameObject& root = kit::Node(parent, "Star", At({0.5f, 0.5f}, {0, 0}, {58, 58}));
  GameObject& image = kit::ImageNode(&root, "Image", Stretch(), "ui/estrella_apagada");
  // The sparkle is the lit star's art, tinted and about half transparent, 10 larger on each side:
  // 78 around a star of 58. It starts hidden and takes no taps.
  GameObject& sparkle = kit::ImageNode(&root, "Sparkle", Stretch(-10, -10, -10, -10), "ui/estrella_encendida",
                                       Color{1, 0.95f, 0.6f, 0.55f});
  sparkle.GetComponent<engine::Image>()->raycastTarget = false;
  sparkle.SetActive(false);
  auto& star = root.AddComponent<StarController>();
  star.image = &image;
  star.particles = &sparkle;
  return root;
}

GameObject& PrizeTemplate(engine::World&, GameObject* parent) {
  // Both pictures fill the same square, and the controller is given the two so that it can switch
  // between closed and won.
  GameObject& root = kit::Node(parent, "Prize", At({0.5f, 0.5f}, {0, 0}, {76, 76}));
  GameObject& closed = kit::ImageNode(&root, "AnimatedPrize", Stretch(), "pictures/regalo");
  GameObject& open = kit::ImageNode(&root, "CompletedPrize", Stretch(), "ui/medalla");
  auto& prize = root.AddComponent<PrizeController>();
  prize.animatedPrize = &closed;
  prize.completedPrize = &open;
  return root;
}

std::shared_ptr<const engine::AnimatorController> BirdAnimator() {
  auto controller = std::make_shared<engine::AnimatorController>();
  controller->defaultState = "Idle";
  // Width and height move against each other and always add up to 2: at a width of 1.12 the height
  // is 0.88. One unit of t holds three full beats.
  auto flap = [](engine::Animator& animator, float t) {
    const float s = 1.0f + 0.12f * std::sin(t * 6.2831853f * 3);
    animator.gameObject().rect().localScale = {s, 2.0f - s, 1};
  };
  controller->states.push_back({"Idle", 0, false, {}, nullptr});
  controller->states.push_back({"Fly", 1.5f, false, {}, flap});
  // The mirrored flight runs the normal flap first and then turns x negative. Since flap sets x
  // afresh on every call, the sign does not flip back and forth.
  controller->states.push_back({"FlyZurdos", 1.5f, false, {}, [flap](engine::Animator& a, float t) {
                                  flap(a, t);
                                  a.gameObject().rect().localScale.x *= -1;
                                }});
  // An entry names the state to enter and then its trigger. For the mirrored flight the two
  // differ, FlyZurdos and Fly_Zurdos, so code that starts it must use the one with the underscore.
  controller->anyStateTransitions.push_back({"Fly", "Fly", {}, false});
  controller->anyStateTransitions.push_back({"FlyZurdos", "Fly_Zurdos", {}, false});
  controller->anyStateTransitions.push_back({"Idle", "Reset", {}, false});
  return controller;
}

}  // namespace

// The same screen serves the slot session and the card review. The flag chooses the root's name
// and, near the end, which session is added; everything between is built alike, so a change here
// shows in both.
engine::GameObject& BuildVisorFichas(engine::World& world, bool testing) {
  engine::World::BuildScope scope(world);
  GameObject& root = world.CreateObject(testing ? kSceneVisorFichasTesting : kSceneVisorFichas);
  root.AddComponent<engine::Canvas>();
  root.rect().Stretch();

  // Background and notch strips.
  GameObject& background = kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_visor");
  background.GetComponent<engine::Image>()->coverAspect = true;
  background.AddComponent<VisorBackgroundColorChanger>();
  // The notch strips cover exactly what lies outside the safe area on their side (nothing on a screen
  // without a notch).
  GameObject& leftNotch = kit::ImageNode(&root, "LeftNotchBackground", Stretch(), "", Color{1, 1, 1, 0.25f});
  leftNotch.AddComponent<engine::SafeAreaFitter>().fit = engine::SafeAreaFitter::Fit::LeftInset;
  GameObject& rightNotch =
      kit::ImageNode(&root, "RightNotchBackground", Stretch(), "", Color{1, 1, 1, 0.25f});
  rightNotch.AddComponent<engine::SafeAreaFitter>().fit = engine::SafeAreaFitter::Fit::RightInset;
  leftNotch.SetActive(false);

  // Controllers' object.
  GameObject& controllers = world.CreateObject("Controllers", &root);

  // Everything a finger uses stays inside the safe area; the background and full-screen veils do not.
  GameObject& safeArea = kit::Node(&root, "SafeArea", Stretch());
  safeArea.AddComponent<engine::SafeAreaFitter>();

  // Top bar.
  GameObject& topBar =
      kit::Node(&safeArea, "TopBar", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kTopBarHeight}});
  // The two back buttons share one spot and differ in where they lead, so exactly one of them
  // should be active.
  GameObject& btnBackToSlots = kit::ButtonNode(
      &topBar, "BtnBackToSlots", At({0, 0.5f}, {20, 0}, {78, 78}, {0, 0.5f}), "ui/btn_atras_up", nullptr);
  GameObject& btnBackToRobot = kit::ButtonNode(
      &topBar, "BtnBackToRobot", At({0, 0.5f}, {20, 0}, {78, 78}, {0, 0.5f}), "ui/btn_atras_up", nullptr);
  // The mode's back button from the first frame, before the session has loaded anything.
  const auto* appManager = Tavol_Utils::AppManager::Instance();
  // Without an AppManager the screen counts as not being in robot mode and shows the way back to
  // the slots.
  const bool robotMode = appManager != nullptr && appManager->Mode == Tavol_Utils::AppMode::Robot;
  btnBackToRobot.SetActive(robotMode);
  btnBackToSlots.SetActive(!robotMode);
  // Escape (Android back) presses whichever back button the mode shows.
  btnBackToSlots.AddComponent<engine::BackAction>();
  btnBackToRobot.AddComponent<engine::BackAction>();
  // Shifted left by 150, half the right panel's width, to centre it over the space beside that
  // panel.
  GameObject& titlePlate = kit::ImageNode(&topBar, "TitlePlate", At({0.5f, 0.5f}, {-150, 0}, {640, 70}),
                                          "ui/panel", kPanelTint, true);
  GameObject& slotName = kit::TextNode(&titlePlate, "TxtSlotName", Stretch(24, 24, 4, 4), "", 38, kit::kInk);
  // Over the slot's name, shown only while progress cannot be saved; touches pass through it.
  kit::UnsavedProgressNoticeNode(&topBar, At({0.5f, 0.5f}, {-150, -4}, {660, 86}),
                                 Tavol_Storage::ProgressCannotBeSaved);
  // Its right edge lies 320 in from the bar's, which leaves 20 between it and the right panel's
  // column.
  GameObject& btnHelp =
      kit::ButtonNode(&topBar, "BtnHelp", At({1, 0.5f}, {-kRightPanelWidth - 20, 0}, {78, 78}, {1, 0.5f}),
                      "ui/btn_ayuda_up", nullptr);

  // Stars strip.
  GameObject& starsStrip = kit::ImageNode(
      &safeArea, "StarsStrip", kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 8}, {-40, kStarsStripHeight - 8}},
      "ui/panel", kPanelTint, true);
  GameObject& starsContainer = kit::Node(&starsStrip, "StarsContainer", Stretch(24, 24, 6, 6));
  // Stars and prizes are created later into this container, and the layout group spaces them, so
  // none is given a position here.
  auto& starsLayout = starsContainer.AddComponent<engine::HorizontalLayoutGroup>();
  starsLayout.spacing = 14;
  starsLayout.childAlignment = engine::TextAnchor::MiddleCenter;

  // Right panel: the player and the jokers.
  GameObject& rightPanel =
      kit::Node(&safeArea, "RightPanel",
                At({1, 0.5f}, {0, (kStarsStripHeight - kTopBarHeight) / 2},
                   {kRightPanelWidth, 800 - kTopBarHeight - kStarsStripHeight - 16}, {1, 0.5f}));
  // The column is 800 - 96 - 90 - 16 = 598 high and set 3 lower, as the top bar is 6 taller than
  // the strip. This panel takes 330 at the top and the jokers 200 near the bottom, leaving 58
  // between them.
  GameObject& avatarPanel = kit::ImageNode(
      &rightPanel, "AvatarPanel", At({0.5f, 1}, {0, 0}, {260, 330}, {0.5f, 1}), "ui/panel", kPanelTint, true);
  // The selected player's avatar, dressed as the costume screen left it.
  Tavol_User::AvatarNode(&avatarPanel, "Avatar", At({0.5f, 1}, {0, -10}, {184, 239}, {0.5f, 1}));
  GameObject& playerName = kit::TextNode(&avatarPanel, "TxtPlayerName",
                                         At({0.5f, 0}, {0, 14}, {240, 60}, {0.5f, 0}), "", 30, kit::kInk);
  // Lies exactly where the avatar panel does, so the view must show one and hide the other.
  GameObject& robotPanel = kit::ImageNode(
      &rightPanel, "RobotPanel", At({0.5f, 1}, {0, 0}, {260, 330}, {0.5f, 1}), "ui/panel", kPanelTint, true);
  robotPanel.SetActive(false);
  GameObject& jokersPanel =
      kit::ImageNode(&rightPanel, "ComodinesPanel", At({0.5f, 0}, {0, 10}, {260, 200}, {0.5f, 0}), "ui/panel",
                     kPanelTint, true);
  GameObject& bird =
      kit::ImageNode(&jokersPanel, "Bird", At({0, 0.5f}, {86, 0}, {130, 110}), "ui/pajaro_reposo");
  // A second bird on the same spot, in flight and with the animator. The controller holds both, so
  // the resting picture is never scaled by the flapping.
  GameObject& birdAnimated =
      kit::ImageNode(&jokersPanel, "BirdAnimated", At({0, 0.5f}, {86, 0}, {130, 110}), "ui/pajaro_volando");
  birdAnimated.AddComponent<engine::Animator>().SetController(BirdAnimator());
  GameObject& jokersCount = kit::TextNode(&jokersPanel, "TxtNumComodines",
                                          At({1, 0.5f}, {-20, 0}, {90, 90}, {1, 0.5f}), "", 64, kit::kAccent);
  auto& jokers = jokersPanel.AddComponent<ComodinesController>();
  jokers.txtNumComodines = &jokersCount;
  jokers.bird = &bird;
  jokers.birdAnimated = &birdAnimated;
  jokers.containerComodines = &jokersPanel;

  // The card area.
  const float margin = 16;
  // Insets are left 16, right 316, bottom 98 and top 104, so the card stays clear of the side
  // panel, the stars strip and the top bar.
  GameObject& area =
      kit::Node(&safeArea, "ExerciseArea",
                Stretch(margin, kRightPanelWidth + margin, kStarsStripHeight + 8, kTopBarHeight + 8));
  // Starts invisible, so nothing half built is seen. Scripts rely on this group too: a card counts
  // as shown only when its alpha has come up to about 1.
  area.AddComponent<engine::CanvasGroup>().alpha = 0;
  auto& fade = area.AddComponent<FichaFadeController>();
  fade.timeFade = 0.25f;
  // A backdrop only, so it must not take the taps meant for the card.
  kit::ImageNode(&area, "PanelFicha", Stretch(), "ui/panel_ficha", Color::White(), true)
      .GetComponent<engine::Image>()
      ->raycastTarget = false;
  GameObject& enunciado = kit::TextNode(
      &area, "TxtEnunciado", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -16}, {-60, 58}}, "", 36, kit::kInk);
  GameObject& planteamientoBox =
      kit::Node(&area, "ContainerPlanteamiento", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -78}, {-60, 52}});
  GameObject& btnNarration =
      kit::ButtonNode(&planteamientoBox, "BtnNarration", At({0, 0.5f}, {0, 0}, {52, 52}, {0, 0.5f}),
                      "ui/btn_narracion_up", nullptr);
  // The left inset of 64 leaves room for the 52 wide narration button and a gap of 12.
  GameObject& planteamiento =
      kit::TextNode(&planteamientoBox, "TxtPlanteamiento", Stretch(64, 0, 0, 0), "", 30, kSoftInk, false);
  // Centred in the card, with equal margins on both sides.
  GameObject& kinds = kit::Node(&area, "Kinds", Stretch(80, 80, 20, 138));
  GameObject& containerTest = kit::Node(&kinds, "ContainerFichaTest", Stretch());
  GameObject& containerImages = kit::Node(&kinds, "ContainerSelectionItemsWithImage", Stretch());
  GameObject& containerButtons = kit::Node(&kinds, "ContainerSelectionItemsWithButtons", Stretch());
  GameObject& containerVerbsH = kit::Node(&kinds, "ContainerVerbFormsHorizontal", Stretch());
  GameObject& containerVerbsV = kit::Node(&kinds, "ContainerVerbFormsVertical", Stretch());
  // One check button for all card kinds, placed on the area itself and not in a kind's container,
  // so hiding a container does not hide it.
  GameObject& btnCheckObject = kit::ButtonNode(&area, "BtnCheck", At({1, 0}, {-18, 18}, {116, 116}, {1, 0}),
                                               "ui/btn_check_up", nullptr);
  auto& check = btnCheckObject.AddComponent<BtnCheckController>();
  GameObject& fichaId = kit::TextNode(&area, "TxtFichaId", At({0, 0}, {14, 4}, {300, 24}, {0, 0}), "", 16,
                                      Color{0.6f, 0.65f, 0.7f, 1}, false, engine::TextAnchor::LowerLeft);
  // Three separate sources, for the two narrations and the narration button's own sound, so that
  // starting or stopping one leaves the others alone.
  GameObject& primaryAudio = AudioNode(&area, "NarrationPrimary");
  GameObject& secondaryAudio = AudioNode(&area, "NarrationSecondary");
  GameObject& narrationButtonAudio = AudioNode(&btnNarration, "Audio");
  auto& narrationButton = btnNarration.AddComponent<BtnNarrationController>();
  narrationButton.audioSource = &narrationButtonAudio;

  // Has to exist before the kind builders run, because they store their panels in it and connect
  // their events to it.
  auto& view = controllers.AddComponent<FichaViewController>();
  view.txtEnunciado = &enunciado;
  view.txtPlanteamiento = &planteamiento;
  view.containerPlanteamiento = &planteamientoBox;
  view.txtFichaId = &fichaId;
  view.audioSourcePrimaryNarration = &primaryAudio;
  view.audioSourceSecondaryNarration = &secondaryAudio;
  view.containerFichaTest = &containerTest;
  view.containerFichaSelectionItemsWithImage = &containerImages;
  view.containerFichasSelectionItemsWithButtons = &containerButtons;
  view.containerFichasVerbFormsHorizontal = &containerVerbsH;
  view.containerFichasVerbFormsVertical = &containerVerbsV;
  view.btnCheckController = &check;
  view.btnNarrationController = &narrationButton;
  btnCheckObject.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&view, &FichaViewController::ClickBtnCheck));
  btnNarration.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&view, &FichaViewController::ClickBtnNarration));
  BuildButtonsKind(containerButtons, view);
  BuildImagesKind(containerImages, view);
  BuildTestKind(containerTest, view, check);
  // The verb kind is built in both directions up front, and the view holds both, so a card can use
  // either without rebuilding the screen.
  view.verbFormsHorizontalUIController = &BuildVerbsKind(containerVerbsH, false, check);
  view.verbFormsVerticalUIController = &BuildVerbsKind(containerVerbsV, true, check);
  // All containers share the same space and start hidden; a card needs just the one of its own
  // kind.
  for (GameObject* c :
       {&containerTest, &containerImages, &containerButtons, &containerVerbsH, &containerVerbsV}) {
    c->SetActive(false);
  }

  // The flying star, over the card area.
  GameObject& flyingPanel =
      kit::Node(&root, "FlyingStarPanel",
                Stretch(margin, kRightPanelWidth + margin, kStarsStripHeight + 8, kTopBarHeight + 8));
  GameObject& flyingStar = kit::Node(&flyingPanel, "AnimatedStar", At({0, 0}, {474, 300}, {96, 96}));
  GameObject& flyingImage = kit::ImageNode(&flyingStar, "Image", Stretch(), "ui/estrella_encendida");
  flyingImage.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& flyingAudio = AudioNode(&flyingStar, "Whoosh");
  auto& animatedStar = flyingStar.AddComponent<AnimatedStarController>();
  animatedStar.image = &flyingImage;
  animatedStar.audioSource = &flyingAudio;
  flyingStar.AddComponent<engine::Animator>();

  // Sits on the strip and fills the container inside it. Stars and prizes come from the two
  // factories, as their number depends on the session.
  auto& stars = starsStrip.AddComponent<StarsController>();
  stars.trPanelContainer = &starsContainer;
  stars.starToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& { return StarTemplate(w, p); };
  stars.prizeToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& {
    return PrizeTemplate(w, p);
  };
  stars.animatedStarController = &animatedStar;
  stars.audioSourceShowStar = &AudioNode(&starsStrip, "ShowStar");
  // Set here so the strip knows its mode before the session starts; with no AppManager the field
  // keeps its own default.
  if (const auto* app = Tavol_Utils::AppManager::Instance())
    stars.robotMode = app->Mode == Tavol_Utils::AppMode::Robot;

  // Help panel.
  GameObject& helpRoot = kit::Node(&root, "Help", Stretch());
  GameObject& helpCanvas = kit::ImageNode(&helpRoot, "CanvasHelp", Stretch(), "", kit::kVeil);
  helpCanvas.AddComponent<engine::CanvasGroup>().alpha = 0;
  GameObject& cartela = kit::ImageNode(&helpCanvas, "Cartela", At({0.5f, 0.5f}, {0, 0}, {760, 420}),
                                       "ui/panel_mensaje", Color::White(), true);
  GameObject& helpText =
      kit::TextNode(&cartela, "TxtHelp", Stretch(50, 50, 90, 50), "", 34, kit::kInk, false);
  // The controller sits on the panel's root, which stays active, while the canvas below it is what
  // gets hidden. The prize and game-over panels follow the same pattern, so their controllers are
  // there to open them.
  auto& help = helpRoot.AddComponent<HelpController>();
  help.canvasHelp = &helpCanvas;
  help.trCartela = &cartela;
  help.txtForHelp = &helpText;
  kit::ButtonNode(&cartela, "BtnClose", At({1, 1}, {24, 24}, {80, 80}, {1, 1}), "ui/btn_cerrar_up",
                  Call(&help, &HelpController::OnClickClose));
  // The whole veil is a button with the same handler as the close button, so a tap beside the
  // message closes the help as well.
  helpCanvas.AddComponent<engine::Button>().onClick.AddListener(Call(&help, &HelpController::OnClickClose));
  helpCanvas.SetOverlapsOthers(true);  // a veil over the whole screen, tapped anywhere to close
  // Marks this as ahead of the top bar's back buttons, so that the back key closes the help before
  // it can leave the screen.
  helpCanvas.AddComponent<engine::BackAction>().inFront = true;
  view.helpController = &help;
  // Hidden only after everything below it is wired; the panels that follow end in the same way.
  helpCanvas.SetActive(false);

  // Prize panel.
  GameObject& prizeRoot = kit::Node(&root, "FlotanteRegalos", Stretch());
  GameObject& prizeCanvas = kit::ImageNode(&prizeRoot, "CanvasPremio", Stretch(), "", kit::kVeil);
  // A button with no handler: it is there to catch taps on the veil so they do not reach the card.
  // Unlike the help, this panel is left through one of its two buttons.
  prizeCanvas.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  prizeCanvas.SetOverlapsOthers(true);  // a veil over the whole screen
  GameObject& prizeBox = kit::ImageNode(&prizeCanvas, "Box", At({0.5f, 0.5f}, {0, 0}, {640, 640}),
                                        "ui/panel_mensaje", Color::White(), true);
  GameObject& gift =
      kit::ImageNode(&prizeBox, "Gift", At({0, 1}, {-20, 34}, {130, 130}, {0, 1}), "ui/caja_premio");
  gift.rect().rotation = 12;
  GameObject& prizeTitle =
      kit::TextNode(&prizeBox, "TxtTitle", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {30, -36}, {-200, 70}}, "",
                    46, kit::kAccent);
  GameObject& avatar = kit::Node(&prizeBox, "AvatarContainer", At({0.5f, 0.5f}, {0, 44}, {250, 325}));
  GameObject& imgHead = kit::ImageNode(&avatar, "BaseBody", Stretch(), "avatar/cuerpo_claro");
  imgHead.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& baseFace = kit::ImageNode(&avatar, "BaseFace", Stretch(), "avatar/cara_sonriente");
  baseFace.GetComponent<engine::Image>()->raycastTarget = false;
  // Makes one costume layer. Each fills the whole avatar container, so pictures drawn to the same
  // outline line up without offsets. A layer starts hidden and without art, since the player may
  // wear nothing of that sort.
  auto part = [&avatar](const std::string& name) -> GameObject& {
    GameObject& layer = kit::ImageNode(&avatar, name, Stretch(), "");
    layer.GetComponent<engine::Image>()->raycastTarget = false;
    layer.SetActive(false);
    return layer;
  };
  GameObject& imgBody = part("Body");
  GameObject& imgFace = part("Face");
  GameObject& imgHair = part("Hair");
  GameObject& imgBeard = part("Beard");
  GameObject& imgGlasses = part("Glasses");
  GameObject& imgHat = part("Hat");
  GameObject& itemName =
      kit::TextNode(&prizeBox, "TxtItemName", At({0.5f, 0}, {0, 160}, {520, 50}), "", 36, kit::kInk);
  GameObject& btnContinue =
      kit::ButtonNode(&prizeBox, "BtnContinue", At({0.5f, 0}, {140, 40}, {240, 86}, {0.5f, 0}),
                      "ui/btn_primario_up", nullptr, true);
  // The back key acts on Continue and not on the costume button, so it cannot take the player to
  // another screen by surprise.
  btnContinue.AddComponent<engine::BackAction>().inFront = true;
  GameObject& txtContinue = kit::TextNode(&btnContinue, "Text", Stretch(12, 12, 8, 8), "", 32, kit::kWhite);
  // The two buttons mirror each other at 140 either side of the middle; being 240 wide, they leave
  // 40 between them.
  GameObject& btnCostume =
      kit::ButtonNode(&prizeBox, "BtnDisfraz", At({0.5f, 0}, {-140, 40}, {240, 86}, {0.5f, 0}),
                      "ui/btn_secundario_up", nullptr, true);
  GameObject& txtCostume = kit::TextNode(&btnCostume, "Text", Stretch(12, 12, 8, 8), "", 32, kit::kWhite);
  auto& prize = prizeRoot.AddComponent<FlotanteRegalosController>();
  prize.box = &prizeBox;
  prize.canvas = &prizeCanvas;
  prize.trAvatarContainer = &avatar;
  prize.imgBody = &imgBody;
  // Points at the node named BaseBody, which is part of the figure and visible from the start,
  // unlike the removable layers around it.
  prize.imgHead = &imgHead;
  prize.imgFace = &imgFace;
  prize.imgHair = &imgHair;
  prize.imgBeard = &imgBeard;
  prize.imgGlasses = &imgGlasses;
  prize.imgHat = &imgHat;
  prize.txtTitle = &prizeTitle;
  // The plain face under the Face layer, handed over separately so that it can be treated apart
  // from a costume face.
  prize.imgBaseFace = &baseFace;
  prize.txtItemName = &itemName;
  prize.txtBtnContinue = &txtContinue;
  prize.txtBtnCustome = &txtCostume;
  prize.audioSourceFxPremio = &AudioNode(&prizeRoot, "Fanfare");
  btnContinue.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&prize, &FlotanteRegalosController::ClickContinue));
  btnCostume.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&prize, &FlotanteRegalosController::ClickDisfraz));
  prizeCanvas.SetActive(false);

  // Game-over panel.
  GameObject& gameOverRoot = kit::Node(&root, "FlotanteGameOver", Stretch());
  GameObject& gameOverCanvas = kit::ImageNode(&gameOverRoot, "CanvasGameOver", Stretch(), "", kit::kVeil);
  gameOverCanvas.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  gameOverCanvas.SetOverlapsOthers(true);  // a veil over the whole screen, tapped anywhere
  gameOverCanvas.AddComponent<engine::BackAction>().inFront = true;
  // Builds one of two mirrored layouts and returns its parts through the pointer arguments. For
  // right-handed players the character stands at -330 and the sign at 150; for left-handed ones
  // they are at 330 and -150.
  auto layoutOf = [&gameOverCanvas](const std::string& name, bool lefties, GameObject*& character,
                                    GameObject*& sign) -> GameObject& {
    GameObject& panel = kit::Node(&gameOverCanvas, name, Stretch());
    const float side = lefties ? 1.0f : -1.0f;
    GameObject& c =
        kit::ImageNode(&panel, "Personaje", At({0.5f, 0.5f}, {side * 330, -40}, {340, 400}), "ui/mascota_2");
    GameObject& s = kit::ImageNode(&panel, "Cartela", At({0.5f, 0.5f}, {-side * 150, 70}, {600, 280}),
                                   "ui/panel_mensaje", Color::White(), true);
    GameObject& t = kit::TextNode(&s, "Txt", Stretch(40, 40, 40, 40), "", 52, kit::kInk);
    character = &c;
    sign = &t;
    return panel;
  };
  // Filled in by the two calls below, so they may be used only after them.
  GameObject* character = nullptr;
  GameObject* sign = nullptr;
  GameObject* characterLefties = nullptr;
  GameObject* signLefties = nullptr;
  GameObject& gameOverPanel = layoutOf("ContainerPanel", false, character, sign);
  GameObject& gameOverLefties = layoutOf("ContainerPanelLefties", true, characterLefties, signLefties);
  // Gets both layouts, each with its own character and text, so the choice between them can wait
  // until the player is known.
  auto& gameOver = gameOverRoot.AddComponent<FlotanteGameOverController>();
  gameOver.canvas = &gameOverCanvas;
  gameOver.containerPanel = &gameOverPanel;
  gameOver.containerPanelLefties = &gameOverLefties;
  gameOver.imgPersonaje = character;
  gameOver.imgPersonajeLefties = characterLefties;
  gameOver.txtCartela = sign;
  gameOver.txtCartelaLefties = signLefties;
  gameOver.audioSource = &AudioNode(&gameOverRoot, "Sound");
  // There is no button of its own here: the veil takes the tap, and the back key acts on the same
  // veil.
  gameOverCanvas.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&gameOver, &FlotanteGameOverController::OnClick));
  gameOverCanvas.SetActive(false);

  // The word that none of the slot's cards can be opened: a veil over the screen, tapped anywhere (or its
  // button, or the back key) to go back to the slots.
  GameObject& noFichasRoot = kit::Node(&root, "FlotanteSinFichas", Stretch());
  GameObject& noFichasCanvas = kit::ImageNode(&noFichasRoot, "CanvasSinFichas", Stretch(), "", kit::kVeil);
  // No tint on press, as the veil covers the whole screen and would flash with it.
  noFichasCanvas.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  noFichasCanvas.SetOverlapsOthers(true);
  noFichasCanvas.AddComponent<engine::BackAction>();
  kit::ImageNode(&noFichasCanvas, "Personaje", At({0.5f, 0.5f}, {-350, -40}, {340, 400}), "ui/mascota_2");
  GameObject& noFichasSign =
      kit::ImageNode(&noFichasCanvas, "Cartela", At({0.5f, 0.5f}, {80, 70}, {520, 280}), "ui/panel_mensaje",
                     Color::White(), true);
  // This panel has no controller. The texts start empty and are handed to the screen's view
  // further down, together with the canvas to show.
  GameObject& noFichasText = kit::TextNode(&noFichasSign, "Txt", Stretch(36, 36, 30, 30), "", 36, kit::kInk);
  GameObject& btnNoFichas =
      kit::ButtonNode(&noFichasCanvas, "BtnContinuar", At({0.5f, 0.5f}, {80, -160}, {300, 90}),
                      "ui/btn_primario_up", nullptr, true);
  GameObject& txtBtnNoFichas =
      kit::TextNode(&btnNoFichas, "Text", Stretch(12, 12, 8, 8), "", 32, kit::kWhite);
  noFichasCanvas.SetActive(false);

  // Spinner.
  auto& spinner = kit::SpinnerNode(&root);

  // Navigation: home, and the player's avatar to the costume screen; both hidden in robot mode.
  GameObject& btnHome = kit::ButtonNode(&topBar, "BtnHome", At({1, 0.5f}, {-20, 0}, {78, 78}, {1, 0.5f}),
                                        "ui/btn_inicio_up", nullptr);
  // These navigation buttons need no handler here: the component on the button holds the scene to
  // open.
  auto& goHome = btnHome.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>();
  goHome.sceneName = "Home";
  // The avatar panel is the avatar button: a clear surface over it takes the tap.
  GameObject& btnAvatar = kit::ButtonNode(&avatarPanel, "BtnAvatar", Stretch(), "", nullptr);
  // Fully transparent but still an image, which is what receives the tap. The transition is off so
  // that pressing it does not tint the avatar below.
  btnAvatar.GetComponent<engine::Image>()->color = Color::Clear();
  btnAvatar.GetComponent<engine::Button>()->transition = engine::ButtonTransition::None;
  auto& goCostume = btnAvatar.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>();
  goCostume.sceneName = "Costume";
  // Names the slot selection as the way back from the costume screen, so the player does not
  // return into a session that was left.
  goCostume.backScene = "SlotSelection";
  auto& navigation = topBar.AddComponent<VisorNavigationButtonsController>();
  navigation.btnHome = &btnHome;
  navigation.btnAvatar = &btnAvatar;

  // Robot mode: the robot in the side panel, its messages and the session's results.
  const Tavol_Robot::RobotViewParts robotParts = Tavol_Robot::BuildRobotViewParts(root, robotPanel);

  // The view of the screen.
  auto& ui = controllers.AddComponent<VisorFichas_UI>();
  ui.robotAvatarController = robotParts.avatar;
  ui.flotanteRobotMessagesController = robotParts.messages;
  ui.flotanteGameOverRobotController = robotParts.results;
  ui.avatarPanel = &avatarPanel;
  ui.robotPanel = &robotPanel;
  ui.txtSlotName = &slotName;
  ui.btnHelp = &btnHelp;
  ui.btnBackToRobot = &btnBackToRobot;
  ui.btnBackToSlots = &btnBackToSlots;
  ui.starsContainer = &starsContainer;
  ui.rightPanel = &rightPanel;
  // The card area and the flying star's panel were built with equal insets. Whatever moves one has
  // to move the other, or the star will start from the wrong place.
  ui.exerciseArea = &area;
  ui.flyingStarPanel = &flyingPanel;
  ui.leftNotchBackground = &leftNotch;
  ui.rightNotchBackground = &rightNotch;
  ui.starsController = &stars;
  ui.comodinesController = &jokers;
  ui.flotanteRegalosController = &prize;
  ui.flotanteGameOverController = &gameOver;
  ui.helpController = &help;
  ui.fichaFadeController = &fade;
  ui.spinner = &spinner;
  ui.playerName = &playerName;
  // The canvas is given here and not its root, because the canvas is the part that was switched
  // off.
  ui.noFichasPanel = &noFichasCanvas;
  ui.txtNoFichas = &noFichasText;
  ui.txtBtnNoFichas = &txtBtnNoFichas;
  // The veil and its button lead to the same place as the back button, so all three share one
  // handler.
  noFichasCanvas.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&ui, &VisorFichas_UI::GotoSlotsScene));
  btnNoFichas.GetComponent<engine::Button>()->onClick.AddListener(Call(&ui, &VisorFichas_UI::GotoSlotsScene));
  btnHelp.GetComponent<engine::Button>()->onClick.AddListener(Call(&ui, &VisorFichas_UI::ClickBtnHelp));
  btnBackToSlots.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&ui, &VisorFichas_UI::GotoSlotsScene));
  btnBackToRobot.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&ui, &VisorFichas_UI::ClickBtnBackToRobotScene));

  // The four card kinds.
  auto& test = controllers.AddComponent<FichaTestController>();
  auto& images = controllers.AddComponent<FichaSelectionWithImagesController>();
  auto& buttons = controllers.AddComponent<FichaSelectionWithButtonsController>();
  auto& verbs = controllers.AddComponent<FichaVerbFormsController>();
  // The casts to the base class are needed because the list must hold a single pointer type. The
  // shared view is set here for all four, so a new kind has to be added to this list too.
  for (FichaController* c :
       {static_cast<FichaController*>(&test), static_cast<FichaController*>(&images),
        static_cast<FichaController*>(&buttons), static_cast<FichaController*>(&verbs)}) {
    c->fichaViewController = &view;
  }

  // The session (or the card review).
  if (testing) {
    // The review gets the view and the four card controllers but neither stars nor prizes, as it
    // keeps no score to show in them.
    auto& session = controllers.AddComponent<VisorFichasTesting_SC>();
    session.UIController = &ui;
    session.fichaTestController = &test;
    session.fichaSelectionWithImagesController = &images;
    session.fichaSelectionWithButtonsController = &buttons;
    session.fichaVerbFormsController = &verbs;
  } else {
    // The slot session also receives the stars and the prize panel directly, besides the view that
    // holds them too.
    auto& session = controllers.AddComponent<VisorFichas_SC>();
    session.UIController = &ui;
    session.fichaTestController = &test;
    session.fichaSelectionWithImagesController = &images;
    session.fichaSelectionWithButtonsController = &buttons;
    session.fichaVerbFormsController = &verbs;
    session.starsController = &stars;
    session.flotanteRegalosController = &prize;
    // The robot's training runs in the same screen; each session acts only in its own mode.
    auto& robotSession = controllers.AddComponent<Tavol_Robot::VisorFichasRobot_SC>();
    // Shares the view and the card controllers with the slot session, so only one of the two may
    // be driving them at a time. Scripts tell which by whether this one holds a card.
    robotSession.uiController = &ui;
    robotSession.exercisesGenerator = &controllers.AddComponent<Tavol_Robot::ExercisesGeneratorForRobot>();
    robotSession.fichaTestController = &test;
    robotSession.fichaSelectionWithImagesController = &images;
    robotSession.fichaSelectionWithButtonsController = &buttons;
    robotSession.fichaVerbFormsController = &verbs;
  }
  // The reference is for the caller's use; the object itself belongs to the world.
  return root;
}

void RegisterViewerScenes(engine::World& world) {
  // Worlds without the application (the viewer's own tests) read the art from the viewer's catalogue.
  Tavol_Utils::InterfaceArt::Provide(world, [&world] { return ViewerCatalogue(world); });
  // The builders run each time a scene is opened, so every visit starts from a fresh tree and from
  // the app mode of that moment. The catalogue above is looked up on demand for the same reason:
  // it may not be there yet at registration.
  world.RegisterScene(kSceneVisorFichas, [](engine::World& w) { BuildVisorFichas(w, false); });
  world.RegisterScene(kSceneVisorFichasTesting, [](engine::World& w) { BuildVisorFichas(w, true); });
}

}  // namespace Tavol_Visores
