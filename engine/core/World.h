#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Services.h"
#include "engine/core/Task.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Settings.h"
#include "engine/tween/TweenManager.h"

namespace engine {

class World;

// Creates a screen's objects: sets the fields a scene editor would, and wires the events a scene connects.
using SceneBuilder = std::function<void(World&)>;
// A template for Instantiate: builds one object tree under the given parent and returns its root.
using Prefab = std::function<GameObject&(World&, GameObject* parent)>;

struct WorldOptions {
  // Where settings and the device identifier are kept; empty keeps them in memory (tests).
  std::filesystem::path dataFolder;
  std::uint32_t randomSeed = std::random_device{}();
  // The clock follows the wall clock (a run in real time). Work done on other threads (picture decoding)
  // is then taken up in the first frame after it ends. Otherwise it is taken up a fixed number of frames
  // after the one that started it, however long it takes, so runs in virtual time stay the same frame for
  // frame.
  bool realTime = false;
};

// The points of a frame at which other layers (input, HTTP, tweens, drawing) hook in.
enum class FramePhase { Input, PreUpdate, LateUpdate, Render };

inline constexpr double kDefaultFrameTime = 1.0 / 60.0;

// Owns one run of the engine: the clock, the objects of the current scene and the surviving ones, the
// task scheduler, the scene registry and the device services. One frame (Step) is:
//   clock advances -> Input hooks -> PreUpdate hooks -> Start of new behaviours -> Update ->
//   tasks resume -> LateUpdate hooks (tweens, animators) -> deferred destroys -> pending scene load ->
//   Render hooks.
class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  TaskScheduler& tasks() { return tasks_; }
  // The tweens of this world's objects, advanced in the LateUpdate phase before the LateUpdate hooks.
  TweenManager& tweens() { return tweens_; }
  Settings& settings() { return settings_; }
  Random& random() { return random_; }
  Platform& platform() { return platform_; }
  bool realTime() const { return realTime_; }
  // Services of the presentation layer (input, drawing, sound); none in a bare world.
  ServiceRegistry& services() { return services_; }

  // Objects. A new object is active; its behaviours wake as they are added, except inside a BuildScope,
  // where the whole tree wakes when the scope ends (so fields can be set first, as a scene file would).
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  GameObject& Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
  // Deferred to the end of the frame; children go with their parent.
  void Destroy(GameObject& object);
  void Destroy(Component& component);
  // Keeps a root object (and its tree) alive across scene loads.
  void DontDestroyOnLoad(GameObject& object);
  bool IsPersistent(const GameObject& object) const;
  const std::vector<std::unique_ptr<GameObject>>& sceneRoots() const { return sceneRoots_; }
  const std::vector<std::unique_ptr<GameObject>>& persistentRoots() const { return persistentRoots_; }
  // The first active object with that name, searched in the scene, then among the surviving objects.
  GameObject* Find(std::string_view name) const;
  // "Root/Child/..." from a root of the scene or of the surviving objects.
  GameObject* FindPath(std::string_view path) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  std::size_t ObjectCount() const;

  class BuildScope {
   public:
    explicit BuildScope(World& world) : world_(world) { world_.BeginBuild(); }
    ~BuildScope() { world_.EndBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    World& world_;
  };

  // Scenes.
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Replaces the current scene at the end of this frame (or of the next Step when called between frames).
  // An unknown name logs an error and keeps the current scene.
  void LoadScene(const std::string& name);
  const std::string& activeSceneName() const { return activeScene_; }
  bool sceneLoadPending() const { return !pendingScene_.empty(); }
  Event<const std::string&> sceneLoaded;

  // The run loop.
  void Step(double dt = kDefaultFrameTime);
  void RunFrames(int frames, double dt = kDefaultFrameTime);
  void RunFor(double seconds, double dt = kDefaultFrameTime);
  using HookId = std::uint64_t;
  HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(HookId id);
  bool inFrame() const { return inFrame_; }

 private:
  friend class GameObject;
  friend class Behaviour;

  void BeginBuild();
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }
  void RegisterBehaviour(Behaviour& behaviour);
  // Brings every behaviour of the tree to the state its object's activity and enabled flag call for.
  void SyncLifecycle(GameObject& root);
  void SyncBehaviour(Behaviour& behaviour);
  void DestroyNow(GameObject& object);
  void ProcessDestroys();
  void ProcessSceneLoad();
  void RunHooks(FramePhase phase);
  std::vector<std::unique_ptr<GameObject>>& RootListOf(const GameObject& root);
  std::unique_ptr<GameObject> DetachOwned(GameObject& object);

  Clock clock_;
  TaskScheduler tasks_{clock_};
  TweenManager tweens_{clock_};
  Settings settings_;
  Random random_;
  Platform platform_;
  bool realTime_ = false;

  std::vector<std::unique_ptr<GameObject>> sceneRoots_;
  std::vector<std::unique_ptr<GameObject>> persistentRoots_;
  std::vector<Behaviour*> behaviours_;
  std::vector<WeakRef<GameObject>> pendingDestroys_;
  std::vector<Component*> pendingComponentDestroys_;
  std::vector<std::unique_ptr<GameObject>> graveyard_;

  int buildDepth_ = 0;
  std::vector<WeakRef<GameObject>> builtObjects_;

  std::map<std::string, SceneBuilder, std::less<>> scenes_;
  std::string activeScene_;
  std::string pendingScene_;

  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<Hook> hooks_;
  HookId nextHookId_ = 0;
  bool inFrame_ = false;
  bool shuttingDown_ = false;
  // Last, so services go first: after every object is gone, while the rest of the world still stands.
  ServiceRegistry services_;
};

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  for (const std::vector<std::unique_ptr<GameObject>>* roots : {&sceneRoots_, &persistentRoots_}) {
    for (const std::unique_ptr<GameObject>& root : *roots) {
      if (T* found = root->GetComponentInChildren<T>(includeInactive)) return found;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> result;
  for (const std::vector<std::unique_ptr<GameObject>>* roots : {&sceneRoots_, &persistentRoots_}) {
    for (const std::unique_ptr<GameObject>& root : *roots) {
      for (T* c : root->GetComponentsInChildren<T>(includeInactive)) result.push_back(c);
    }
  }
  return result;
}

}  // namespace engine
