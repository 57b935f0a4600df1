/*
 * Checks a horizontal scroll view by calling its setters and drag handlers directly, with no frame
 * loop. Each test builds a fresh fixture, changes the scroll position and reads the result back
 * from the content's anchored position, which moves left as the view scrolls right.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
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

}  // namespace
