/*
 * Builds the Home scene and wires its buttons to the controllers that act on them. BuildHome
 * creates the root with Home_SC first, then the widgets, filling the controllers' fields as it
 * goes, and last the school panel and the parental gate, whose events lead back to Home_SC. Taps
 * go through OnClick to a controller method, and listeners hold weak references, so an event that
 * outlives its target does nothing. Texts are mostly left empty here for the controllers to fill.
 */
#include "app/account/HomeScene.h"

#include <string>

#include "app/account/Home_SC.h"
#include "app/account/ParentalController.h"
#include "app/account/ParentalGateView.h"
#include "app/account/SchoolConnectionController.h"
#include "app/content/ContentEnums.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/ScreenKit.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Effects.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "app/core/UnsavedProgressNotice.h"
#include "app/players/PlayersScenes.h"
#include "app/storage/StorageManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Home {

namespace kit = Tavol_Utils::kit;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;
using Tavol_Language::LocalizedTextsDefinitions;

namespace {

// Shared by the school panel and the parental gate, so both lie above Home's own canvas.
constexpr int kOverlaySortingOrder = 400;
constexpr Color kSoftInk{0.30f, 0.38f, 0.55f, 1.0f};

// Joins a button's click to a call on a controller. The listener keeps a weak reference and a copy
// of `call`, so a click after the target is gone is ignored. The object passed has to carry a
// Button already, since the result of GetComponent is used unchecked.
template <class T, class F>
void OnClick(GameObject& button, T& target, F call) {
  engine::WeakRef<T> ref(&target);
  button.GetComponent<engine::Button>()->onClick.AddListener([ref, call] {
    if (T* object = ref.get()) call(*object);
  });
}

// Returns the Text itself, empty, so that callers can store it in a controller's field in the same
// statement.
engine::Text& Label(GameObject& parent, const std::string& name, const kit::Place& place, float size,
                    Color color = kit::kInk, bool bold = true) {
  return *kit::TextNode(&parent, name, place, "", size, color, bold).GetComponent<engine::Text>();
}

// A wide coloured button with its label.
GameObject& WideButton(GameObject& parent, const std::string& name, const std::string& labelName,
                       const kit::Place& place, const std::string& art,
                       engine::WeakRef<engine::Text>& label) {
  GameObject& button = kit::ButtonNode(&parent, name, place, art, nullptr, true);
  // `label` is the controller's own field passed by reference, so building the button also tells
  // the controller where to write its text.
  label = &Label(button, labelName, Stretch(24, 24, 16, 8), 30, kit::kWhite);
  return button;
}

// The school connection panel: connect (code), disconnect (the student's code) and error panels.
SchoolConnectionController& BuildSchoolPanel(GameObject& root) {
  // The controller sits on this outer node, which stays active; only the "Canvas" child below it
  // is switched off while the panel is closed.
  GameObject& panelRoot = kit::Node(&root, "SchoolConnection", Stretch());
  panelRoot.AddComponent<engine::Canvas>().sortingOrder = kOverlaySortingOrder;
  auto& school = panelRoot.AddComponent<SchoolConnectionController>();
  GameObject& canvas = kit::ImageNode(&panelRoot, "Canvas", Stretch(), "", kit::kVeil);
  canvas.SetOverlapsOthers(true);  // a veil over the whole screen
  school.canvas = &canvas.AddComponent<engine::CanvasGroup>();
  // In front of Home: Escape goes to the card on show (cancel, back), and to nothing while it connects.
  canvas.AddComponent<engine::BackAction>().inFront = true;

  // The cards share one centre and one size, so they lie exactly over each other and just one can
  // be read at a time. The function hides only the canvas around them; which card shows is not
  // settled here.
  auto card = [&](const char* name) -> GameObject& {
    GameObject& panel = kit::ImageNode(&canvas, name, At({0.5f, 0.5f}, {0, 0}, {860, 560}),
                                       "ui/panel_mensaje", Color::White(), true);
    kit::ImageNode(&panel, "Icono", At({0.5f, 1}, {0, 50}, {150, 150}, {0.5f, 1}), "ui/icono_escuela");
    return panel;
  };
  // Anchored to both top corners of the card, so the width is the card's less 80: 860 - 80 = 780
  // units, 60 high, starting 110 below the top edge.
  auto title = [](GameObject& panel, engine::WeakRef<engine::Text>& field, const char* name) {
    field = &Label(panel, name, kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -110}, {-80, 60}}, 42);
  };
  // Puts the confirming button on the right and the refusing one on the left. Each is 320 wide and
  // centred 190 from the middle, so they cover 30 to 350 and -350 to -30, with 60 units between
  // them and room to spare in the card's half width of 430. The pair comes back in the order yes,
  // no.
  auto buttons = [&](GameObject& panel, const char* yes, const char* yesLabel,
                     engine::WeakRef<engine::Text>& yesText, const char* no, const char* noLabel,
                     engine::WeakRef<engine::Text>& noText) {
    GameObject& a = WideButton(panel, yes, yesLabel, At({0.5f, 0}, {190, 50}, {320, 96}, {0.5f, 0}),
                               "ui/btn_primario_up", yesText);
    GameObject& b = WideButton(panel, no, noLabel, At({0.5f, 0}, {-190, 50}, {320, 96}, {0.5f, 0}),
                               "ui/btn_secundario_up", noText);
    return std::pair<GameObject*, GameObject*>{&a, &b};
  };

  // Connect.
  GameObject& connect = card("PanelConnect");
  title(connect, school.lblConnect, "LblConnect");
  school.lblConnectMessage =
      &Label(connect, "LblConnectMessage", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -175}, {-100, 70}}, 28,
             kSoftInk, false);
  school.lblCode = &Label(connect, "LblCode", At({0.5f, 0.5f}, {-250, -20}, {220, 50}), 28);
  GameObject& field = kit::ImageNode(&connect, "InputCode", At({0.5f, 0.5f}, {90, -20}, {420, 80}),
                                     "ui/campo_texto", Color::White(), true);
  // Set outright because the field's picture is what a tap has to hit before anything can be
  // typed.
  field.GetComponent<engine::Image>()->raycastTarget = true;
  auto& input = field.AddComponent<engine::InputField>();
  // The typed text and the placeholder fill the same area and are both aligned to the left, so the
  // first letter appears where the hint began.
  input.textComponent = &Label(field, "Text", Stretch(24, 24, 8, 8), 34, kit::kInk, true);
  input.textComponent.get()->SetAlignment(engine::TextAnchor::MiddleLeft);
  input.placeholder =
      &Label(field, "Placeholder", Stretch(24, 24, 8, 8), 30, Color{0.6f, 0.64f, 0.7f, 1}, false);
  input.placeholder.get()->SetAlignment(engine::TextAnchor::MiddleLeft);
  school.inputCode = &input;
  // A line of its own for what is wrong with the code, so that a bad code can be reported without
  // leaving this card.
  school.lblCodeErrors = &Label(connect, "LblCodeErrors", At({0.5f, 0.5f}, {0, -85}, {760, 40}), 26,
                                Color{0.85f, 0.2f, 0.15f, 1}, false);
  // The names on the left follow the order in which `buttons` returns its pair; swapping them
  // would make the cancel button connect.
  auto [connectYes, connectNo] =
      buttons(connect, "BtnConnect", "LblBtnConnect", school.lblBtnConnect, "BtnCancelConnect",
              "LblBtnCancelConnect", school.lblBtnCancelConnect);
  OnClick(*connectYes, school, [](SchoolConnectionController& s) { s.ClickConnect(); });
  OnClick(*connectNo, school, [](SchoolConnectionController& s) { s.ClickCancel(); });
  connectNo->AddComponent<engine::BackAction>().inFront = true;  // Escape cancels
  school.panelConnect = &connect;

  // Disconnect.
  GameObject& disconnect = card("PanelDisconnect");
  title(disconnect, school.lblDisconnect, "LblDisconnect");
  school.lblCloseSession =
      &Label(disconnect, "LblCloseSession", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -175}, {-100, 60}}, 28,
             kSoftInk, false);
  school.lblUsername = &Label(disconnect, "LblUsername", At({0.5f, 0.5f}, {0, -20}, {600, 70}), 44,
                              Color{0.91f, 0.45f, 0.13f, 1});
  auto [disconnectYes, disconnectNo] =
      buttons(disconnect, "BtnDisconnect", "LblBtnDisconnect", school.lblBtnDisconnect, "BtnCancelDisconnect",
              "LblBtnCancelDisconnect", school.lblBtnCancelDisconnect);
  OnClick(*disconnectYes, school, [](SchoolConnectionController& s) { s.ClickDisconnect(); });
  // Both cards cancel through the same method, so a change to ClickCancel affects connecting and
  // disconnecting alike.
  OnClick(*disconnectNo, school, [](SchoolConnectionController& s) { s.ClickCancel(); });
  disconnectNo->AddComponent<engine::BackAction>().inFront = true;  // Escape cancels
  school.panelDisconnect = &disconnect;

  // Error.
  GameObject& error = card("PanelError");
  title(error, school.lblError, "LblError");
  school.lblErrorMessage =
      &Label(error, "LblErrorMessage", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -190}, {-100, 120}}, 30,
             kSoftInk, false);
  // There is nothing to choose on this card, so one button stands in the middle in place of the
  // pair.
  GameObject& back = WideButton(error, "BtnBack", "LblBtnBack", At({0.5f, 0}, {0, 50}, {360, 96}, {0.5f, 0}),
                                "ui/btn_secundario_up", school.lblBtnBack);
  OnClick(back, school, [](SchoolConnectionController& s) { s.ClickBackFromErrorPanel(); });
  back.AddComponent<engine::BackAction>().inFront = true;  // Escape goes back as the button does
  school.panelError = &error;

  // The spinner over the panel while the server answers.
  GameObject& spinnerRoot = kit::Node(&canvas, "Spinner", Stretch());
  GameObject& spinnerPanel = kit::ImageNode(&spinnerRoot, "Panel", Stretch(), "", Color::Clear());
  GameObject& spinnerImage =
      kit::ImageNode(&spinnerPanel, "Picture", At({0.5f, 0.5f}, {0, -20}, {120, 120}), "ui/spinner");
  // The controller goes on the outer node and switches the inner panel, which starts hidden. Were
  // it on the panel, hiding the spinner would make its own object inactive too.
  auto& spinner = spinnerRoot.AddComponent<Tavol_UI::SpinnerController>();
  spinner.panel = spinnerPanel.GetComponent<engine::Image>();
  spinner.spinner = &spinnerImage;
  spinnerPanel.SetActive(false);
  school.spinnerController = &spinner;

  // Closes the whole panel at once: the cards, the spinner and the veil are all below this node.
  canvas.SetActive(false);
  return school;
}

}  // namespace

// The order matters. Home_SC exists before any button that calls it, and the school panel and the
// gate come last, when both Home_SC and the school button's controller are there to be joined to
// their events.
void BuildHome(engine::World& world) {
  GameObject& root = world.CreateObject(kSceneHome);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  root.AddComponent<engine::AudioSource>();
  auto& home = root.AddComponent<Home_SC>();
  // Finds the source added just above, so the AudioSource has to be added before this line.
  home.musicPlayer = root.GetComponent<engine::AudioSource>();

  kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_home", Color{0.55f, 0.80f, 0.97f, 1}, false,
                 kit::ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->coverAspect = true;
  GameObject& safe = kit::Node(&root, "SafeArea", Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();

  // Hangs from the top edge: 20 down and 130 high, it ends at 150. The notice below starts at 156,
  // which leaves 6 units, so a taller logo means moving the notice too.
  kit::ImageNode(&safe, "Logo", At({0.5f, 1}, {0, -20}, {340, 130}, {0.5f, 1}), "ui/logo");
  // Between the logo and the courses, shown only while progress cannot be saved.
  kit::UnsavedProgressNoticeNode(&safe, At({0.5f, 1}, {0, -156}, {660, 86}, {0.5f, 1}),
                                 Tavol_Storage::ProgressCannotBeSaved);

  // Courses, two rows of three.
  GameObject& courses = kit::Node(&safe, "Cursos", At({0.5f, 0.5f}, {0, -40}, {700, 440}));
  for (int i = 0; i < 6; ++i) {
    // The cast counts on the courses having the values 1 to 6 in Curso. The same i + 1 picks the
    // button's name, picture and number, so they cannot drift apart.
    const auto curso = static_cast<Tavol_Content::Curso>(i + 1);
    // Places the six around the centre in steps of 200. For i = 4, 4 % 3 - 1 is 0 and the row is
    // the second, so the button lands at (0, -100); for i = 0 it lands at (-200, 100). The buttons
    // are 184 wide and high, which leaves 16 units between neighbours.
    const float x = static_cast<float>(i % 3 - 1) * 200;
    const float y = i < 3 ? 100 : -100;
    GameObject& button =
        kit::ButtonNode(&courses, "BtnCurso" + std::to_string(i + 1), At({0.5f, 0.5f}, {x, y}, {184, 184}),
                        "ui/btn_curso_home_" + std::to_string(i + 1), nullptr, true);
    kit::TextNode(&button, "TxtNumero", At({0.5f, 0.5f}, {0, 24}, {150, 90}), std::to_string(i + 1) + "º", 76,
                  kit::kWhite);
    GameObject& name =
        kit::TextNode(&button, "TxtCurso", At({0.5f, 0}, {0, 40}, {160, 40}), "", 32, kit::kWhite);
    auto& controller = button.AddComponent<BtnCursoController>();
    controller.curso = curso;
    controller.txtCurso = name.GetComponent<engine::Text>();
    // Its top right corner is set 6 units beyond the button's, so the mark sticks out a little
    // over the edge. It starts hidden, and the controller gets a reference to show it by.
    GameObject& mark =
        kit::ImageNode(&button, "IconRefuerzo", At({1, 1}, {6, 6}, {64, 64}, {1, 1}), "ui/icono_repaso");
    mark.SetActive(false);
    controller.iconRefuerzo = &mark;
    // Each turn of the loop captures its own button's controller, which is how one Home_SC method
    // can tell the courses apart. The click goes through only if both Home_SC and this controller
    // still exist.
    engine::WeakRef<BtnCursoController> me(&controller);
    OnClick(button, home, [me](Home_SC& h) {
      if (BtnCursoController* b = me.get()) h.ClickBtnCurso(*b);
    });
    // Added in course order, so index 0 is course 1 and index 5 is course 6.
    home.listButtonsCursoController.emplace_back(&controller);
  }

  // Robot on the right.
  GameObject& robotButton = kit::ButtonNode(
      &safe, "BtnRobot", At({1, 0.5f}, {-30, 40}, {210, 240}, {1, 0.5f}), "ui/btn_robot", nullptr, true);
  GameObject& robotPicture =
      kit::ImageNode(&robotButton, "Robot", At({0.5f, 0.5f}, {0, 20}, {160, 160}), "ui/robot_1");
  auto& robot = robotButton.AddComponent<BtnRobotController>();
  robot.robot = &robotPicture;
  GameObject& counter = kit::ImageNode(&robotButton, "Contador", At({1, 1}, {10, 10}, {100, 52}, {1, 1}),
                                       "ui/contador", Color::White(), true);
  robot.imgCounter = counter.GetComponent<engine::Image>();
  robot.score = &Label(counter, "TxtScore", Stretch(8, 8, 4, 4), 28, kit::kWhite);
  home.txtRobot = &Label(robotButton, "TxtRobot", At({0.5f, 0}, {0, 30}, {200, 44}), 32);
  // Pressing and releasing go to the robot's own controller, while the completed click goes to
  // Home_SC further down. The two are separate: a release reaches Up whether or not a click
  // follows.
  auto& robotPress = *robotButton.GetComponent<engine::Button>();
  engine::WeakRef<BtnRobotController> robotRef(&robot);
  robotPress.pointerDown.AddListener([robotRef](engine::PointerEventData&) {
    if (auto* r = robotRef.get()) r->Down();
  });
  robotPress.pointerUp.AddListener([robotRef](engine::PointerEventData&) {
    if (auto* r = robotRef.get()) r->Up();
  });
  home.btnRobotController = &robot;
  OnClick(robotButton, home, [](Home_SC& h) { h.ClickBtnRobot(); });

  // Costume (the player's profile) on the left.
  GameObject& costume = kit::ButtonNode(&safe, "BtnCostume", At({0, 0.5f}, {30, 40}, {210, 240}, {0, 0.5f}),
                                        "ui/btn_jugador_up", nullptr, true);
  // The selected player's avatar, whole, at the avatar canvas's proportions (400 x 520).
  Tavol_User::AvatarNode(&costume, "Avatar", At({0.5f, 0.5f}, {0, 28}, {136, 177}));
  home.txtCostume = &Label(costume, "TxtCostume", At({0.5f, 0}, {0, 30}, {200, 44}), 32);
  // The scene change belongs to this component, not to Home_SC, so Home_SC hooks into its event
  // instead of the button's click. The scene name is a plain string here and has to match the
  // registered one letter for letter.
  auto& goCostume = costume.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>();
  goCostume.sceneName = "Costume";
  goCostume.OnBeforeSceneChanges.AddListener([ref = engine::WeakRef<Home_SC>(&home)] {
    if (Home_SC* h = ref.get()) h->ClickBtnCostume();
  });

  // Parent session, bottom left; school, bottom right.
  GameObject& login = kit::ButtonNode(&safe, "BtnLogin", At({0, 0}, {40, 30}, {300, 90}, {0, 0}),
                                      "ui/btn_secundario_up", nullptr, true);
  home.txtBtnSession = &Label(login, "TxtBtnSession", Stretch(24, 24, 16, 8), 28, kit::kWhite);
  // Home_SC gets the whole button as well as its text, so it can act on the object and not just
  // reword it.
  home.btnLogin = &login;
  OnClick(login, home, [](Home_SC& h) { h.ClickBtnLogin(); });

  GameObject& schoolButton = kit::ButtonNode(&safe, "BtnSchool", At({1, 0}, {-40, 30}, {300, 90}, {1, 0}),
                                             "ui/btn_escuela_conectar", nullptr, true);
  auto& schoolLook = schoolButton.AddComponent<BtnSchoolController>();
  schoolLook.image = schoolButton.GetComponent<engine::Image>();
  // Hangs from a point 34 above the button's top edge and is 40 high, so it stands over the button
  // and reaches 6 units into it.
  schoolLook.txtBtnSchool =
      &Label(schoolButton, "TxtBtnSchool", At({0.5f, 1}, {0, 34}, {300, 40}, {0.5f, 1}), 28);
  // The left inset of 74 leaves room for the icon, which starts at 16 and is 50 wide, ending at
  // 66. Widening the icon means raising the inset too.
  schoolLook.txtConnectedOrDisconnected =
      &Label(schoolButton, "TxtConnectedOrDisconnected", Stretch(74, 24, 16, 8), 26, kit::kWhite);
  GameObject& connectedIcon = kit::ImageNode(&schoolButton, "ConnectedIcon",
                                             At({0, 0.5f}, {16, 4}, {50, 50}, {0, 0.5f}), "ui/icono_escuela");
  connectedIcon.SetActive(false);
  schoolLook.connectedIcon = &connectedIcon;
  // The tap goes to the button's own controller rather than to Home_SC. That controller gets its
  // link to the school panel only further down, once the panel is built.
  OnClick(schoolButton, schoolLook, [](BtnSchoolController& s) { s.ClickBtnSchool(); });

  // Music switch, top right; version, bottom centre.
  GameObject& sound = kit::ButtonNode(&safe, "BtnSound", At({1, 1}, {-30, -24}, {96, 96}, {1, 1}),
                                      "ui/btn_sonido_off_up", nullptr);
  // Home_SC keeps the picture because the one given here is just the starting look, the "off" one,
  // whatever the music setting is.
  home.imgBtnSound = sound.GetComponent<engine::Image>();
  OnClick(sound, home, [](Home_SC& h) { h.ClickBtnSound(); });
  home.txtVersionApp =
      &Label(safe, "TxtVersionApp", At({0.5f, 0}, {0, 16}, {300, 30}, {0.5f, 0}), 20, kSoftInk, false);

  // Overlays: the school panel and the parental gate.
  SchoolConnectionController& school = BuildSchoolPanel(root);
  // Completes the school button, which was built before the panel it refers to.
  schoolLook.schoolConnectionController = &school;
  engine::WeakRef<Home_SC> homeRef(&home);
  // Each school event gets two listeners, one for Home_SC and one for the school button, so
  // neither controller has to know about the other.
  school.eventOnStudentLogIn.AddListener([homeRef] {
    if (Home_SC* h = homeRef.get()) h->OnStudentLogIn();
  });
  school.eventOnStudentLogOut.AddListener([homeRef] {
    if (Home_SC* h = homeRef.get()) h->OnStudentLogOut();
  });
  engine::WeakRef<BtnSchoolController> schoolRef(&schoolLook);
  // The same refresh serves logging in and logging out, since it says only that the user's data
  // changed and not how. It holds the button's controller weakly, like the other listeners.
  auto refreshSchool = [schoolRef] {
    if (BtnSchoolController* s = schoolRef.get()) s->OnUserInfoHasChanged();
  };
  school.eventOnStudentLogIn.AddListener(refreshSchool);
  school.eventOnStudentLogOut.AddListener(refreshSchool);

  Tavol_Utils::ParentalController& gate = Tavol_Utils::BuildParentalGate(root, kOverlaySortingOrder);
  home.parentalController = &gate;
  // The result is passed on for success and failure alike, so OnParentalCompleted has to look at
  // it before going on with what the gate protects.
  gate.eventOnParentalCompleted.AddListener([homeRef](bool success) {
    if (Home_SC* h = homeRef.get()) h->OnParentalCompleted(success);
  });
}

void RegisterHomeScene(engine::World& world) {
  // Nothing is built here: the world receives a builder and calls it with the world to build in.
  world.RegisterScene(kSceneHome, [](engine::World& w) { BuildHome(w); });
}

}  // namespace Tavol_Home
