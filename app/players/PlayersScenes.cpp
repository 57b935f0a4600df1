/*
 * Builds two screens in code, player selection and costume: objects, layout, pictures and the
 * listeners that tie their controllers together. RegisterPlayerScenes hands the world one builder
 * per scene name, and the builder runs when that scene is built. Each builder makes the root and
 * safe area first, then the controllers, then the controls, because buttons and events are bound
 * to controllers that must already exist. On the selection screen a tap goes from button to view,
 * and the view's events go on to PlayerSelection_SC; on the costume screen the sub-controllers
 * report to CostumesSelection_SC. AvatarNode stacks the avatar's picture layers, including an
 * animated face whose gestures are computed in FaceAnimator rather than read from animation files.
 */
#include "app/players/PlayersScenes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "app/content/ContentEnums.h"
#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Effects.h"
#include "app/players/BtnPlayerController.h"
#include "app/players/CostumeControllers.h"
#include "app/players/CostumesSelection_SC.h"
#include "app/players/PlayerSelectionView_SC.h"
#include "app/players/PlayerSelection_SC.h"
#include "app/players/UserAvatarController.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Animator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/GridLayoutGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace Tavol_User {

namespace kit = Tavol_Utils::kit;
using engine::Call;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;
using Tavol_CostumeSelection::CostumeParts;

namespace {

// Size of the canvas the avatar pictures are drawn on. The head's place on a player button and the
// eye pivots are worked out from it, so pictures of another size would need those numbers changed
// too.
constexpr float kAvatarWidth = 400;
constexpr float kAvatarHeight = 520;

// Keeps a vertical list's content as tall as its grid of active children (as many columns as its width
// holds), so the scroll view reaches the last row on any screen shape.
class FitHeightToGrid : public engine::Behaviour {
 public:
  std::string KindName() const override { return "FitHeightToGrid"; }

 protected:
  // Recomputed on each update, since the number of active children and the screen's width can both
  // change while the list is open. Only the height is written; the width stays with the anchors.
  void Update() override {
    const auto* grid = gameObject().GetComponent<engine::GridLayoutGroup>();
    if (grid == nullptr) return;
    // Without a screen service the layout falls back to a 1280 x 800 canvas, so the width below
    // still has a usable value.
    const auto* screen = world().services().Find<engine::Screen>();
    const engine::Vector2 canvas = screen != nullptr ? screen->canvasSize() : engine::Vector2{1280, 800};
    const float width =
        engine::PlacementOf(gameObject(), canvas).size.x - grid->padding.left - grid->padding.right;
    // n columns need n cells and n - 1 gaps, so one gap is added to the width before dividing.
    // With cells of 156, gaps of 20 and a width of 730: 750 / 176 = 4.26, so 4 columns. The
    // minimum of 1 keeps a very narrow list from dividing by zero in the row count.
    const int columns = std::max(
        1, static_cast<int>(std::floor((width + grid->spacing.x) / (grid->cellSize.x + grid->spacing.x))));
    const int count = static_cast<int>(grid->LayoutChildren().size());
    // Rounds up, so a partly filled last row counts: 9 buttons in 4 columns give (9 + 3) / 4 = 3
    // rows. No buttons give 0 rows.
    const int rows = (count + columns - 1) / columns;
    // Three rows of 156 with gaps of 20 and padding of 8 above and below make 16 + 468 + 40 = 524.
    // With 0 rows the max keeps the gap term from going negative, which leaves just the padding.
    gameObject().rect().sizeDelta.y = grid->padding.top + grid->padding.bottom +
                                      static_cast<float>(rows) * grid->cellSize.y +
                                      static_cast<float>(std::max(0, rows - 1)) * grid->spacing.y;
  }
};

// Starts a screen: a root with its own canvas, named after the scene, and a background that fills
// it. The background is the root's first child and takes no taps, so it sits behind whatever the
// builder adds later.
GameObject& Screen(engine::World& world, const std::string& name, const std::string& background) {
  GameObject& root = world.CreateObject(name);
  root.AddComponent<engine::Canvas>();
  root.rect().Stretch();
  GameObject& back = kit::ImageNode(&root, "Background", Stretch(), background);
  back.GetComponent<engine::Image>()->coverAspect = true;
  back.GetComponent<engine::Image>()->raycastTarget = false;
  return root;
}

// The screen's controls go inside the device's safe area (a phone's notch, rounded corners).
GameObject& SafeArea(GameObject& root) {
  GameObject& safe = kit::Node(&root, "SafeArea", Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();
  return safe;
}

// Makes one picture layer of an avatar with no picture yet. It ignores taps so that the button or
// panel beneath still gets them, and keeps the picture's shape, so layers that share one rectangle
// stay in register with each other.
engine::Image& Layer(GameObject& parent, const std::string& name, const kit::Place& place = Stretch()) {
  GameObject& layer = kit::ImageNode(&parent, name, place, "");
  auto* image = layer.GetComponent<engine::Image>();
  image->raycastTarget = false;
  image->preserveAspect = true;
  // Nothing is drawn until the part's picture arrives.
  image->SetEnabled(false);
  return *image;
}

// ---- player selection ----

GameObject& PlayerButtonTemplate(engine::World& world, GameObject* parent) {
  // The click handler is left null here because the controller it calls is a component of this
  // same button and can only be added once the button exists. The listener is added at the end.
  GameObject& root = kit::ButtonNode(parent, "BtnPlayer", At({0.5f, 0.5f}, {0, 0}, {220, 260}),
                                     "ui/btn_jugador_up", nullptr, true);
  root.GetComponent<engine::Button>()->transition = engine::ButtonTransition::ColorTint;
  // The head sits in the button's upper part: the avatar's 400 x 520 canvas at 72 %, its head 20 units
  // below the button's top. The head pictures cover the canvas's square (96, 46)-(304, 254).
  constexpr float scale = 0.72f;
  // At 72 % the container is 288 x 374.4 and its top lies 13.12 above the button's top. The head
  // starts 33.12 below that, so 20 below the button's top, and ends near 170 of the button's 260.
  // The container is larger than the button, which is one more reason its layers must not take
  // taps.
  GameObject& head = kit::Node(
      &root, "ContainerAvatar",
      At({0.5f, 1}, {0, 46 * scale - 20}, {kAvatarWidth * scale, kAvatarHeight * scale}, {0.5f, 1}));
  auto& button = root.AddComponent<Tavol_PlayerSelection::BtnPlayerController>();
  button.containerAvatar = &head;
  // Only the head picture is placed on its own square, 208 units scaled to 149.76. The layers
  // after it fill the whole container, because their pictures are drawn on the full avatar canvas.
  button.imgHead =
      &Layer(head, "Head", At({0.5f, 1}, {0, -46 * scale}, {208 * scale, 208 * scale}, {0.5f, 1}));
  button.imgFace = &Layer(head, "Face");
  button.imgBeard = &Layer(head, "Beard");
  button.imgHair = &Layer(head, "Hair");
  button.imgGlasses = &Layer(head, "Glasses");
  button.imgHat = &Layer(head, "Hat");
  // One line below the head, clear of long hair: a long name shrinks to fit (a name of 20 letters still
  // reads at the readable size) rather than wrap up over the face.
  GameObject& label =
      kit::TextNode(&root, "TxtPlayerName", At({0.5f, 0}, {0, 14}, {196, 42}, {0.5f, 0}), "", 34, kit::kInk);
  button.txtPlayerName = label.GetComponent<engine::Text>();
  button.txtPlayerName->SetWrap(false);
  button.imgButton = root.GetComponent<engine::Image>();
  // Sticks out 14 units past the button's top right corner. It is hidden to begin with and ignores
  // taps, so a tap on the part over the button still counts as a tap on the player.
  GameObject& deleteIcon =
      kit::ImageNode(&root, "DeleteIcon", At({1, 1}, {14, 14}, {72, 72}, {1, 1}), "ui/icono_eliminar");
  deleteIcon.GetComponent<engine::Image>()->raycastTarget = false;
  deleteIcon.SetActive(false);
  button.deleteIcon = &deleteIcon;
  root.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&button, &Tavol_PlayerSelection::BtnPlayerController::Click));
  (void)world;
  return root;
}

// ---- costume ----

GameObject& CostumeButtonTemplate(engine::World& world, GameObject* parent) {
  // As with the player button, the handler is bound after the controller has been added to the
  // button itself. The icon starts without a picture and lets taps through.
  GameObject& root = kit::ButtonNode(parent, "BtnCostume", At({0.5f, 0.5f}, {0, 0}, {150, 150}),
                                     "ui/btn_slot_up", nullptr, true);
  GameObject& icon = kit::ImageNode(&root, "Icon", Stretch(14, 14, 18, 12), "");
  icon.GetComponent<engine::Image>()->raycastTarget = false;
  auto& button = root.AddComponent<Tavol_CostumeSelection::BtnCostumeController>();
  button.imgIcon = icon.GetComponent<engine::Image>();
  root.AddComponent<Tavol_UI::UI_Effects>();
  root.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&button, &Tavol_CostumeSelection::BtnCostumeController::Click));
  (void)world;
  return root;
}

// One row of the tab table in BuildCostume: the costume part a tab stands for, its object name and
// the picture of its icon.
struct TabSpec {
  CostumeParts part;
  const char* name;
  const char* icon;
};

// One input field: a white rounded box, the typed text and the placeholder.
engine::InputField& Field(GameObject* parent, const std::string& name, const kit::Place& place,
                          std::size_t limit, engine::Text*& placeholder) {
  // The placeholder comes back through the reference parameter, so that the caller can hand it to
  // the controller separately from the field. Both texts start empty.
  GameObject& box = kit::ImageNode(parent, name, place, "ui/campo_texto", Color::White(), true);
  GameObject& text = kit::TextNode(&box, "Text", Stretch(24, 24, 8, 8), "", 34, kit::kInk, true,
                                   engine::TextAnchor::MiddleLeft);
  GameObject& hint = kit::TextNode(&box, "Placeholder", Stretch(24, 24, 8, 8), "", 34,
                                   Color{0.55f, 0.6f, 0.68f, 1}, false, engine::TextAnchor::MiddleLeft);
  auto& field = box.AddComponent<engine::InputField>();
  field.textComponent = text.GetComponent<engine::Text>();
  field.placeholder = hint.GetComponent<engine::Text>();
  field.characterLimit = limit;
  placeholder = hint.GetComponent<engine::Text>();
  return field;
}

// ---- animated face ----

// The avatar canvas's eyes: the point each eye closes towards, as a pivot of the 400 x 520 canvas.
constexpr engine::Vector2 kLeftEyePivot{166.0f / kAvatarWidth, 1 - 150.0f / kAvatarHeight};
constexpr engine::Vector2 kRightEyePivot{234.0f / kAvatarWidth, 1 - 150.0f / kAvatarHeight};
// How far each eye moves towards the nose while squinting.
constexpr float kSquintShift = 9;

// The animated face's layers, found by name under the animator's object.
struct FaceRig {
  GameObject* leftEye = nullptr;
  GameObject* rightEye = nullptr;
  GameObject* smile = nullptr;
  GameObject* whistle = nullptr;
  GameObject* eyelashes = nullptr;

  static FaceRig Of(engine::Animator& animator) {
    GameObject& root = animator.gameObject();
    // The values fill the struct in the order its members are declared, so reordering the members
    // means reordering this list. The names must match those given in AnimatedFaceNode.
    return {root.FindChild("OjoIzquierdo"), root.FindChild("OjoDerecho"), root.FindChild("Boca"),
            root.FindChild("Silbido"), root.FindChild("Pestanas")};
  }
  // The resting face: eyes open and in place, the smile, the eyelashes on a girl's face; the right eye
  // takes the eye colour the avatar gave the left one.
  void Rest(const engine::Animator& animator, bool male) const {
    // Undoes what wink and squint change. The gestures call Rest before applying their own change,
    // so a gesture cut short by another leaves no half-closed or shifted eye behind.
    for (GameObject* eye : {leftEye, rightEye}) {
      if (eye == nullptr) continue;
      eye->rect().localScale = {1, 1, 1};
      eye->rect().anchoredPosition = {0, 0};
    }
    if (smile != nullptr) smile->SetActive(true);
    if (whistle != nullptr) whistle->SetActive(false);
    if (eyelashes != nullptr) eyelashes->SetActive(!male);
    const auto* left = leftEye != nullptr ? leftEye->GetComponent<engine::Image>() : nullptr;
    auto* right = rightEye != nullptr ? rightEye->GetComponent<engine::Image>() : nullptr;
    // The avatar holds only the left eye's image, as imgAnimatedEyes. Copying the colour with each
    // sample lets a later colour change reach the right eye too.
    if (left != nullptr && right != nullptr) right->color = left->color;
    (void)animator;
  }
};

// 0 at both ends of a gesture, 1 in its middle.
float Bump(float t) { return std::sin(std::clamp(t, 0.0f, 1.0f) * 3.14159265f); }

// The face's state machine: "Reposo" between gestures; each of the six gesture triggers plays its gesture
// once and goes back. The boy's and the girl's triggers share the gestures; the "EsChico" flag picks the
// face's look (the girl's has eyelashes).
std::shared_ptr<const engine::AnimatorController> FaceAnimator(const std::string& genderFlag) {
  auto controller = std::make_shared<engine::AnimatorController>();
  controller->defaultState = "Reposo";
  // A true flag means a boy's face, and Rest then hides the eyelashes. The flag is read with each
  // sample, so a change of gender shows without rebuilding the controller.
  auto rest = [genderFlag](engine::Animator& animator, float) {
    FaceRig::Of(animator).Rest(animator, animator.GetBool(genderFlag));
  };
  // Only the right eye closes. At the middle of the gesture its height is 1 - 0.9 = 0.1, a thin
  // line rather than nothing, and at both ends it is back to 1.
  auto wink = [rest](engine::Animator& animator, float t) {
    rest(animator, t);
    if (GameObject* eye = FaceRig::Of(animator).rightEye) eye->rect().localScale.y = 1 - 0.9f * Bump(t);
  };
  // The eyes move by the same amount in opposite directions, up to kSquintShift, so they meet
  // evenly: the left one goes right and the right one goes left.
  auto squint = [rest](engine::Animator& animator, float t) {
    rest(animator, t);
    const FaceRig rig = FaceRig::Of(animator);
    const float shift = kSquintShift * Bump(t);
    if (rig.leftEye != nullptr) rig.leftEye->rect().anchoredPosition.x = shift;
    if (rig.rightEye != nullptr) rig.rightEye->rect().anchoredPosition.x = -shift;
  };
  // The whistling mouth replaces the smile from 5 % to 95 % of the gesture, so both ends show the
  // resting mouth. Over 1.6 seconds that is from 0.08 to 1.52 seconds.
  auto whistleGesture = [rest](engine::Animator& animator, float t) {
    rest(animator, t);
    const FaceRig rig = FaceRig::Of(animator);
    const bool whistling = t > 0.05f && t < 0.95f;
    if (rig.smile != nullptr) rig.smile->SetActive(!whistling);
    if (rig.whistle != nullptr) {
      rig.whistle->SetActive(whistling);
      // Three pulses per gesture, between 0.92 and 1.08 of the mouth's size; the first peak comes
      // at t = 1/12. Rest does not restore this scale and need not: the mouth is hidden outside
      // the gesture, and the scale is set anew with each sample.
      const float s = 1 + 0.08f * std::sin(t * 6.2831853f * 3);
      rig.whistle->rect().localScale = {s, s, 1};
    }
  };
  controller->states.push_back({"Reposo", 1.0f, true, {}, rest});
  // Pairs each gesture with its duration in seconds, its sampler and its two triggers. A new
  // gesture needs a row here and a trigger name for each gender.
  const struct {
    const char* state;
    float duration;
    std::function<void(engine::Animator&, float)> sample;
    TFacialAnimationsTriggerNames boy;
    TFacialAnimationsTriggerNames girl;
  } gestures[] = {
      {"Guinyo", 0.6f, wink, TFacialAnimationsTriggerNames::ChicoGuinyo,
       TFacialAnimationsTriggerNames::ChicaGuinyo},
      {"Bizquea", 1.0f, squint, TFacialAnimationsTriggerNames::ChicoBizquea,
       TFacialAnimationsTriggerNames::ChicaBizquea},
      {"Silba", 1.6f, whistleGesture, TFacialAnimationsTriggerNames::ChicoSilba,
       TFacialAnimationsTriggerNames::ChicaSilba},
  };
  for (const auto& gesture : gestures) {
    engine::AnimatorTransition back{"Reposo", "", {}, true};
    controller->states.push_back({gesture.state, gesture.duration, false, {back}, gesture.sample});
    // Both triggers of a row lead to the same state, which gives six transitions for three states.
    // They start from any state, so a gesture can also interrupt another. The trigger text is the
    // enumerator's name, so whatever fires a trigger must use that same name.
    for (auto trigger : {gesture.boy, gesture.girl}) {
      controller->anyStateTransitions.push_back(
          {gesture.state, std::string(Tavol_Content::EnumName(trigger)), {}, false});
    }
  }
  return controller;
}

// The animated face over the plain face layer: its own object with the animator, shown instead of the
// plain face for the faces the avatar data animates.
void AnimatedFaceNode(GameObject& container, UserAvatarController& avatar) {
  GameObject& face = kit::Node(&container, "AnimatedFace", Stretch());
  // Adds one full-canvas layer of the face, under the face object unless another parent is given.
  // The pivot is set on the place before the node is made, and only the eyes and their highlights
  // need one off the centre.
  auto art = [&face](const std::string& name, const std::string& picture, GameObject* parent = nullptr,
                     engine::Vector2 pivot = {0.5f, 0.5f}) -> GameObject& {
    kit::Place place = Stretch();
    place.pivot = pivot;
    GameObject& layer = kit::ImageNode(parent != nullptr ? parent : &face, name, place, "avatar/" + picture);
    auto* image = layer.GetComponent<engine::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    return layer;
  };
  // Layers are added from back to front. The names are the ones FaceRig::Of searches for; renaming
  // one here alone would silently drop that part from the gestures, because a missing part is
  // skipped.
  art("Base", "cara_animada_base");
  art("Boca", "cara_animada_boca");
  art("Silbido", "cara_animada_silbido").SetActive(false);
  art("Pestanas", "cara_animada_pestanas");
  GameObject& leftEye = art("OjoIzquierdo", "cara_animada_ojo_izquierdo", nullptr, kLeftEyePivot);
  // Each highlight is a child of its eye, so it closes and shifts along with it. It is a separate
  // image, so the eye colour that Rest copies is not written to it.
  art("Brillo", "cara_animada_brillo_izquierdo", &leftEye, kLeftEyePivot);
  GameObject& rightEye = art("OjoDerecho", "cara_animada_ojo_derecho", nullptr, kRightEyePivot);
  art("Brillo", "cara_animada_brillo_derecho", &rightEye, kRightEyePivot);
  auto& animator = face.AddComponent<engine::Animator>();
  // The flag's name is read once, now, and copied into the controller; other animation data given
  // to the avatar later does not change it. Without data the name comes from a default-constructed
  // FacialAnimationsData_SO.
  const auto* data = avatar.facialAnimationsInfo.get();
  animator.SetController(FaceAnimator(data != nullptr
                                          ? data->triggerNameForSwitchFaceGender
                                          : FacialAnimationsData_SO().triggerNameForSwitchFaceGender));
  avatar.faceAnimator = &animator;
  // Only the left eye is handed over, and FaceRig::Rest passes its colour on to the right one.
  avatar.imgAnimatedEyes = leftEye.GetComponent<engine::Image>();
  // Hidden at first, so the plain face layer shows until the avatar turns to a face that is
  // animated.
  face.SetActive(false);
}

}  // namespace

// The controller sits on the root and the pictures on a child. The order of the calls is the
// stacking order: the animated face comes directly after the plain one, so that beard, hair,
// glasses and hat still lie over it. nameLabel may be null, and the avatar then gets no name text.
// No school icon is built here, which is why the controller is told to ignore it.
UserAvatarController& AvatarNode(GameObject* parent, const std::string& name, const kit::Place& place,
                                 GameObject* nameLabel) {
  GameObject& root = kit::Node(parent, name, place);
  GameObject& container = kit::Node(&root, "Avatar", Stretch());
  auto& avatar = root.AddComponent<UserAvatarController>();
  avatar.imgBody = &Layer(container, "Body");
  avatar.imgClothes = &Layer(container, "Clothes");
  avatar.imgFace = &Layer(container, "Face");
  AnimatedFaceNode(container, avatar);
  avatar.imgBeard = &Layer(container, "Beard");
  avatar.imgHair = &Layer(container, "Hair");
  avatar.imgGlasses = &Layer(container, "Glasses");
  avatar.imgHat = &Layer(container, "Hat");
  if (nameLabel != nullptr) avatar.txtName = nameLabel->GetComponent<engine::Text>();
  avatar.ignoreConnectedToSchoolIcon = true;
  return avatar;
}

// Wires two components on one object: the view, which handles taps and shows the message box, and
// PlayerSelection_SC, which stores the outcome. The view is created before the controls because
// their handlers point at it. Texts are left empty here.
GameObject& BuildPlayerSelection(engine::World& world) {
  engine::World::BuildScope scope(world);
  GameObject& root =
      Screen(world, Tavol_PlayerSelection::PlayerSelectionView_SC::kSceneName, "ui/fondo_home");
  GameObject& controllers = world.CreateObject("Controllers", &root);
  GameObject& safe = SafeArea(root);
  auto& view = controllers.AddComponent<Tavol_PlayerSelection::PlayerSelectionView_SC>();
  auto& screen = controllers.AddComponent<Tavol_PlayerSelection::PlayerSelection_SC>();
  screen.viewController = &view;

  kit::ButtonNode(&safe, "BtnBack", At({0, 1}, {24, -24}, {96, 96}, {0, 1}), "ui/btn_atras_up",
                  Call(&view, &Tavol_PlayerSelection::PlayerSelectionView_SC::ClickBack))
      .AddComponent<engine::BackAction>();  // Escape (Android back) presses it
  GameObject& plate = kit::ImageNode(&safe, "TitlePlate", At({0.5f, 1}, {0, -30}, {560, 84}, {0.5f, 1}),
                                     "ui/panel", Color::White(), true);
  GameObject& title = kit::TextNode(&plate, "TxtTitle", Stretch(24, 24, 6, 6), "", 44, kit::kInk);
  view.txtTitle = title.GetComponent<engine::Text>();

  GameObject& players = kit::Node(&safe, "Players", At({0.5f, 0.5f}, {0, 10}, {1160, 560}));
  auto& grid = players.AddComponent<engine::GridLayoutGroup>();
  // The cell has the size of the player button. In 1160 x 560 this leaves room for 4 columns (4 x
  // 220 + 3 x 36 = 988) and 2 rows (2 x 260 + 30 = 550), so 8 players. There is no scroll view
  // here, so more would need smaller cells or a larger area.
  grid.cellSize = {220, 260};
  grid.spacing = {36, 30};
  grid.childAlignment = engine::TextAnchor::MiddleCenter;
  view.trPlayerButtonsContainer = &players;
  // A function that builds a fresh button under the given parent each time it is called, in place
  // of a stored object to copy. It captures nothing, so it does not depend on anything local to
  // this builder.
  view.btnPlayerToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& {
    return PlayerButtonTemplate(w, p);
  };

  GameObject& deleteButton =
      kit::ButtonNode(&safe, "BtnEliminar", At({0.5f, 0}, {0, 30}, {320, 96}, {0.5f, 0}), "ui/btn_peligro_up",
                      Call(&view, &Tavol_PlayerSelection::PlayerSelectionView_SC::ClickDelete), true);
  GameObject& deleteLabel =
      kit::TextNode(&deleteButton, "Text", Stretch(16, 16, 10, 10), "", 36, kit::kWhite);
  view.txtBtnEliminar = deleteLabel.GetComponent<engine::Text>();

  // The message box and the spinner hang from the root rather than the safe area and are added
  // after it, so they are not confined to the safe area and come after the controls.
  auto& messages = kit::MessageBoxNode(&root);
  view.messagesController = &messages;
  messages.eventOnBtnOkClicked.AddListener(
      Call(&view, &Tavol_PlayerSelection::PlayerSelectionView_SC::OnDeleteConfirmationButtonOkClicked));
  messages.eventOnBtnCancelClicked.AddListener(
      Call(&view, &Tavol_PlayerSelection::PlayerSelectionView_SC::OnDeleteConfirmationButtonCancelClicked));
  view.spinnerController = &kit::SpinnerNode(&root);

  // The view's three events, bound to the controller as the scene binds them.
  view.eventOnPlayerSelected.AddListener(
      Call(&screen, &Tavol_PlayerSelection::PlayerSelection_SC::OnSelectPlayer));
  view.eventOnPlayerDeleted.AddListener(
      Call(&screen, &Tavol_PlayerSelection::PlayerSelection_SC::OnDeletePlayer));
  view.eventOnExitScene.AddListener(Call(&screen, &Tavol_PlayerSelection::PlayerSelection_SC::OnExitScene));
  return root;
}

// CostumesSelection_SC is the hub: each sub-controller is built, given its widgets and then stored
// in one of its fields, while taps come back to it through events and callbacks. A new control
// usually needs both halves, the field and the listener.
GameObject& BuildCostume(engine::World& world) {
  using namespace Tavol_CostumeSelection;
  engine::World::BuildScope scope(world);
  GameObject& root = Screen(world, CostumesSelection_SC::kSceneName, "ui/fondo_home");
  GameObject& controllers = world.CreateObject("Controllers", &root);
  GameObject& safe = SafeArea(root);
  auto& screen = controllers.AddComponent<CostumesSelection_SC>();

  kit::ButtonNode(&safe, "BtnBack", At({0, 1}, {24, -24}, {96, 96}, {0, 1}), "ui/btn_atras_up",
                  Call(&screen, &CostumesSelection_SC::ClickBackButton))
      .AddComponent<engine::BackAction>();  // Escape (Android back) presses it

  // The players button, top right, with the eyes that follow the finger.
  GameObject& playersButton =
      kit::ButtonNode(&safe, "BtnPlayers", At({1, 1}, {-24, -28}, {300, 92}, {1, 1}), "ui/btn_secundario_up",
                      Call(&screen, &CostumesSelection_SC::ClickPlayersButton), true);
  // The box stays put while the picture inside it is what the controller receives. It spans 20 to
  // 100 units from the button's left edge, and the label starts at 104, just clear of it.
  GameObject& eyesBox = kit::Node(&playersButton, "Eyes", At({0, 0.5f}, {20, 0}, {80, 40}, {0, 0.5f}));
  GameObject& eyes = kit::ImageNode(&eyesBox, "EyesImage", Stretch(), "ui/ojos");
  eyes.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& playersLabel =
      kit::TextNode(&playersButton, "Text", Stretch(104, 16, 10, 10), "", 32, kit::kWhite);
  auto& players = playersButton.AddComponent<BtnPlayersController>();
  players.rtEyesContainer = &eyes;
  players.lblButton = playersLabel.GetComponent<engine::Text>();
  auto* playersTap = playersButton.GetComponent<engine::Button>();
  // Press and release go to the eyes, while the click itself goes to the screen. The weak
  // reference is checked on each event, so a press that arrives after the controller has gone does
  // nothing.
  engine::WeakRef<BtnPlayersController> playersRef(&players);
  playersTap->pointerDown.AddListener([playersRef](engine::PointerEventData&) {
    if (BtnPlayersController* p = playersRef.get()) p->OnPointerDown();
  });
  playersTap->pointerUp.AddListener([playersRef](engine::PointerEventData&) {
    if (BtnPlayersController* p = playersRef.get()) p->OnPointerUp();
  });
  screen.playersController = &players;

  // Left: the avatar, the name fields and the left-handed switch.
  GameObject& avatarPanel =
      kit::ImageNode(&safe, "AvatarPanel", kit::Place{{0, 0}, {0, 1}, {0, 0.5f}, {30, 85}, {420, -430}},
                     "ui/panel", Color::White(), true);
  // The avatar fills the panel (its pictures keep their shape), whatever height the screen leaves it.
  auto& avatar = AvatarNode(&avatarPanel, "AvatarView", Stretch(24, 24, 20, 20));
  screen.avatarController = &avatar;
  auto& names = controllers.AddComponent<NameController>();
  engine::Text* namePlaceholder = nullptr;
  engine::Text* surnamePlaceholder = nullptr;
  // The left column is stacked by hand from the bottom: left-handed row 20 to 84, surname 100 to
  // 172, name 182 to 254, notice 258 to 292. Changing one height means moving those above it.
  auto& nameField = Field(&safe, "InputName", At({0, 0}, {30, 182}, {420, 72}, {0, 0}),
                          NameRules::kMaxNameLength, namePlaceholder);
  auto& surnameField = Field(&safe, "InputSurname", At({0, 0}, {30, 100}, {420, 72}, {0, 0}),
                             NameRules::kMaxSurnameLength, surnamePlaceholder);
  names.inputName = &nameField;
  names.inputSurname = &surnameField;
  names.lblInputNamePlaceholder = namePlaceholder;
  names.lblInputSurnamePlaceholder = surnamePlaceholder;
  GameObject& notice = kit::TextNode(&safe, "TxtNotice", At({0, 0}, {34, 258}, {416, 34}, {0, 0}), "", 24,
                                     Color{0.75f, 0.18f, 0.14f, 1}, true, engine::TextAnchor::MiddleLeft);
  notice.SetActive(false);
  names.lblNotice = notice.GetComponent<engine::Text>();
  // Both fields end in the same call, and the text the event carries is not passed on. The weak
  // reference covers an edit that ends after the controller has gone.
  nameField.onEndEdit.AddListener([ref = engine::WeakRef<NameController>(&names)](const std::string&) {
    if (NameController* n = ref.get()) n->OnInputFinished();
  });
  surnameField.onEndEdit.AddListener([ref = engine::WeakRef<NameController>(&names)](const std::string&) {
    if (NameController* n = ref.get()) n->OnInputFinished();
  });
  screen.nameController = &names;

  GameObject& lefty = kit::Node(&safe, "BtnLeftHanded", At({0, 0}, {30, 20}, {420, 64}, {0, 0}));
  lefty.AddComponent<engine::Image>().color = Color{1, 1, 1, 0};  // the whole row takes the tap
  lefty.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  GameObject& check =
      kit::ImageNode(&lefty, "Check", At({0, 0.5f}, {0, 0}, {64, 64}, {0, 0.5f}), "ui/check_off");
  // The tick picture lets the tap through to the row's button, so the whole row acts as one
  // switch.
  check.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& leftyLabel = kit::TextNode(&lefty, "Text", Stretch(80, 0, 0, 0), "", 34, kit::kInk, true,
                                         engine::TextAnchor::MiddleLeft);
  auto& leftHanded = lefty.AddComponent<BtnLeftHandedController>();
  leftHanded.imgCheck = check.GetComponent<engine::Image>();
  leftHanded.lblButton = leftyLabel.GetComponent<engine::Text>();
  lefty.GetComponent<engine::Button>()->onClick.AddListener(
      Call(&leftHanded, &BtnLeftHandedController::Click));
  screen.leftHandedController = &leftHanded;

  // Right: the five tabs over the list.
  GameObject& tabsRow =
      kit::Node(&safe, "Tabs", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {225, -134}, {-510, 104}});
  auto& categories = controllers.AddComponent<CostumeCategoriesController>();
  const TabSpec tabs[] = {{CostumeParts::BODY, "TabBody", "avatar/cuerpo_moreno_boton"},
                          {CostumeParts::FACE, "TabFace", "avatar/cara_sonriente_boton"},
                          {CostumeParts::HAIR, "TabHair", "avatar/pelo_rizado_rubio_boton"},
                          {CostumeParts::CLOTHES, "TabClothes", "avatar/traje_camiseta_azul_boton"},
                          {CostumeParts::ACCESORIES, "TabAccesories", "avatar/gafas_sol_boton"}};
  // A float on purpose: as an integer, slot / 5 would be 0 for all five tabs and they would pile
  // up at the left. The third tab, slot 2, spans 0.4 to 0.6 of the row. Each tab is 12 units
  // narrower than its slot, so neighbours stay 12 apart.
  float slot = 0;
  for (const TabSpec& spec : tabs) {
    // Five equal slots across the row.
    const kit::Place place{{slot / 5, 0}, {(slot + 1) / 5, 1}, {0.5f, 0.5f}, {0, 0}, {-12, 0}};
    GameObject& tab = kit::ButtonNode(&tabsRow, spec.name, place, "ui/pestanya_off", nullptr, true);
    GameObject& icon = kit::ImageNode(&tab, "Icon", Stretch(26, 26, 12, 12), spec.icon);
    icon.GetComponent<engine::Image>()->raycastTarget = false;
    auto& controller = tab.AddComponent<BtnCostumePartSelection>();
    controller.costumePart = spec.part;
    controller.sprSelected = "ui/pestanya_on";
    controller.sprUnSelected = "ui/pestanya_off";
    controller.imgBackground = tab.GetComponent<engine::Image>();
    tab.GetComponent<engine::Button>()->onClick.AddListener(
        Call(&controller, &BtnCostumePartSelection::Click));
    // A tab does not switch the category itself. Its click goes to the categories controller,
    // whose onCategoryChanged then reaches the screen.
    controller.OnBtnCostumePartClicked.AddListener(
        [ref = engine::WeakRef<CostumeCategoriesController>(&categories)](BtnCostumePartSelection& clicked) {
          if (CostumeCategoriesController* c = ref.get()) c->OnButtonCategoryClicked(clicked);
        });
    categories.listButtonsControllers.emplace_back(&controller);
    slot += 1;
  }
  categories.onCategoryChanged.AddListener(Call(&screen, &CostumesSelection_SC::OnCategoryChanged));
  screen.categoriesController = &categories;

  GameObject& listPanel =
      kit::ImageNode(&safe, "List", Stretch(480, 30, 30, 250), "ui/panel", Color::White(), true);
  GameObject& viewport = kit::Node(&listPanel, "Viewport", Stretch(20, 20, 20, 20));
  viewport.AddComponent<engine::Image>().color = Color{1, 1, 1, 0};  // drags anywhere on the list
  // Pinned to the top with its pivot on the upper edge, so that when FitHeightToGrid changes the
  // height the list grows downwards and the first row keeps its place. The 474 is only a starting
  // height until the first update.
  GameObject& content =
      kit::Node(&viewport, "Content", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 474}});
  auto& contentGrid = content.AddComponent<engine::GridLayoutGroup>();
  contentGrid.cellSize = {156, 156};
  contentGrid.spacing = {20, 20};
  contentGrid.padding.top = 8;
  contentGrid.padding.bottom = 8;
  contentGrid.childAlignment = engine::TextAnchor::UpperCenter;
  content.AddComponent<FitHeightToGrid>();
  auto& scrollRect = viewport.AddComponent<engine::ScrollRect>();
  scrollRect.content = &content;
  scrollRect.horizontal = false;
  auto& scroll = controllers.AddComponent<ScrollController>();
  // The none button comes first in the list.
  GameObject& none = kit::ButtonNode(&content, "BtnNone", At({0.5f, 0.5f}, {0, 0}, {150, 150}),
                                     "ui/btn_ninguno", Call(&scroll, &ScrollController::ClickButtonNone));
  none.AddComponent<ButtonOnScrollFix>().MainScroll = &scrollRect;
  // While hidden it is not among the grid's active children, so it takes up no cell and adds
  // nothing to the list's height.
  none.SetActive(false);
  scroll.btnNone = &none;
  scroll.content = &content;
  scroll.scrollRect = &scrollRect;
  scroll.btnCostumeToInstantiate = [](engine::World& w, GameObject* p) -> GameObject& {
    return CostumeButtonTemplate(w, p);
  };
  scroll.onBtnNoneClicked.AddListener(Call(&screen, &CostumesSelection_SC::OnBtnNoneClicked));
  // A single callback rather than an event with listeners: assigning it again replaces this
  // handler. The item is passed straight on to the screen, provided the screen still exists.
  scroll.onItemClicked = [ref = engine::WeakRef<CostumesSelection_SC>(&screen)](const ItemHandle& item) {
    if (CostumesSelection_SC* s = ref.get()) s->OnBtnCostumeClicked(item);
  };
  screen.scrollController = &scroll;

  screen.spinnerController = &kit::SpinnerNode(&root);
  return root;
}

// Builds nothing yet; it only ties each scene name to its builder, so it has to run before either
// scene is opened by name. The builders also use that name for the root object.
void RegisterPlayerScenes(engine::World& world) {
  world.RegisterScene(Tavol_PlayerSelection::PlayerSelectionView_SC::kSceneName,
                      [](engine::World& w) { BuildPlayerSelection(w); });
  world.RegisterScene(Tavol_CostumeSelection::CostumesSelection_SC::kSceneName,
                      [](engine::World& w) { BuildCostume(w); });
}

}  // namespace Tavol_User
