#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/input/PointerEventTrigger.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace engine {
namespace {

// A world shown in a 640x400 window: the 1280x800 canvas at half scale.
class EventSystemTest : public ::testing::Test {
 protected:
  EventSystemTest() {
    world.services().Emplace<Screen>(CanvasScalerSettings{}, Vector2{640, 400});
    events = &world.services().Emplace<EventSystem>(world);
    root = &world.CreateObject("Canvas");
    root->rect().Stretch();
  }

  GameObject& AddButton(const std::string& name, GameObject* parent, Vector2 position, Vector2 size,
                        int& clicks) {
    GameObject& object = world.CreateObject(name, parent);
    object.rect().anchoredPosition = position;
    object.rect().sizeDelta = size;
    object.AddComponent<Image>();
    object.AddComponent<Button>().onClick.AddListener([&clicks] { ++clicks; });
    return object;
  }

  Vector2 PixelOf(Vector2 canvasPoint) const { return events->CanvasToWindow(canvasPoint); }
  Vector2 CentreOf(const GameObject& object) {
    return PlacementOf(object, world.services().Find<Screen>()->canvasSize()).CenterOnCanvas();
  }

  void Tap(Vector2 canvasPoint) {
    events->QueuePointerDown(0, PixelOf(canvasPoint));
    events->QueuePointerUp(0, PixelOf(canvasPoint));
    world.Step();
  }

  World world;
  EventSystem* events = nullptr;
  GameObject* root = nullptr;
};

TEST_F(EventSystemTest, TapFindsAButtonThroughNestedAnchorsScalesAndRotation) {
  // A panel in the lower-left quarter, scaled by 2 and turned a quarter turn, holding a small button
  // placed off its centre.
  GameObject& panel = world.CreateObject("Panel", root);
  panel.rect().anchorMin = {0, 0};
  panel.rect().anchorMax = {0.5f, 0.5f};
  panel.rect().sizeDelta = {0, 0};
  panel.rect().localScale = {2, 2, 1};
  panel.rect().rotation = 90;
  int clicks = 0;
  GameObject& button = AddButton("Small", &panel, {50, 0}, {40, 20}, clicks);

  // The panel's centre is (320, 200); the button sits 50 units right of it before the panel's
  // transform, so 100 units above it after scale and rotation, and is 40x80 on the canvas.
  const Vector2 centre = CentreOf(button);
  EXPECT_NEAR(centre.x, 320, 1e-3);
  EXPECT_NEAR(centre.y, 300, 1e-3);

  Tap({320, 300 + 35});  // inside: the rotated button is 80 tall
  EXPECT_EQ(clicks, 1);
  Tap({320 + 30, 300});  // outside: only 40 wide after the turn
  EXPECT_EQ(clicks, 1);
  Tap({370, 200});  // where the button would be without the panel's rotation
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, BlockedButtonsCoversAndGroupsBehaveAsForAFinger) {
  int clicks = 0;
  GameObject& button = AddButton("Play", root, {0, 0}, {200, 100}, clicks);
  const Vector2 at = CentreOf(button);

  Tap(at);
  ASSERT_EQ(clicks, 1);

  button.GetComponent<Button>()->SetInteractable(false);
  Tap(at);
  EXPECT_EQ(clicks, 1) << "a non-interactable button takes no tap";
  button.GetComponent<Button>()->SetInteractable(true);

  // A cover drawn over the button catches the tap.
  GameObject& cover = world.CreateObject("Cover", root);
  cover.rect().Stretch();
  cover.AddComponent<Image>().color = {0, 0, 0, 0.5f};
  Tap(at);
  EXPECT_EQ(clicks, 1) << "the cover is on top";
  EXPECT_EQ(events->RaycastAll(at).front(), &cover);
  EXPECT_EQ(events->RaycastAll(at).size(), 2u) << "everything under the pointer is listed, topmost first";

  // A cover that lets raycasts through does not.
  CanvasGroup& group = cover.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  Tap(at);
  EXPECT_EQ(clicks, 2);

  // A group above the button that is not interactable disables it; one that blocks nothing hides it.
  GameObject& holder = world.CreateObject("Holder", root);
  holder.rect().Stretch();
  int held = 0;
  GameObject& inner = AddButton("Inner", &holder, {300, 0}, {100, 100}, held);
  CanvasGroup& holderGroup = holder.AddComponent<CanvasGroup>();
  holderGroup.interactable = false;
  Tap(CentreOf(inner));
  EXPECT_EQ(held, 0);
  holderGroup.interactable = true;
  Tap(CentreOf(inner));
  EXPECT_EQ(held, 1);

  // An inactive object takes nothing; the tap falls to what is below (nothing here).
  inner.SetActive(false);
  EXPECT_TRUE(events->RaycastAll(CentreOf(button) + Vector2{300, 0}).empty());
}

TEST_F(EventSystemTest, DragBeyondThresholdGoesToTheDragHandlerAndCancelsTheClick) {
  GameObject& pad = world.CreateObject("Pad", root);
  pad.rect().Stretch();
  pad.AddComponent<Image>().color = Color::Clear();
  PointerEventTrigger& trigger = pad.AddComponent<PointerEventTrigger>();
  std::vector<std::string> log;
  bool draggingAtClick = false;
  bool dragging = false;
  float endDx = 0;
  trigger.pointerDown.AddListener([&](PointerEventData&) { log.push_back("down"); });
  trigger.pointerUp.AddListener([&](PointerEventData&) { log.push_back("up"); });
  trigger.pointerClick.AddListener([&](PointerEventData&) {
    log.push_back("click");
    draggingAtClick = dragging;
  });
  trigger.beginDrag.AddListener([&](PointerEventData&) {
    log.push_back("begin");
    dragging = true;
  });
  trigger.endDrag.AddListener([&](PointerEventData& d) {
    log.push_back("end");
    dragging = false;
    endDx = d.position.x - d.pressPosition.x;
  });
  int clicks = 0;
  AddButton("Slot", &pad, {0, 0}, {200, 200}, clicks);

  const Vector2 start{640, 400};
  events->QueuePointerDown(0, PixelOf(start));
  world.Step();
  events->QueuePointerMove(0, PixelOf(start + Vector2{-100, 0}));
  world.Step();
  events->QueuePointerUp(0, PixelOf(start + Vector2{-200, 0}));
  world.Step();

  // The button took the press but not the drag: it hears its up at once and never a click. The pad
  // (which takes drags) sees the drag start and end.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
  EXPECT_NEAR(endDx, -200, 1e-3);

  // A press and release on the pad alone: down, up, click, and a click that ends a drag comes before
  // the end of the drag (so a pad can ignore it).
  log.clear();
  GameObject* slot = pad.FindChild("Slot");
  slot->SetActive(false);
  events->QueuePointerDown(0, PixelOf(start));
  events->QueuePointerMove(0, PixelOf(start + Vector2{-100, 0}));
  events->QueuePointerUp(0, PixelOf(start + Vector2{-100, 0}));
  world.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"down", "begin", "up", "click", "end"}));
  EXPECT_TRUE(draggingAtClick);

  // Below the threshold (10 pixels) a move is not a drag.
  log.clear();
  events->QueuePointerDown(0, PixelOf(start));
  events->QueuePointerMove(0, PixelOf(start) + Vector2{5, 0});
  events->QueuePointerUp(0, PixelOf(start) + Vector2{5, 0});
  world.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(EventSystemTest, KeyboardFillsTheFocusedFieldAndEnterEndsTheEdit) {
  GameObject& fieldObject = world.CreateObject("Name", root);
  fieldObject.rect().sizeDelta = {400, 60};
  fieldObject.AddComponent<Image>();
  GameObject& label = world.CreateObject("Text", &fieldObject);
  label.rect().Stretch();
  Text& text = label.AddComponent<Text>();
  InputField& field = fieldObject.AddComponent<InputField>();
  field.textComponent = &text;
  std::vector<std::string> ended;
  field.onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  int backs = 0;
  events->backAction.AddListener([&] { ++backs; });
  std::vector<bool> keyboard;
  events->onTextInputWanted = [&](bool wanted) { keyboard.push_back(wanted); };

  events->QueueTextInput("ignored");  // nothing focused yet
  Tap(CentreOf(fieldObject));
  EXPECT_EQ(events->focusedObject(), &fieldObject);
  events->QueueTextInput("Mar");
  events->QueueTextInput("ía");
  events->QueueKey(SDLK_BACKSPACE);
  events->QueueTextInput("a ñ");
  events->QueueKey(SDLK_RETURN);
  world.Step();
  EXPECT_EQ(field.text(), "María ñ");
  EXPECT_EQ(ended, (std::vector<std::string>{"María ñ"}));
  EXPECT_EQ(events->focusedObject(), nullptr);
  EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
  EXPECT_EQ(backs, 0);

  // Escape ends an edit under way; with nothing being edited it is the screen's back action.
  Tap(CentreOf(fieldObject));
  events->QueueKey(SDLK_ESCAPE);
  world.Step();
  EXPECT_EQ(backs, 0);
  events->QueueKey(SDLK_ESCAPE);
  events->QueueKey(SDLK_AC_BACK);
  world.Step();
  EXPECT_EQ(backs, 2);

  // A tap elsewhere ends the edit too.
  Tap(CentreOf(fieldObject));
  Tap({10, 10});
  EXPECT_EQ(events->focusedObject(), nullptr);
  EXPECT_EQ(ended.size(), 3u);
}

}  // namespace
}  // namespace engine
