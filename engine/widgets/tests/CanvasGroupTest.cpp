/*
 * Checks how canvas groups pass opacity and input settings down to a button nested below them.
 * Tree builds root, panel and button, with a group on the first two, and the tests change those
 * groups and read the effective values at the button. Group values are looked up through the
 * ancestors, so the effective functions see a change at once, whereas the button's disabled tint
 * is checked after a world step.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"

namespace {

using engine::GameObject;
using engine::World;

// Members are initialized in declaration order: the world must come first, each parent before its
// child, and the objects before their groups.
struct Tree {
  World world;
  GameObject& root = world.CreateObject("root");
  GameObject& panel = world.CreateObject("panel", &root);
  GameObject& button = world.CreateObject("button", &panel);
  engine::CanvasGroup& rootGroup = root.AddComponent<engine::CanvasGroup>();
  engine::CanvasGroup& panelGroup = panel.AddComponent<engine::CanvasGroup>();
};

TEST(CanvasGroup, EffectiveValuesCombineThroughAncestorsUntilAGroupIgnoresThem) {
  Tree t;
  t.rootGroup.alpha = 0.5f;
  t.panelGroup.alpha = 0.4f;
  // Alphas multiply along the path: 0.5 * 0.4 = 0.2.
  EXPECT_FLOAT_EQ(engine::EffectiveAlpha(t.button), 0.2f);
  EXPECT_TRUE(engine::EffectiveInteractable(t.button));

  t.rootGroup.interactable = false;
  t.rootGroup.blocksRaycasts = false;
  EXPECT_FALSE(engine::EffectiveInteractable(t.button));
  EXPECT_FALSE(engine::EffectiveBlocksRaycasts(t.button));
  // An object outside the tree has no group above it, so root's settings do not reach it.
  EXPECT_TRUE(engine::EffectiveInteractable(t.root.world().CreateObject("elsewhere")));

  // The lookup now stops at the panel, whose own alpha still counts: 0.4 instead of 0.2.
  t.panelGroup.ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(engine::EffectiveAlpha(t.button), 0.4f);
  EXPECT_TRUE(engine::EffectiveInteractable(t.button));
  EXPECT_TRUE(engine::EffectiveBlocksRaycasts(t.button));

  // A disabled group counts as absent.
  t.panelGroup.SetEnabled(false);
  // The disabled panel loses its ignore flag along with its alpha, so root applies again: 0.5, and
  // not interactable.
  EXPECT_FLOAT_EQ(engine::EffectiveAlpha(t.button), 0.5f);
  EXPECT_FALSE(engine::EffectiveInteractable(t.button));
}

TEST(CanvasGroup, GraphicDrawColourCarriesGroupAlphaAndButtonTint) {
  Tree t;
  auto& image = t.button.AddComponent<engine::Image>();
  image.color = {1, 0.5f, 0, 0.8f};
  t.rootGroup.alpha = 0.5f;
  auto& button = t.button.AddComponent<engine::Button>();
  engine::PointerEventData data;
  button.OnPointerDown(data);
  const engine::Color c = image.DrawColor();
  // The pressed tint multiplies the colour channels, 1 * 0.784 and 0.5 * 0.784 = 0.392. Alpha is
  // the image's 0.8 times root's 0.5.
  EXPECT_NEAR(c.r, 0.784f, 1e-4);
  EXPECT_NEAR(c.g, 0.392f, 1e-4);
  EXPECT_NEAR(c.a, 0.4f, 1e-4);
  EXPECT_EQ(image.color, (engine::Color{1, 0.5f, 0, 0.8f}));  // the authored colour is kept
  button.OnPointerUp(data);
  EXPECT_EQ(image.transitionTint, engine::Color::White());
}

TEST(Button, ClicksOnlyWhenInteractableButReportsEveryPressAndRelease) {
  Tree t;
  t.button.AddComponent<engine::Image>();
  auto& button = t.button.AddComponent<engine::Button>();
  int clicks = 0;
  int downs = 0;
  int ups = 0;
  button.onClick.AddListener([&] { ++clicks; });
  button.pointerDown.AddListener([&](engine::PointerEventData&) { ++downs; });
  button.pointerUp.AddListener([&](engine::PointerEventData&) { ++ups; });
  engine::PointerEventData data;

  // Calls the handlers directly in press, release, click order, so no raycast decides whether the
  // button is reached.
  const auto tap = [&] {
    button.OnPointerDown(data);
    button.OnPointerUp(data);
    button.OnPointerClick(data);
  };
  tap();
  EXPECT_EQ(clicks, 1);
  t.panelGroup.interactable = false;  // a group above turns the button off
  tap();
  EXPECT_EQ(clicks, 1);
  // Writing the group's field does not go through the button, so a frame is run before its tint is
  // read.
  t.world.Step();
  EXPECT_EQ(t.button.GetComponent<engine::Image>()->transitionTint, button.colors.disabledColor);
  t.panelGroup.interactable = true;
  button.SetInteractable(false);
  tap();
  // Click is subject to the same check as a pointer click and raises nothing here.
  button.Click();
  EXPECT_EQ(clicks, 1);
  // Three taps, two of them while the button was off, still give three presses and three releases.
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(ups, 3);
  button.SetInteractable(true);
  button.Click();
  EXPECT_EQ(clicks, 2);
}

}  // namespace
