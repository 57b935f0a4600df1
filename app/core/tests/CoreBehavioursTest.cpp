/*
 * Drives a scene-change cover and four small widget behaviours inside a World that the tests
 * advance by hand, 1/60 s at a time. The cover is judged by ray casts at the centre of the canvas:
 * what a finger would hit shows whether the cover or the scene's own button is on top. The widget
 * tests send pointer events to a Button, switch objects on and off or step time, then read back
 * the sprite, position, scale or width that the attached component has set. The scene manager is a
 * singleton, so its static state is reset before and after the cover test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/SceneLoadManager.h"
#include "app/core/UI_Button_Two_States.h"
#include "app/core/UI_ScaleButtonWhenPressed.h"
#include "app/core/UI_Swap_Sprites.h"
#include "app/core/UI_Width_By_AspectRatio.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/PointerEvents.h"
#include "engine/input/Raycasting.h"
#include "engine/render/Screen.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/LayoutElement.h"

namespace {

using engine::GameObject;
using engine::World;
using Tavol_Utils::SceneLoadManager;

constexpr double kDt = 1.0 / 60.0;
// TouchedAtCentre aims at {640, 400}, the middle of this canvas, so the two have to change
// together.
const engine::Vector2 kCanvas{1280, 800};

// The name is what the sprite sequence test reads back, and 40 x 30 is the native size the
// two-state button must take once setToNativeSize is on.
engine::SpriteHandle NamedSprite(const char* name) {
  auto sprite = std::make_shared<engine::Sprite>();
  sprite->name = name;
  sprite->size = {40, 30};
  return sprite;
}

// The name of the topmost object a finger at the centre of the screen would touch.
std::string TouchedAtCentre(const World& world) {
  const std::vector<GameObject*> hits = engine::RaycastUi(world, {640, 400}, kCanvas);
  return hits.empty() ? std::string("(nothing)") : hits.front()->name();
}

TEST(FadeCoverTest, CoversEveryChangeForItsFadesAndCatchesTouchesWhileUp) {
  engine::Log::SetConsoleEnabled(false);
  SceneLoadManager::ResetForTests();
  {
    // The inner block ends the world's life before the closing ResetForTests, so the singleton is
    // cleared after its object is gone.
    World world;
    for (const char* name : {"Home", "Robot"}) {
      // The lambda holds its own copy of the name, because it runs later, when the scene is
      // loaded. Each scene is one button stretched over the whole canvas, so a touch at the centre
      // lands on it unless the cover is in the way.
      world.RegisterScene(name, [name = std::string(name)](World& w) {
        GameObject& button = w.CreateObject(name + "Button");
        button.rect().Stretch();
        button.AddComponent<engine::Image>();
        button.AddComponent<engine::Button>();
      });
    }
    SceneLoadManager* manager = nullptr;
    {
      // The scope closes only after _canvasGroup is assigned and the object is marked to outlive
      // scene loads. The same manager has to survive the change in order to fade out over the new
      // scene.
      World::BuildScope scope(world);
      GameObject& object = world.CreateObject("SceneLoadManager");
      engine::CanvasGroup& group = SceneLoadManager::CreateCover(world, object);
      manager = &object.AddComponent<SceneLoadManager>();
      manager->_canvasGroup = &group;
      world.DontDestroyOnLoad(object);
    }
    // Opaque from creation: the first screen is revealed by the cover fading out over 0.2 s.
    world.LoadScene("Home");
    world.Step(kDt);
    EXPECT_EQ(TouchedAtCentre(world), "FadeCover");
    // 0.2 s is 12 frames. The single step above plus these 10 make 11, so the cover must still be
    // slightly visible; the 2 frames that follow carry it past the end.
    world.RunFor(0.2 - 2 * kDt, kDt);
    EXPECT_GT(manager->CoverAlpha(), 0.0f);
    EXPECT_EQ(TouchedAtCentre(world), "FadeCover");
    world.RunFor(2 * kDt, kDt);
    EXPECT_FALSE(manager->CoverActive());
    EXPECT_EQ(TouchedAtCentre(world), "HomeButton");

    // A change with a delay: the transparent cover already takes touches while it waits, so the screen
    // being left cannot be tapped again.
    manager->GoToScene("Robot", 0.5f, "", true);
    world.Step(kDt);
    EXPECT_FLOAT_EQ(manager->CoverAlpha(), 0.0f);
    EXPECT_EQ(TouchedAtCentre(world), "FadeCover");
    // One expected state of the cover during the change. With a 0.5 s delay the cover rises from
    // 0.5 s to about 0.7 s, the scene is swapped, and it falls until about 0.9 s. At 0.60 s it is
    // therefore near 0.5, inside the 0.25 to 0.75 band.
    struct Reading {
      double at;  // seconds after the call
      float minAlpha;
      float maxAlpha;
      const char* scene;
    };
    // Mid-fade readings allow a frame or two of rounding either way.
    const Reading readings[] = {{0.45, 0.0f, 0.0f, "Home"},
                                {0.60, 0.25f, 0.75f, "Home"},
                                {0.70 + 3 * kDt, 0.75f, 1.0f, "Robot"},
                                {0.80 + 3 * kDt, 0.25f, 0.75f, "Robot"}};
    // The step taken after GoToScene already used one frame. RunFor takes a duration while the
    // readings are absolute times, so the first run is 0.45 - 1/60 s and the second 0.15 s.
    double elapsed = kDt;
    for (const Reading& r : readings) {
      world.RunFor(r.at - elapsed, kDt);
      elapsed = r.at;
      SCOPED_TRACE(r.at);
      EXPECT_GE(manager->CoverAlpha(), r.minAlpha - 0.05f);
      EXPECT_LE(manager->CoverAlpha(), r.maxAlpha + 0.05f);
      EXPECT_EQ(world.activeSceneName(), r.scene);
      EXPECT_EQ(TouchedAtCentre(world), "FadeCover");
    }
    // The last reading was at 0.85 s, so this reaches about 1.0 s, beyond the end of the fade out
    // even if the load cost a few frames.
    world.RunFor(0.1 + 3 * kDt, kDt);
    EXPECT_FALSE(manager->CoverActive());
    EXPECT_EQ(TouchedAtCentre(world), "RobotButton");
  }
  SceneLoadManager::ResetForTests();
}

// A button with its image, one child label and the two-state component. The tests press through
// the Button's own pointer handlers, so they also cover the way a press reaches the component.
class TwoStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scope lasts until SetUp returns, so the sprites and the list of items to move are in
    // place before it closes.
    World::BuildScope scope(world_);
    GameObject& object = world_.CreateObject("Slot");
    image_ = &object.AddComponent<engine::Image>();
    image_->rect().sizeDelta = {10, 10};
    button_ = &object.AddComponent<engine::Button>();
    label_ = &world_.CreateObject("Label", &object);
    label_->rect().anchoredPosition = {5, 5};
    twoStates_ = &object.AddComponent<Tavol_UI::UI_Button_Two_States>();
    twoStates_->sprUp = up_;
    twoStates_->sprDown = down_;
    twoStates_->itemsToMove = {label_};
  }
  void Down() { button_->OnPointerDown(data_); }
  void Up() { button_->OnPointerUp(data_); }

  World world_;
  engine::PointerEventData data_;
  engine::SpriteHandle up_ = NamedSprite("up");
  engine::SpriteHandle down_ = NamedSprite("down");
  // These pointers are borrowed from objects that world_ owns; SetUp fills them in before each
  // test body.
  engine::Image* image_ = nullptr;
  engine::Button* button_ = nullptr;
  GameObject* label_ = nullptr;
  Tavol_UI::UI_Button_Two_States* twoStates_ = nullptr;
};

TEST_F(TwoStatesTest, PressShowsTheDownPictureAndPushesTheContentInUntilReleased) {
  using Status = Tavol_UI::UI_Button_Two_States::tStatus;
  EXPECT_EQ(twoStates_->status, Status::UP);
  Down();
  EXPECT_EQ(twoStates_->status, Status::DOWN);
  EXPECT_EQ(image_->sprite, down_);
  // The press shifts each listed item by (+2, -2), so {5, 5} becomes {7, 3}; the release must undo
  // exactly that shift.
  EXPECT_EQ(label_->rect().anchoredPosition, (engine::Vector2{7, 3}));
  EXPECT_EQ(image_->rect().sizeDelta, (engine::Vector2{10, 10}));  // not at native size unless asked
  Up();
  EXPECT_EQ(twoStates_->status, Status::UP);
  EXPECT_EQ(image_->sprite, up_);
  EXPECT_EQ(label_->rect().anchoredPosition, (engine::Vector2{5, 5}));

  twoStates_->setToNativeSize = true;
  Down();
  EXPECT_EQ(image_->rect().sizeDelta, (engine::Vector2{40, 30}));
  Up();
}

TEST_F(TwoStatesTest, BlockedButtonIgnoresPressesButComesBackUpWhenHeld) {
  using Status = Tavol_UI::UI_Button_Two_States::tStatus;
  twoStates_->SetBlocked(true);
  Down();
  EXPECT_EQ(twoStates_->status, Status::UP);
  EXPECT_EQ(label_->rect().anchoredPosition, (engine::Vector2{5, 5}));
  // Blocked while held down: the release still brings it up, and the content back where it was.
  twoStates_->SetBlocked(false);
  Down();
  // If the block also swallowed the release, the button would stay DOWN with its label stranded at
  // {7, 3}.
  twoStates_->SetBlocked(true);
  Up();
  EXPECT_EQ(twoStates_->status, Status::UP);
  EXPECT_EQ(label_->rect().anchoredPosition, (engine::Vector2{5, 5}));
  // Reset shows the up picture only.
  image_->SetSprite(down_);
  // The down picture was set without a press, so the label never moved. A Reset that also undid
  // the shift would push it to {3, 7}.
  twoStates_->Reset();
  EXPECT_EQ(image_->sprite, up_);
  EXPECT_EQ(label_->rect().anchoredPosition, (engine::Vector2{5, 5}));
}

TEST(ScaleWhenPressedTest, ShrinksWhileHeld) {
  World world;
  GameObject& object = world.CreateObject("Boton");
  object.AddComponent<engine::Image>();
  auto& button = object.AddComponent<engine::Button>();
  auto& press = object.AddComponent<Tavol_UI::UI_ScaleButtonWhenPressed>();
  engine::PointerEventData data;
  button.OnPointerDown(data);
  EXPECT_EQ(object.rect().localScale, (engine::Vector3{0.95f, 0.95f, 0.95f}));
  button.OnPointerUp(data);
  EXPECT_EQ(object.rect().localScale, (engine::Vector3{1, 1, 1}));
  // Changed after a press has already happened, so the component must read the scale at each press
  // rather than keep the one it started with.
  press.scaleForButtonDown = {0.8f, 0.8f, 1};
  button.OnPointerDown(data);
  EXPECT_EQ(object.rect().localScale, (engine::Vector3{0.8f, 0.8f, 1}));
}

TEST(SwapSpritesTest, ShowsEachInTurnFromTheFirstAndStopsWithItsImage) {
  World world;
  const std::vector<engine::SpriteHandle> frames = {NamedSprite("a"), NamedSprite("b"), NamedSprite("c")};
  GameObject& object = world.CreateObject("Pajaro");
  auto& image = object.AddComponent<engine::Image>();
  // Inactive while the component is added, so the list is filled before activation shows the first
  // sprite.
  object.SetActive(false);
  auto& swap = object.AddComponent<Tavol_UI::UI_Swap_Sprites>();
  swap.listSpritesToSwap = frames;
  object.SetActive(true);
  // The first at once, then every 0.3 s, round again after the last.
  const char* expected[] = {"a", "b", "c", "a", "b"};
  // The check comes before the run, so the names are read at 0, 0.3, 0.6, 0.9 and 1.2 s. The fifth
  // run leaves the image on "c", which makes the "a" after re-enabling a real restart.
  for (const char* name : expected) {
    SCOPED_TRACE(name);
    ASSERT_NE(image.sprite, nullptr);
    EXPECT_EQ(image.sprite->name, name);
    world.RunFor(0.3, kDt);
  }
  // Re-enabled, it starts over from the first.
  object.SetActive(false);
  object.SetActive(true);
  EXPECT_EQ(image.sprite->name, "a");
  object.SetActive(false);
  world.RunFor(1.0, kDt);
  EXPECT_EQ(image.sprite->name, "a");
}

TEST(WidthByAspectRatioTest, NarrowScreensGetTheMinimumWidth) {
  struct Case {
    engine::Vector2 window;
    bool minimum;
  };
  // The ratios are 1.33, 1.5, 1.6 and 2.22 against a limit of 1.5. The second case sits exactly on
  // the limit and still gets the minimum width.
  const Case cases[] = {
      {{1024, 768}, true}, {{1200, 800}, true}, {{1280, 800}, false}, {{2400, 1080}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.x);
    World world;
    world.services().Emplace<engine::Screen>(engine::CanvasScalerSettings{}, c.window);
    GameObject& object = world.CreateObject("Panel");
    auto& fit = object.AddComponent<Tavol_UI::UI_Width_By_AspectRatio>();
    fit.minWidth = 600;
    fit.maxWidth = 900;
    fit.aspectRatioForMinimunSize = 1.5f;
    world.Step(kDt);
    // The test adds no LayoutElement, so the component has to supply it. Its two widths are the
    // same in all four cases; only the width applied to the rectangle follows the ratio.
    const auto* element = object.GetComponent<engine::LayoutElement>();
    ASSERT_NE(element, nullptr);
    EXPECT_FLOAT_EQ(element->minWidth, 600);
    EXPECT_FLOAT_EQ(element->preferredWidth, 900);
    EXPECT_EQ(fit.fittedToMinimum(), c.minimum);
    EXPECT_FLOAT_EQ(object.rect().sizeDelta.x, c.minimum ? 600.0f : 900.0f);
  }
}

}  // namespace
