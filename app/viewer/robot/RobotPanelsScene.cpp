/*
 * Builds the object trees of the robot's part of the viewer in code: the avatar with its score and
 * level, the message panel and the results panel. BuildRobotViewParts is the way in and returns
 * the three controllers. Both panels follow one pattern: Veil makes a full-size canvas under a
 * panel object, the contents go on the canvas, the controller goes on the panel object, and the
 * canvas is switched off at the end. Texts are created empty, and the controllers reach them
 * through the references set here.
 */
#include "app/viewer/robot/RobotPanelsScene.h"

#include "app/core/ScreenKit.h"
#include "app/core/UI_Effects.h"
#include "app/robot/RobotAvatarController.h"
#include "app/robot/RobotLevelArt.h"
#include "app/viewer/robot/FlotanteGameOverRobotController.h"
#include "app/viewer/robot/FlotanteRobotMessagesController.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/WeakCall.h"
#include "engine/input/BackAction.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Robot {

namespace kit = Tavol_Utils::kit;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;

namespace {

// Soft ink is for labels, green and red for the numbers of solved and failed cards.
constexpr Color kSoftInk{0.35f, 0.42f, 0.52f, 1};
constexpr Color kGreen{0.20f, 0.62f, 0.30f, 1};
constexpr Color kRed{0.85f, 0.30f, 0.25f, 1};

// The image is taken out of touch hits, so a decorative picture does not catch a press meant for
// something else.
GameObject& Picture(GameObject* parent, const char* name, const kit::Place& place, const std::string& key) {
  GameObject& object = kit::ImageNode(parent, name, place, key);
  object.GetComponent<engine::Image>()->raycastTarget = false;
  return object;
}

// For texts that may need more than one line: wrapping keeps a long translation within the width
// of its place.
GameObject& WrappedText(GameObject* parent, const char* name, const kit::Place& place, float size,
                        Color color, bool bold) {
  GameObject& object = kit::TextNode(parent, name, place, "", size, color, bold);
  object.GetComponent<engine::Text>()->SetWrap(true);
  return object;
}

// A button with its picture and its caption.
GameObject& CaptionButton(GameObject* parent, const char* name, const kit::Place& place, const char* picture,
                          GameObject*& caption) {
  // The caption is a child of the button and is handed back through the reference parameter,
  // because the controllers set its text separately from switching the button on or off.
  GameObject& button = kit::ButtonNode(parent, name, place, picture, nullptr, true);
  caption = &kit::TextNode(&button, "Text", Stretch(14, 14, 8, 8), "", 32, kit::kWhite);
  return button;
}

// Returns the inner canvas, not the panel object; callers get the panel object with
// canvas.parent(). The split lets the canvas be switched off while the panel object, which carries
// the controller, stays active.
GameObject& Veil(GameObject& root, const char* name, const char* canvasName) {
  GameObject& panel = kit::Node(&root, name, Stretch());
  GameObject& canvas = kit::ImageNode(&panel, canvasName, Stretch(), "", kit::kVeil);
  // Touches do not reach the card below.
  canvas.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  return canvas;
}

FlotanteRobotMessagesController& BuildMessages(GameObject& root) {
  GameObject& canvas = Veil(root, "FlotanteRobotMessages", "CanvasRobotMessages");
  GameObject& panelRoot = *canvas.parent();
  GameObject& box = kit::ImageNode(&canvas, "Box", At({0.5f, 0.5f}, {0, 0}, {760, 400}), "ui/panel_mensaje",
                                   Color::White(), true);
  // The controller looks for this component on the box when showing and hiding; without it the
  // panel would come and go with no scaling.
  box.AddComponent<Tavol_UI::UI_Effects>();
  // The beginner's picture is only a start value. It stays when a message is shown with a null
  // sprite.
  GameObject& avatar = Picture(&box, "ImgRobotAvatar", At({0, 0.5f}, {40, 40}, {190, 220}, {0, 0.5f}),
                               RobotPictureKey(RobotLevel::PRINCIPIANTE));
  // Needed for the avatar's pulse, which runs from Show until the hide has finished.
  avatar.AddComponent<Tavol_UI::UI_Effects>();
  GameObject& title =
      WrappedText(&box, "TxtTitle", At({1, 1}, {-40, -40}, {470, 110}, {1, 1}), 40, kit::kAccent, true);
  GameObject& description =
      WrappedText(&box, "TxtDescription", At({1, 1}, {-40, -160}, {470, 110}, {1, 1}), 30, kit::kInk, false);
  GameObject* acceptCaption = nullptr;
  GameObject* cancelCaption = nullptr;
  // Both buttons are placed from the box's right edge: accept covers 40 to 265 units from it (40 +
  // 225) and cancel starts at 285, which leaves a gap of 20. A change of width must be carried
  // over to the cancel offset.
  GameObject& accept = CaptionButton(&box, "BtnAccept", At({1, 0}, {-40, 36}, {225, 80}, {1, 0}),
                                     "ui/btn_primario_up", acceptCaption);
  GameObject& cancel = CaptionButton(&box, "BtnCancel", At({1, 0}, {-285, 36}, {225, 80}, {1, 0}),
                                     "ui/btn_secundario_up", cancelCaption);
  // The sound sits beside the canvas, not inside it, so switching the canvas off does not switch
  // off the object that plays the closing sound.
  GameObject& sound = kit::Node(&panelRoot, "Sound", At({0, 0}, {0, 0}, {1, 1}));
  sound.AddComponent<engine::AudioSource>();

  // The clips and the translations are not set here; while a clip is null, Play makes no sound.
  auto& messages = panelRoot.AddComponent<FlotanteRobotMessagesController>();
  messages.canvas = &canvas;
  messages.box = &box;
  messages.txtTitle = &title;
  messages.txtDescription = &description;
  messages.btnAccept = &accept;
  messages.btnCancel = &cancel;
  messages.txtBtnAccept = acceptCaption;
  messages.txtBtnCancel = cancelCaption;
  messages.imgRobotAvatar = &avatar;
  messages.audioSource = &sound;
  // The buttons only report to the controller, which turns the click into an event according to
  // its mode.
  accept.GetComponent<engine::Button>()->onClick.AddListener(
      engine::Call(&messages, &FlotanteRobotMessagesController::ClickBtnAccept));
  cancel.GetComponent<engine::Button>()->onClick.AddListener(
      engine::Call(&messages, &FlotanteRobotMessagesController::ClickBtnCancel));
  // Placed on the canvas, so it is active only while the panel is shown.
  auto& back = canvas.AddComponent<engine::BackAction>();  // in front of the card and its back button
  back.inFront = true;
  // Goes to ClickBack and not to a fixed button, because the back key means cancel for the leave
  // warning and accept for the level-up message.
  back.onBack.AddListener(engine::Call(&messages, &FlotanteRobotMessagesController::ClickBack));
  // IsShown reads the canvas's active state, so the panel counts as hidden, and clicks are
  // ignored, until Show turns it on.
  canvas.SetActive(false);
  return messages;
}

// One figure of the results: a big number over its label.
void Figure(GameObject* parent, const char* name, float x, Color color, GameObject*& number,
            GameObject*& label) {
  // The number takes the upper 70 units and the label the lower 50, which together fill the
  // block's height of 120. A larger number needs a higher block, or the two overlap.
  GameObject& block = kit::Node(parent, name, At({0, 0.5f}, {x, 0}, {170, 120}, {0, 0.5f}));
  number = &kit::TextNode(&block, "Number", At({0.5f, 1}, {0, 0}, {170, 70}, {0.5f, 1}), "", 60, color, true);
  label = &WrappedText(&block, "Label", At({0.5f, 0}, {0, 0}, {170, 50}, {0.5f, 0}), 22, kSoftInk, true);
}

FlotanteGameOverRobotController& BuildResults(GameObject& root) {
  GameObject& canvas = Veil(root, "FlotanteGameOverRobot", "CanvasGameOverRobot");
  GameObject& panelRoot = *canvas.parent();
  GameObject& box = kit::ImageNode(&canvas, "Box", At({0.5f, 0.5f}, {0, 0}, {960, 620}), "ui/panel_mensaje",
                                   Color::White(), true);
  GameObject& robot = Picture(&box, "ImgRobot", At({0, 1}, {40, -50}, {240, 280}, {0, 1}),
                              RobotPictureKey(RobotLevel::PRINCIPIANTE));
  GameObject& level =
      kit::TextNode(&box, "TxtLevel", At({0, 1}, {40, -340}, {240, 50}, {0, 1}), "", 32, kit::kAccent, true);
  GameObject& line1 = WrappedText(&box, "TxtFeedbackLine1", At({1, 1}, {-40, -40}, {600, 70}, {1, 1}), 42,
                                  kit::kAccent, true);
  GameObject& line2 =
      WrappedText(&box, "TxtFeedbackLine2", At({1, 1}, {-40, -110}, {600, 60}, {1, 1}), 30, kit::kInk, false);
  // This row is 600 wide. The blocks below are 170 wide and start at 0, 215 and 430, so the gaps
  // are 45 and the last one ends at 430 + 170 = 600, flush with the row.
  GameObject& figures = kit::Node(&box, "Figures", At({1, 1}, {-40, -190}, {600, 130}, {1, 1}));
  GameObject* success = nullptr;
  GameObject* successLabel = nullptr;
  GameObject* failed = nullptr;
  GameObject* failedLabel = nullptr;
  GameObject* score = nullptr;
  GameObject* scoreLabel = nullptr;
  Figure(&figures, "Success", 0, kGreen, success, successLabel);
  Figure(&figures, "Failed", 215, kRed, failed, failedLabel);
  Figure(&figures, "Score", 430, kit::kInk, score, scoreLabel);
  // What to practise again, only when something was failed: the advice and the slot's course and number.
  GameObject& refuerzo = kit::ImageNode(&box, "PanelRefuerzo", At({1, 1}, {-40, -340}, {600, 130}, {1, 1}),
                                        "ui/panel", Color{0.98f, 0.95f, 0.85f, 1}, true);
  GameObject& bottom = WrappedText(&refuerzo, "TxtBottomLine", At({0.5f, 1}, {0, -10}, {560, 44}, {0.5f, 1}),
                                   28, kit::kInk, false);
  // The four texts of this line share the panel's width of 600: 30 to 200, 210 to 280, 290 to 490
  // and 500 to 580. Labels are aligned right and numbers left, so each number stands close to its
  // own label whatever the length of the words.
  GameObject& curso = kit::TextNode(&refuerzo, "TxtCurso", At({0, 0}, {30, 14}, {170, 56}, {0, 0}), "", 28,
                                    kSoftInk, true, engine::TextAnchor::MiddleRight);
  GameObject& numCurso = kit::TextNode(&refuerzo, "TxtNumCurso", At({0, 0}, {210, 14}, {70, 56}, {0, 0}), "",
                                       40, kit::kInk, true, engine::TextAnchor::MiddleLeft);
  GameObject& exercise = kit::TextNode(&refuerzo, "TxtExercise", At({0, 0}, {290, 14}, {200, 56}, {0, 0}), "",
                                       28, kSoftInk, true, engine::TextAnchor::MiddleRight);
  GameObject& numExercise =
      kit::TextNode(&refuerzo, "TxtNumExercise", At({0, 0}, {500, 14}, {80, 56}, {0, 0}), "", 40, kit::kInk,
                    true, engine::TextAnchor::MiddleLeft);
  GameObject* okCaption = nullptr;
  GameObject& ok = CaptionButton(&box, "BtnContinuar", At({1, 0}, {-40, 44}, {220, 84}, {1, 0}),
                                 "ui/btn_primario_up", okCaption);

  // As with the messages, the controller goes on the panel object, outside the canvas that is
  // switched off below.
  auto& results = panelRoot.AddComponent<FlotanteGameOverRobotController>();
  results.canvas = &canvas;
  results.txtNumFichasSuccess = success;
  results.txtNumFichasSuccessDescription = successLabel;
  results.txtNumFichasFailed = failed;
  results.txtNumFichasFailedDescription = failedLabel;
  results.txtScore = score;
  // The label under the score, not a number: the score itself goes to txtScore.
  results.txtPoints = scoreLabel;
  results.txtLevel = &level;
  results.txtFeedbackLine1 = &line1;
  results.txtFeedbackLine2 = &line2;
  results.txtCurso = &curso;
  results.txtNumCurso = &numCurso;
  results.txtExercise = &exercise;
  results.txtNumExercise = &numExercise;
  results.txtBottomLine = &bottom;
  results.imgRobot = &robot;
  results.panelRefuerzo = &refuerzo;
  results.txtBtnContinue = okCaption;
  ok.GetComponent<engine::Button>()->onClick.AddListener(
      engine::Call(&results, &FlotanteGameOverRobotController::OnClick));
  auto& back = canvas.AddComponent<engine::BackAction>();  // Escape continues, as the button does
  back.inFront = true;
  // The results have a single way on, so the back key is tied to the button itself and needs no
  // handler of its own.
  back.button = ok.GetComponent<engine::Button>();
  // Switched off last, once the contents are wired; IsShown is false until the canvas is turned
  // on.
  canvas.SetActive(false);
  return results;
}

// Unlike the two panels, the avatar has no canvas to switch: its parts go straight into the given
// robotPanel, and the controller sits on the picture itself, together with its effects.
RobotAvatarController& BuildAvatar(GameObject& robotPanel) {
  GameObject& picture = Picture(&robotPanel, "Robot", At({0.5f, 1}, {0, -14}, {190, 210}, {0.5f, 1}),
                                RobotPictureKey(RobotLevel::PRINCIPIANTE));
  GameObject& score = kit::TextNode(&robotPanel, "TxtRobotScore",
                                    At({0.5f, 0}, {0, 50}, {220, 56}, {0.5f, 0}), "", 44, kit::kAccent, true);
  GameObject& level = kit::TextNode(&robotPanel, "TxtRobotLevel",
                                    At({0.5f, 0}, {0, 12}, {230, 40}, {0.5f, 0}), "", 26, kit::kInk, true);
  picture.AddComponent<Tavol_UI::UI_Effects>();
  auto& avatar = picture.AddComponent<RobotAvatarController>();
  // This controller is given the image and text components, not their objects as the panels are.
  avatar.imgRobot = picture.GetComponent<engine::Image>();
  avatar.txtScore = score.GetComponent<engine::Text>();
  avatar.txtLevel = level.GetComponent<engine::Text>();
  return avatar;
}

}  // namespace

// The avatar is built under robotPanel and the two panels under root. The result only points to
// components that live on those objects, so it must not be used after the objects are destroyed.
// Each call builds a new set, so call it once for a scene.
RobotViewParts BuildRobotViewParts(GameObject& root, GameObject& robotPanel) {
  RobotViewParts parts;
  parts.avatar = &BuildAvatar(robotPanel);
  parts.messages = &BuildMessages(root);
  parts.results = &BuildResults(root);
  return parts;
}

}  // namespace Tavol_Robot
