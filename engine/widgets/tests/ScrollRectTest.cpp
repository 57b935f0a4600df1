#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/ScrollRect.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::World;

struct View {
  // The world must stay the first member: the references below are initialised from it in
  // declaration order.
  World world;
  GameObject& viewport = world.CreateObject("viewport");
  GameObject& content = world.CreateObject("content", &viewport);
  engine::ScrollRect& scroll = viewport.AddComponent<engine::ScrollRect>();

  View() {
    viewport.rect().sizeDelta = {200, 100};
    // A list 600 wide and 100 high, starting at the viewport's left edge.
    content.rect().anchorMin = content.rect().anchorMax = {0, 0};
    content.rect().pivot = {0, 0};
    content.rect().sizeDelta = {600, 100};
    scroll.content = &content;
    scroll.vertical = false;
  }
};

// The content can travel 600 - 200 = 400 units, so 0.5 puts it at -200, and 7 is clamped to 1,
// giving -400.
TEST(ScrollRect, NormalizedPositionMapsTheContentRange) {
  View v;
  EXPECT_EQ(v.scroll.normalizedPosition(), (Vector2{0, 0}));
  v.scroll.SetHorizontalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(v.content.rect().anchoredPosition.x, -200);
  v.scroll.SetHorizontalNormalizedPosition(7);
  EXPECT_FLOAT_EQ(v.content.rect().anchoredPosition.x, -400);
  EXPECT_FLOAT_EQ(v.scroll.horizontalNormalizedPosition(), 1);
  EXPECT_FLOAT_EQ(v.scroll.verticalNormalizedPosition(), 0);  // no vertical range
}

TEST(ScrollRect, DraggingMovesTheContentWithinItsBoundsOnEnabledAxes) {
  View v;
  Vector2 last{-1, -1};
  v.scroll.onValueChanged.AddListener([&](Vector2 p) { last = p; });
  engine::PointerEventData data;
  v.scroll.OnBeginDrag(data);
  EXPECT_TRUE(v.scroll.dragging());
  // The 30 on y is dropped because vertical scrolling is off; on x, 100 of 400 units reports 0.25.
  data.delta = {-100, 30};
  v.scroll.OnDrag(data);
  EXPECT_EQ(v.content.rect().anchoredPosition, (Vector2{-100, 0}));
  EXPECT_FLOAT_EQ(last.x, 0.25f);
  data.delta = {-1000, 0};
  v.scroll.OnDrag(data);
  EXPECT_FLOAT_EQ(v.content.rect().anchoredPosition.x, -400);
  data.delta = {5000, 0};
  v.scroll.OnDrag(data);
  EXPECT_FLOAT_EQ(v.content.rect().anchoredPosition.x, 0);
  v.scroll.OnEndDrag(data);
  EXPECT_FALSE(v.scroll.dragging());
}

// A list on a screen with its event system: a viewport 200 x 100 at (100, 100) of the canvas, its
// content four times the viewport along the list, the items under the mouse being buttons.
struct WheelList {
  World world;
  engine::EventSystem& events = world.services().Emplace<engine::EventSystem>(world);
  GameObject& viewport = world.CreateObject("viewport");
  GameObject& content = world.CreateObject("content", &viewport);
  GameObject& item = world.CreateObject("item", &content);
  engine::ScrollRect& scroll = viewport.AddComponent<engine::ScrollRect>();

  explicit WheelList(bool vertical) {
    viewport.rect().anchorMin = viewport.rect().anchorMax = {0, 0};
    viewport.rect().pivot = {0, 0};
    viewport.rect().anchoredPosition = {100, 100};
    viewport.rect().sizeDelta = {200, 100};
    viewport.AddComponent<engine::Image>();
    // Vertical: the list's top edge at the viewport's top; sideways: its left edge at the viewport's left.
    content.rect().anchorMin = content.rect().anchorMax = vertical ? Vector2{0, 1} : Vector2{0, 0};
    content.rect().pivot = vertical ? Vector2{0, 1} : Vector2{0, 0};
    content.rect().sizeDelta = vertical ? Vector2{200, 400} : Vector2{800, 100};
    item.rect().Stretch();
    item.AddComponent<engine::Image>();
    item.AddComponent<engine::Button>();
    scroll.content = &content;
    scroll.horizontal = !vertical;
    scroll.vertical = vertical;
    world.Step();
  }
  Vector2 Wheel(Vector2 at, Vector2 notches) {
    events.QueueScroll(at, notches);
    events.ProcessQueued();
    return content.rect().anchoredPosition;
  }
};

TEST(ScrollRect, TheWheelOverAListScrollsItWithinItsBounds) {
  WheelList list(true);
  struct Step {
    Vector2 notches;
    float expectedY;  // the content's offset upwards: 0 shows the top, 300 the bottom
  };
  const Step steps[] = {
      {{0, -1}, 60},    // towards the user: further down the list
      {{0, -2}, 180},   //
      {{0, -10}, 300},  // no further than the list's end
      {{0, 3}, 120},    // away from the user: back up
      {{0, 5}, 0},      // no further than its top
  };
  for (const Step& step : steps) {
    EXPECT_FLOAT_EQ(list.Wheel({200, 150}, step.notches).y, step.expectedY) << step.notches.y;
  }
  // Beside the list the wheel moves nothing.
  list.Wheel({200, 150}, {0, -1});
  EXPECT_FLOAT_EQ(list.Wheel({500, 150}, {0, -1}).y, 60);
}

TEST(ScrollRect, TheWheelScrollsASidewaysListWithEitherAxis) {
  WheelList list(false);
  EXPECT_FLOAT_EQ(list.Wheel({200, 150}, {0, -1}).x, -60);  // the usual wheel: towards the user goes right
  EXPECT_FLOAT_EQ(list.Wheel({200, 150}, {2, 0}).x, -180);  // a sideways turn
  EXPECT_FLOAT_EQ(list.Wheel({200, 150}, {0, 10}).x, 0);
  EXPECT_FLOAT_EQ(list.content.rect().anchoredPosition.y, 0);
}

}  // namespace
