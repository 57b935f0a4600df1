/*
 * Checks where the layout groups put their children and what size they give them. The helpers
 * build a group of a fixed size with children under it, and RectOf reads the result back in the
 * group's space, with y pointing up from the bottom-left corner. Layout happens either in a world
 * step or at once through LayoutNow, so positions are read after one of the two. Expected values
 * follow from padding, spacing, alignment and child sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/World.h"
#include "engine/widgets/GridLayoutGroup.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/LayoutElement.h"
#include "engine/widgets/UiSpace.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::TextAnchor;
using engine::World;

// The size delta serves as the size here, as the default anchors do not stretch the object.
GameObject& MakeGroupObject(World& world, float width, float height) {
  GameObject& group = world.CreateObject("group");
  group.rect().sizeDelta = {width, height};
  return group;
}

// Children are laid out in creation order, so the order of these calls decides the expected
// positions.
GameObject& MakeChild(World& world, GameObject& parent, float width, float height) {
  GameObject& child = world.CreateObject("child", &parent);
  child.rect().sizeDelta = {width, height};
  return child;
}

Rect RectOf(const GameObject& child) {
  return child.rect().RectInParent(engine::RectSizeOf(*child.parent()));
}

struct RowCase {
  TextAnchor alignment;
  std::vector<float> xs;  // left edges
  float y;                // bottom edge, the same for all
};

// The padding leaves 280 x 80. Centred, the 160 wide row starts at 10 + (280 - 160) / 2 = 70 and
// its bottom is at 10 + (80 - 20) / 2 = 40. At the lower right it starts at 10 + 120 = 130. At the
// upper left the bottom edge is 100 - 10 - 20 = 70.
TEST(LayoutGroup, HorizontalRowPlacesActiveChildrenByAlignment) {
  // 300 x 100 less 10 of padding on every side; three 50 x 20 children 5 apart (160 wide in all).
  const RowCase cases[] = {
      {TextAnchor::UpperLeft, {10, 65, 120}, 70},
      {TextAnchor::MiddleCenter, {70, 125, 180}, 40},
      {TextAnchor::LowerRight, {130, 185, 240}, 10},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    World world;
    GameObject& groupObject = MakeGroupObject(world, 300, 100);
    auto& group = groupObject.AddComponent<engine::HorizontalLayoutGroup>();
    group.padding = {10, 10, 10, 10};
    group.spacing = 5;
    group.childAlignment = c.alignment;
    std::vector<GameObject*> children;
    for (int i = 0; i < 3; ++i) {
      children.push_back(&MakeChild(world, groupObject, 50, 20));
      // Placing the skipped children after the first one shows that they take up neither a slot
      // nor a gap in the middle of the row.
      if (i == 0) {
        // Skipped: an inactive child and one that ignores layout, placed between the others.
        MakeChild(world, groupObject, 50, 20).SetActive(false);
        GameObject& free = MakeChild(world, groupObject, 50, 20);
        free.AddComponent<engine::LayoutElement>().ignoreLayout = true;
        free.rect().anchoredPosition = {-7, -7};
      }
    }
    world.Step();  // layout runs by itself every frame
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Rect r = RectOf(*children[i]);
      EXPECT_FLOAT_EQ(r.x, c.xs[i]) << i;
      EXPECT_FLOAT_EQ(r.y, c.y) << i;
      EXPECT_FLOAT_EQ(r.width, 50);
      EXPECT_FLOAT_EQ(r.height, 20);
    }
    // Index 2 is the child that ignores layout, after the first child and the inactive one; its
    // position must be untouched.
    EXPECT_EQ(groupObject.Child(2)->rect().anchoredPosition, (engine::Vector2{-7, -7}));
  }
}

TEST(LayoutGroup, VerticalColumnControllingSizesStretchesAndSharesFlexibleSpace) {
  World world;
  GameObject& groupObject = MakeGroupObject(world, 300, 100);
  auto& group = groupObject.AddComponent<engine::VerticalLayoutGroup>();
  group.padding = {10, 10, 10, 10};
  group.spacing = 5;
  // With control on, the group writes the children's sizes, so their 40 x 40 gives way to the
  // preferred heights and the full inner width of 280.
  group.childControlWidth = true;
  group.childControlHeight = true;
  group.childForceExpandWidth = true;
  GameObject& a = MakeChild(world, groupObject, 40, 40);
  a.AddComponent<engine::LayoutElement>().preferredHeight = 20;
  GameObject& b = MakeChild(world, groupObject, 40, 40);
  auto& bElement = b.AddComponent<engine::LayoutElement>();
  bElement.preferredHeight = 30;
  bElement.flexibleHeight = 1;
  group.LayoutNow();
  // 80 high inside the padding: 20 + 5 + 30 leaves 25 for the flexible child.
  EXPECT_EQ(RectOf(a), (Rect{10, 70, 280, 20}));
  // The flexible child takes all of the spare 25: 30 + 25 = 55. It sits below a and the gap: 70 -
  // 5 - 55 = 10.
  EXPECT_EQ(RectOf(b), (Rect{10, 10, 280, 55}));

  // Reversed, the last child comes first.
  group.reverseArrangement = true;
  group.LayoutNow();
  // Now b hangs from the inner top at 90, so its bottom is 90 - 55 = 35, and a follows at 35 - 5 -
  // 20 = 10. The sizes do not depend on the order.
  EXPECT_EQ(RectOf(b), (Rect{10, 35, 280, 55}));
  EXPECT_EQ(RectOf(a), (Rect{10, 10, 280, 20}));
}

TEST(LayoutGroup, ForceExpandWithoutControlSpreadsChildrenOverTheRow) {
  World world;
  GameObject& groupObject = MakeGroupObject(world, 300, 50);
  auto& group = groupObject.AddComponent<engine::HorizontalLayoutGroup>();
  // Expanding without controlling widens the slots but leaves the children's own width of 50
  // alone.
  group.childForceExpandWidth = true;
  group.childAlignment = TextAnchor::MiddleCenter;
  GameObject& a = MakeChild(world, groupObject, 50, 20);
  GameObject& b = MakeChild(world, groupObject, 50, 20);
  group.LayoutNow();
  // Each child gets a 150 wide slot and sits in its middle.
  EXPECT_FLOAT_EQ(RectOf(a).x, 50);
  // The second slot starts at 150, plus (150 - 50) / 2 = 50 to centre the child in it.
  EXPECT_FLOAT_EQ(RectOf(b).x, 200);
  EXPECT_FLOAT_EQ(RectOf(a).width, 50);
}

TEST(LayoutGroup, GridFillsRowsFromItsStartCorner) {
  struct GridCase {
    engine::GridLayoutGroup::Corner corner;
    engine::GridLayoutGroup::Constraint constraint;
    TextAnchor alignment;
    std::vector<engine::Vector2> origins;  // bottom-left corners of the 5 cells
  };
  using Grid = engine::GridLayoutGroup;
  // Columns are 110 apart and rows 60, cell plus gap. From the top of the 200 high group the rows
  // start at 150, 90 and 30. The start corner decides the filling order inside the block, while
  // the alignment places the block: from the upper right, the first cell is at 110, because the
  // 210 wide block still sits at the left. Centred, that block starts at (300 - 210) / 2 = 45.
  const GridCase cases[] = {
      {Grid::Corner::UpperLeft,
       Grid::Constraint::FixedColumnCount,
       TextAnchor::UpperLeft,
       {{0, 150}, {110, 150}, {0, 90}, {110, 90}, {0, 30}}},
      {Grid::Corner::UpperRight,
       Grid::Constraint::FixedColumnCount,
       TextAnchor::UpperLeft,
       {{110, 150}, {0, 150}, {110, 90}, {0, 90}, {110, 30}}},
      // As many 100-wide columns as fit 300 with gaps of 10: two, centred in the width.
      {Grid::Corner::UpperLeft,
       Grid::Constraint::Flexible,
       TextAnchor::UpperCenter,
       {{45, 150}, {155, 150}, {45, 90}, {155, 90}, {45, 30}}},
      {Grid::Corner::LowerLeft,
       Grid::Constraint::FixedRowCount,
       TextAnchor::UpperLeft,
       // Two rows of three, the first at the bottom of the block, the block at the top of the group.
       {{0, 90}, {110, 90}, {220, 90}, {0, 150}, {110, 150}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    World world;
    GameObject& groupObject = MakeGroupObject(world, 300, 200);
    auto& grid = groupObject.AddComponent<Grid>();
    grid.cellSize = {100, 50};
    grid.spacing = {10, 10};
    grid.startCorner = c.corner;
    grid.constraint = c.constraint;
    grid.constraintCount = 2;
    grid.childAlignment = c.alignment;
    std::vector<GameObject*> cells;
    // The 10 x 10 size differs from the cell size, so the checks below prove that the grid resizes
    // its children.
    for (int i = 0; i < 5; ++i) cells.push_back(&MakeChild(world, groupObject, 10, 10));
    grid.LayoutNow();
    // Five cells leave the last row incomplete, which shows that it is filled from the start
    // corner too and is not centred.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Rect r = RectOf(*cells[i]);
      EXPECT_FLOAT_EQ(r.x, c.origins[i].x) << i;
      EXPECT_FLOAT_EQ(r.y, c.origins[i].y) << i;
      EXPECT_FLOAT_EQ(r.width, 100);
      EXPECT_FLOAT_EQ(r.height, 50);
    }
  }
}

}  // namespace
