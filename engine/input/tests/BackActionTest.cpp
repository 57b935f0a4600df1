#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/input/EventSystem.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"

namespace engine {
namespace {

// Members are initialized in declaration order and use the ones above them, so world must stay
// first. The panel is created after the button and starts inactive.
struct Screen {
  World world;
  EventSystem& events = world.services().Emplace<EventSystem>(world);
  int backTaps = 0;
  int panelBacks = 0;
  GameObject& root = world.CreateObject("Screen");
  GameObject& back = world.CreateObject("BtnBack", &root);
  GameObject& panel = world.CreateObject("Panel", &root);

  Screen() {
    back.AddComponent<Image>();
    Button& button = back.AddComponent<Button>();
    button.onClick.AddListener([this] { ++backTaps; });
    root.AddComponent<BackAction>().button = &button;
    panel.AddComponent<BackAction>().onBack.AddListener([this] { ++panelBacks; });
    panel.SetActive(false);
    world.Step();
  }
  // Handles the key at once instead of waiting for a frame.
  void Press(SDL_Keycode key) {
    events.QueueKey(key);
    events.ProcessQueued();
  }
};

TEST(BackAction, EscapeAndAndroidBackPressTheScreensBackButton) {
  Screen s;
  s.Press(SDLK_ESCAPE);
  s.Press(SDLK_AC_BACK);
  EXPECT_EQ(s.backTaps, 2);
}

// Both the root and the panel have an action; the panel's comes later in the walk and wins. With
// the panel hidden, the root's action runs again, but its button is first not interactable and
// then inactive, so the tap count stays 0.
TEST(BackAction, TheTopmostActiveActionAnswersAndABlockedButtonDoesNothing) {
  Screen s;
  s.panel.SetActive(true);  // a pop-up with its own back action, drawn over the screen
  s.Press(SDLK_ESCAPE);
  EXPECT_EQ(s.panelBacks, 1);
  EXPECT_EQ(s.backTaps, 0);
  s.panel.SetActive(false);
  s.back.GetComponent<Button>()->SetInteractable(false);
  s.Press(SDLK_ESCAPE);
  s.back.GetComponent<Button>()->SetInteractable(true);
  s.back.SetActive(false);
  s.Press(SDLK_ESCAPE);
  EXPECT_EQ(s.backTaps, 0);
}

TEST(BackAction, AScreenWithoutOneIgnoresTheKey) {
  World world;
  EventSystem& events = world.services().Emplace<EventSystem>(world);
  world.CreateObject("Start");
  world.Step();
  int raised = 0;
  events.backAction.AddListener([&] { ++raised; });
  events.QueueKey(SDLK_ESCAPE);
  events.ProcessQueued();
  // The event is raised although no back action was found to run.
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(CurrentBackAction(world), nullptr);
}

// Panels in front of a screen, each with its own back action, drawn before the screen's back button (as a
// panel built earlier in the scene, or on a canvas of its own, can be).
struct PanelsInFront {
  World world;
  EventSystem& events = world.services().Emplace<EventSystem>(world);
  std::vector<std::string> answered;
  GameObject& first = Panel("First");
  GameObject& second = Panel("Second");
  GameObject& inner = Panel("Inner", &first);
  GameObject& blocker = world.CreateObject("Blocker");
  GameObject& screen = world.CreateObject("Screen");

  GameObject& Panel(const char* name, GameObject* parent = nullptr) {
    GameObject& panel = world.CreateObject(name, parent);
    auto& back = panel.AddComponent<BackAction>();
    back.inFront = true;
    back.onBack.AddListener([this, name] { answered.emplace_back(name); });
    panel.SetActive(false);
    return panel;
  }
  PanelsInFront() {
    screen.AddComponent<BackAction>().onBack.AddListener([this] { answered.emplace_back("Screen"); });
    blocker.AddComponent<BackAction>().inFront = true;  // nothing to do: it only keeps the key
    blocker.SetActive(false);
    world.Step();
  }
  std::string Press() {
    answered.clear();
    events.QueueKey(SDLK_ESCAPE);
    events.ProcessQueued();
    return answered.empty() ? "nothing" : answered.back();
  }
};

TEST(BackAction, ThePanelOpenedLastAnswersBeforeTheScreenWhateverTheDrawOrder) {
  PanelsInFront p;
  EXPECT_EQ(p.Press(), "Screen");
  p.second.SetActive(true);
  p.first.SetActive(true);  // opened after the second one, drawn before it
  EXPECT_EQ(p.Press(), "First");
  p.first.SetActive(false);
  EXPECT_EQ(p.Press(), "Second");
  p.first.SetActive(true);
  p.second.SetActive(false);
  p.second.SetActive(true);  // opened again: on top once more
  EXPECT_EQ(p.Press(), "Second");
  p.second.SetActive(false);
  p.first.SetActive(false);
  EXPECT_EQ(p.Press(), "Screen");
}

TEST(BackAction, APanelInsideAPanelAnswersBeforeItAndAPanelWithNothingToDoKeepsTheKey) {
  PanelsInFront p;
  p.inner.SetActive(true);  // inside the first panel, which is still closed
  EXPECT_EQ(p.Press(), "Screen");
  p.first.SetActive(true);  // the outer panel opens after its inner one became ready
  EXPECT_EQ(p.Press(), "Inner");
  p.inner.SetActive(false);
  EXPECT_EQ(p.Press(), "First");
  p.blocker.SetActive(true);
  EXPECT_EQ(p.Press(), "nothing");
  EXPECT_EQ(CurrentBackAction(p.world), p.blocker.GetComponent<BackAction>());
}

}  // namespace
}  // namespace engine
