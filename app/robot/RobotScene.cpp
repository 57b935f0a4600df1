/*
 * Assembles the robot screen as a tree of nodes in a single pass, from the full-screen root down
 * to the texts and buttons. The file's helpers make the repeated pieces, wrapped text lines and
 * level badges. The behaviours are attached along the way, and Robot_SC comes before the play
 * button because the button's callback is bound to it. Nearly all texts start empty and the bar
 * starts at zero; the last step gives Robot_SC references to the nodes it has to fill.
 */
#include "app/robot/RobotScene.h"

#include "app/core/ScreenKit.h"
#include "app/core/ScreenServices.h"
#include "app/core/UI_Effects.h"
#include "app/robot/RobotLevelArt.h"
#include "app/robot/RobotLevelController.h"
#include "app/robot/Robot_SC.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Robot {

namespace kit = Tavol_Utils::kit;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;

namespace {

constexpr Color kPanelTint{1, 1, 1, 0.94f};
constexpr Color kBarBack{0.85f, 0.89f, 0.95f, 1.0f};
constexpr Color kBarFill{0.38f, 0.78f, 0.35f, 1.0f};
constexpr Color kSoftInk{0.35f, 0.42f, 0.52f, 1};
constexpr float kBadgeWidth = 160;
constexpr float kBadgeGap = 12;

// Taps on the button go home; the robot screen is left only this way (and by Escape).
class RobotBackButton : public engine::Behaviour {
 public:
  void Click() {
    // The flag is never lowered again, so further taps, or Escape after a tap, cannot ask for a
    // second scene change.
    if (leaving_) return;
    leaving_ = true;
    Tavol_Utils::GoToScene(world(), "Home", 0.3f, "", true);
  }
  std::string KindName() const override { return "RobotBackButton"; }

 private:
  bool leaving_ = false;
};

// An empty text that wraps within the size given by its place; the caller keeps the returned node
// to wire it into the screen.
GameObject& Line(GameObject* parent, const char* name, const kit::Place& place, float size, Color color,
                 bool bold) {
  GameObject& object = kit::TextNode(parent, name, place, "", size, color, bold);
  object.GetComponent<engine::Text>()->SetWrap(true);
  return object;
}

// Places a badge by its index from the row's left edge: index 0 at x = 0, index 5 at 5 * (160 +
// 12) = 860, so the last one ends at 1020, the row's full width. The picture starts greyed and the
// name empty until the controller sets them.
RobotLevelController& Badge(GameObject* row, RobotLevel level, int index) {
  const float x = index * (kBadgeWidth + kBadgeGap);
  GameObject& badge =
      kit::ImageNode(row, "Level" + std::to_string(static_cast<int>(level)),
                     At({0, 0.5f}, {x, 0}, {kBadgeWidth, 190}, {0, 0.5f}), "ui/panel", kPanelTint, true);
  GameObject& picture = kit::ImageNode(&badge, "ImgRobot", At({0.5f, 1}, {0, -10}, {118, 132}, {0.5f, 1}),
                                       RobotPictureKey(level, true));
  picture.GetComponent<engine::Image>()->raycastTarget = false;
  GameObject& name =
      kit::TextNode(&badge, "TxtLevelName", At({0.5f, 0}, {0, 14}, {kBadgeWidth - 36, 38}, {0.5f, 0}), "", 26,
                    kit::kInk, true);
  auto& controller = badge.AddComponent<RobotLevelController>();
  // The controller compares this level with the robot's current one; left unset, the badge would
  // count as PRINCIPIANTE, the field's default.
  controller.robotImageInfo.robotLevel = level;
  controller.imgRobot = picture.GetComponent<engine::Image>();
  controller.txtLevelName = name.GetComponent<engine::Text>();
  return controller;
}

}  // namespace

GameObject& BuildRobotScene(engine::World& world) {
  // Lives until the function returns, so the whole tree and the wiring at the bottom fall inside
  // the scope.
  engine::World::BuildScope scope(world);
  GameObject& root = world.CreateObject(kSceneRobot);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  GameObject& background = kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_robot");
  background.GetComponent<engine::Image>()->coverAspect = true;
  background.GetComponent<engine::Image>()->raycastTarget = false;

  // The background hangs on the root and fills it to the edges, while every control goes under
  // this node and follows its area.
  GameObject& safeArea = kit::Node(&root, "SafeArea", Stretch());
  safeArea.AddComponent<engine::SafeAreaFitter>();
  auto& screen = root.AddComponent<Robot_SC>();

  auto& back = root.AddComponent<RobotBackButton>();
  kit::ButtonNode(&safeArea, "BtnBack", At({0, 1}, {24, -20}, {84, 84}, {0, 1}), "ui/btn_atras_up",
                  engine::Call(&back, &RobotBackButton::Click))
      .AddComponent<engine::BackAction>();  // Escape (Android back) presses it

  GameObject& title = kit::ImageNode(&safeArea, "TitlePlate", At({0.5f, 1}, {0, -12}, {880, 110}, {0.5f, 1}),
                                     "ui/panel", kPanelTint, true);
  GameObject& line1 =
      Line(&title, "TxtTitleLine1", At({0.5f, 1}, {0, -10}, {840, 52}, {0.5f, 1}), 42, kit::kAccent, true);
  GameObject& line2 =
      Line(&title, "TxtTitleLine2", At({0.5f, 0}, {0, 10}, {840, 40}, {0.5f, 0}), 28, kit::kInk, false);

  const int levels = static_cast<int>(std::size(kAllRobotLevels));
  // Six badges and five gaps: 6 * 160 + 5 * 12 = 1020. The score panel and its bar take their
  // widths from this too.
  const float rowWidth = levels * kBadgeWidth + (levels - 1) * kBadgeGap;
  GameObject& row = kit::Node(&safeArea, "Levels", At({0.5f, 0.5f}, {0, 93}, {rowWidth, 190}));
  // The list keeps the order of kAllRobotLevels, lowest level first, which is also left to right
  // on screen.
  for (int i = 0; i < levels; ++i) screen.listRobotControllers.push_back(&Badge(&row, kAllRobotLevels[i], i));

  // Score and bar towards the top of the scale.
  GameObject& scorePanel = kit::ImageNode(&safeArea, "ScorePanel", At({0.5f, 0.5f}, {0, -58}, {rowWidth, 84}),
                                          "ui/panel", kPanelTint, true);
  // Right-aligned in a box from 24 to 204, with the points label starting at 214: the number grows
  // to the left as it counts up and the label stays put.
  GameObject& score = kit::TextNode(&scorePanel, "TxtScore", At({0, 0.5f}, {24, 4}, {180, 64}, {0, 0.5f}),
                                    "0", 60, kit::kAccent, true, engine::TextAnchor::MiddleRight);
  GameObject& points = kit::TextNode(&scorePanel, "TxtPoints", At({0, 0.5f}, {214, 4}, {150, 44}, {0, 0.5f}),
                                     "", 30, kSoftInk, true, engine::TextAnchor::MiddleLeft);
  // With a row of 1020 the bar is 600 wide and spans 392 to 992 in the panel, clear of the points
  // label, which ends at 364.
  GameObject& bar =
      kit::ImageNode(&scorePanel, "Progress", At({1, 0.5f}, {-28, 0}, {rowWidth - 420, 40}, {1, 0.5f}),
                     "ui/barra_fondo", kBarBack, true, kit::ArtColour::Placeholder);
  engine::Image& fill =
      kit::AddImage(kit::Node(&bar, "ImgProgress", Stretch()), "ui/barra_relleno", kBarFill);
  // The bar grows by uncovering the picture from the left, not by resizing the node, so Robot_SC
  // only has to change the fill amount.
  fill.type = engine::ImageType::Filled;
  fill.preserveAspect = false;
  fill.fillMethod = engine::FillMethod::Horizontal;
  fill.fillOrigin = engine::FillOrigin::Left;
  fill.SetFillAmount(0);
  fill.raycastTarget = false;

  // Today's line and the play button.
  GameObject& today =
      Line(&safeArea, "TxtEntrena", At({0.5f, 0.5f}, {-110, -156}, {760, 56}), 34, kit::kInk, true);
  // Centred at 370 and 190 wide, it begins at 275, just right of today's line, which ends at 270.
  // Moving or widening either one makes them overlap.
  GameObject& play =
      kit::ButtonNode(&safeArea, "BtnPlay", At({0.5f, 0.5f}, {370, -156}, {190, 84}), "ui/btn_primario_up",
                      engine::Call(&screen, &Robot_SC::ClickBtnPlay), true);
  GameObject& playIcon = kit::ImageNode(&play, "Icon", At({0.5f, 0.5f}, {4, 4}, {56, 56}), "ui/icono_jugar");
  playIcon.GetComponent<engine::Image>()->raycastTarget = false;
  play.AddComponent<Tavol_UI::UI_Effects>();

  // Three lines of 28 fit the height of 120 with margins of 14 and gaps of 4; a line that wraps
  // would run into its neighbour.
  GameObject& bottom = kit::ImageNode(
      &safeArea, "BottomPanel", At({0.5f, 0}, {0, 10}, {1000, 120}, {0.5f, 0}), "ui/panel", kPanelTint, true);
  GameObject& bottom1 =
      Line(&bottom, "TxtBottomLine1", At({0.5f, 1}, {0, -14}, {940, 28}, {0.5f, 1}), 22, kSoftInk, false);
  GameObject& bottom2 =
      Line(&bottom, "TxtBottomLine2", At({0.5f, 0.5f}, {0, 0}, {940, 28}), 22, kSoftInk, false);
  GameObject& bottom3 =
      Line(&bottom, "TxtBottomLine3", At({0.5f, 0}, {0, 14}, {940, 28}, {0.5f, 0}), 22, kSoftInk, false);

  // Robot_SC holds weak references, which do not keep the nodes alive. imgProgress takes the Image
  // component itself, the others take whole nodes.
  screen.txtTitleLine1 = &line1;
  screen.txtTitleLine2 = &line2;
  screen.txtEntrena = &today;
  screen.txtScore = &score;
  screen.txtPoints = &points;
  screen.txtBottomLine1 = &bottom1;
  screen.txtBottomLine2 = &bottom2;
  screen.txtBottomLine3 = &bottom3;
  screen.imgProgress = &fill;
  screen.btnPlay = &play;
  return root;
}

}  // namespace Tavol_Robot
