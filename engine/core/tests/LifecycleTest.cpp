/*
 * Checks the order of behaviour callbacks, scene replacement and object lookup through the public
 * World interface. Recorder writes each callback to a list owned by the test, and the expectations
 * compare the entire list, so an extra or misplaced call fails as well as a missing one. Most
 * effects show only after a Step, because destroys and scene loads wait for the end of a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"

namespace {

using engine::GameObject;
using engine::World;

// Records every lifecycle call as "name:Event".
class Recorder : public engine::Behaviour {
 public:
  // Keeps a reference, so the list must be declared before the world in each test.
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}

 protected:
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void Update() override { Add("Update"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

 private:
  // Reads the name at the moment of the call, so the object must still be intact during OnDestroy.
  void Add(const char* what) { log_.push_back(gameObject().name() + ":" + what); }
  std::vector<std::string>& log_;
};

TEST(Lifecycle, FollowsTheUsualOrderFromCreationToDestruction) {
  std::vector<std::string> log;  // outlives the world, whose teardown still records
  World world;
  GameObject& object = world.CreateObject("A");
  object.AddComponent<Recorder>(log);
  // No build scope is open, so both calls happen inside AddComponent, before any frame.
  EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable"}));

  world.Step();
  world.Step();
  // Two frames give one Start and two Updates; Start runs in the same frame as the first Update.
  EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable", "A:Start", "A:Update", "A:Update"}));

  log.clear();
  object.SetActive(false);
  world.Step();
  object.SetActive(true);
  world.Step();
  // The inactive frame adds nothing, and coming back repeats neither Awake nor Start.
  EXPECT_EQ(log, (std::vector<std::string>{"A:OnDisable", "A:OnEnable", "A:Update"}));

  log.clear();
  world.Destroy(object);
  EXPECT_TRUE(log.empty()) << "destroy is deferred to the end of the frame";
  world.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"A:Update", "A:OnDisable", "A:OnDestroy"}))
      << "the object still takes part in the frame it is destroyed in";
  EXPECT_EQ(world.Find("A"), nullptr);
}

TEST(Lifecycle, AwakeWaitsUntilTheObjectIsFirstActiveAndRunsOnce) {
  std::vector<std::string> log;  // outlives the world, whose teardown still records
  World world;
  GameObject& parent = world.CreateObject("P");
  parent.SetActive(false);
  GameObject& child = world.CreateObject("C", &parent);
  // The child is active itself but has an inactive parent, so adding the behaviour does not wake
  // it.
  child.AddComponent<Recorder>(log);
  world.Step();
  EXPECT_TRUE(log.empty());
  parent.SetActive(true);
  parent.SetActive(false);
  parent.SetActive(true);
  // Three switches of the parent give enable, disable, enable, with Awake only before the first.
  // No Step is needed, as the changes are delivered at once.
  EXPECT_EQ(log, (std::vector<std::string>{"C:Awake", "C:OnEnable", "C:OnDisable", "C:OnEnable"}));
}

TEST(Lifecycle, BuildScopeWakesTheTreeWhenItEnds) {
  std::vector<std::string> log;  // outlives the world, whose teardown still records
  World world;
  {
    World::BuildScope scope(world);
    GameObject& a = world.CreateObject("A");
    a.AddComponent<Recorder>(log);
    GameObject& b = world.CreateObject("B", &a);
    b.AddComponent<Recorder>(log);
    GameObject& hidden = world.CreateObject("Hidden", &a);
    hidden.AddComponent<Recorder>(log);
    // Switched off before the scope ends, so this behaviour never wakes and is missing from the
    // list below.
    hidden.SetActive(false);
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable"}));
}

TEST(Lifecycle, DestroyingAParentTakesItsChildrenAtTheEndOfTheFrame) {
  std::vector<std::string> log;  // outlives the world, whose teardown still records
  World world;
  GameObject& parent = world.CreateObject("P");
  GameObject& child = world.CreateObject("C", &parent);
  child.AddComponent<Recorder>(log);
  engine::WeakRef<GameObject> childRef(&child);
  world.Destroy(parent);
  // Destroy has only queued the parent, so the child still counts as alive.
  EXPECT_TRUE(childRef);
  world.Step();
  EXPECT_FALSE(childRef);
  EXPECT_EQ(world.ObjectCount(), 0u);
  EXPECT_NE(std::find(log.begin(), log.end(), "C:OnDestroy"), log.end());
}

TEST(Lifecycle, AnExceptionInUpdateIsLoggedAndTheLoopGoesOn) {
  struct Thrower : engine::Behaviour {
    int updates = 0;
    void Update() override {
      ++updates;
      throw std::runtime_error("boom");
    }
  };
  engine::LogCapture capture;
  World world;
  auto& thrower = world.CreateObject("T").AddComponent<Thrower>();
  world.RunFrames(3);
  // Each frame calls Update again: an exception does not disable the behaviour.
  EXPECT_EQ(thrower.updates, 3);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "boom"));
}

TEST(Scenes, LoadingReplacesTheSceneAndKeepsSurvivingObjects) {
  World world;
  int built = 0;
  world.RegisterScene("One", [&](World& w) {
    ++built;
    w.CreateObject("FromOne");
  });
  world.RegisterScene("Two", [&](World& w) { w.CreateObject("FromTwo"); });
  std::vector<std::string> loaded;
  world.sceneLoaded.AddListener([&](const std::string& name) { loaded.push_back(name); });

  GameObject& keeper = world.CreateObject("Keeper");
  // Without this the first load would destroy the object, since it begins as a root of the current
  // scene.
  world.DontDestroyOnLoad(keeper);
  world.LoadScene("One");
  world.Step();
  EXPECT_EQ(world.activeSceneName(), "One");
  EXPECT_NE(world.Find("FromOne"), nullptr);

  world.LoadScene("Two");
  world.Step();
  // The old scene is destroyed and the new one built within the same Step.
  EXPECT_EQ(world.Find("FromOne"), nullptr);
  EXPECT_NE(world.Find("FromTwo"), nullptr);
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_EQ(loaded, (std::vector<std::string>{"One", "Two"}));
  // Registering a builder does not run it; only the one load of its scene did.
  EXPECT_EQ(built, 1);
}

TEST(Scenes, AnUnknownSceneLogsAnErrorAndKeepsTheCurrentOne) {
  engine::LogCapture capture;
  World world;
  world.RegisterScene("One", [](World& w) { w.CreateObject("FromOne"); });
  world.LoadScene("One");
  world.Step();
  // Never registered, so no load becomes pending and the next Step leaves the objects alone.
  world.LoadScene("Home");
  world.Step();
  EXPECT_EQ(world.activeSceneName(), "One");
  EXPECT_NE(world.Find("FromOne"), nullptr);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Home"));
}

TEST(Objects, FindByPathNameAndComponentInChildren) {
  // A plain component without callbacks shows that the lookup is not limited to behaviours.
  struct Marker : engine::Component {};
  World world;
  GameObject& root = world.CreateObject("Canvas");
  GameObject& panel = world.CreateObject("Panel", &root);
  GameObject& button = world.CreateObject("Button", &panel);
  button.AddComponent<Marker>();
  EXPECT_EQ(world.FindPath("Canvas/Panel/Button"), &button);
  // The root matches but the rest of the path does not, so the result is null rather than the
  // nearest match.
  EXPECT_EQ(world.FindPath("Canvas/Nope"), nullptr);
  EXPECT_EQ(world.Find("Button"), &button);
  EXPECT_EQ(button.Path(), "Canvas/Panel/Button");
  EXPECT_NE(root.GetComponentInChildren<Marker>(), nullptr);
  // The button's own flag is untouched; it becomes unreachable because an ancestor is inactive.
  panel.SetActive(false);
  EXPECT_EQ(world.Find("Button"), nullptr) << "a bare name finds active objects only";
  EXPECT_EQ(root.GetComponentInChildren<Marker>(), nullptr);
  EXPECT_NE(root.GetComponentInChildren<Marker>(true), nullptr);
}

TEST(Objects, SiblingOrderAndReparenting) {
  World world;
  GameObject& root = world.CreateObject("R");
  GameObject& a = world.CreateObject("A", &root);
  GameObject& b = world.CreateObject("B", &root);
  GameObject& c = world.CreateObject("C", &root);
  c.SetAsFirstSibling();
  EXPECT_EQ(root.Child(0), &c);
  // Moving C to the front shifts the others: A, B, C becomes C, A, B.
  EXPECT_EQ(root.Child(1), &a);
  a.SetParent(&b);
  // A has left the root's list for B's, so C and B remain.
  EXPECT_EQ(root.ChildCount(), 2u);
  EXPECT_EQ(b.Child(0), &a);
  // A now sits under B, which is under the root, so the root would become its own ancestor.
  root.SetParent(&a);  // a cycle is refused
  EXPECT_EQ(root.parent(), nullptr);
}

}  // namespace
