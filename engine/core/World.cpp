/*
 * Drives game objects through their lives, frame by frame. Activity and enabled changes go through
 * SyncLifecycle and SyncBehaviour, which compare each behaviour's recorded state with the wanted
 * one and call only the missing callbacks. Removal is split in two: DestroyNow runs the callbacks
 * and moves the tree to graveyard_, and ProcessDestroys frees the memory later, so raw pointers
 * held during a frame stay valid. Scene loads and destroy requests are queued and carried out near
 * the end of Step. Callbacks may call back into the world, so loops here mostly work on copies or
 * swapped-out lists.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Keeps an exception thrown by one behaviour's callback from ending the frame for the others.
// Callers set their state flag before calling, so a callback that throws counts as delivered and
// is not tried again.
template <class F>
void Guarded(const Behaviour& behaviour, const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error("[" + behaviour.KindName() + "] ERROR: Excepcion en " + what + " de " +
               behaviour.gameObject().name() + ": " + e.what());
  } catch (...) {
    Log::Error("[" + behaviour.KindName() + "] ERROR: Excepcion en " + what + " de " +
               behaviour.gameObject().name());
  }
}

// Visits parents before children. The child list is copied after the visit to the parent, so
// children the visit adds are included, and later changes to the list cannot break the loop. The
// copied pointers rely on objects not being freed during a walk.
template <class F>
void ForEachInTree(GameObject& root, F&& visit) {
  visit(root);
  std::vector<GameObject*> children;
  children.reserve(root.ChildCount());
  for (const auto& child : root.children()) children.push_back(child.get());
  for (GameObject* child : children) ForEachInTree(*child, visit);
}

}  // namespace

World::World(WorldOptions options)
    : settings_(options.dataFolder),
      random_(options.randomSeed),
      platform_(options.dataFolder),
      realTime_(options.realTime) {}

World::~World() {
  shuttingDown_ = true;
  // Tweens and tasks stop before any object goes, so none of them acts on a half-destroyed tree.
  tweens_.KillAll();
  tasks_.StopAll();
  while (!sceneRoots_.empty()) DestroyNow(*sceneRoots_.back());
  while (!persistentRoots_.empty()) DestroyNow(*persistentRoots_.back());
  ProcessDestroys();
  // OnDisable and OnDestroy ran after the first StopAll and may have started tasks, so they are
  // stopped again before the objects are freed.
  tasks_.StopAll();
  graveyard_.clear();
}

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  std::unique_ptr<GameObject> object(new GameObject(*this, std::move(name)));
  GameObject& ref = *object;
  ref.parent_ = parent;
  if (parent != nullptr) {
    parent->children_.push_back(std::move(object));
  } else {
    sceneRoots_.push_back(std::move(object));
  }
  // Needs parent_ to be set already, since activity in the hierarchy depends on the ancestors.
  ref.RefreshActiveInHierarchy();
  if (building()) builtObjects_.emplace_back(&ref);
  return ref;
}

// The scope closes after the prefab has returned its root, so the tree has woken before the caller
// gets the reference, unless an outer scope is still open.
GameObject& World::Instantiate(const Prefab& prefab, GameObject* parent) {
  BuildScope scope(*this);
  return prefab(*this, parent);
}

void World::BeginBuild() { ++buildDepth_; }

// Only the outermost scope wakes objects. With two nested scopes the depth goes from 2 to 1 and
// the inner one returns here, leaving its objects for the outer one.
void World::EndBuild() {
  if (--buildDepth_ > 0) return;
  std::vector<WeakRef<GameObject>> built;
  // Taken out first because an Awake below may open its own scope, which fills and empties
  // builtObjects_ again.
  built.swap(builtObjects_);
  std::unordered_set<const GameObject*> builtSet;
  for (const auto& ref : built) {
    if (ref) builtSet.insert(ref.get());
  }
  for (const auto& ref : built) {
    GameObject* object = ref.get();
    if (object == nullptr) continue;
    // The walk from the parent reaches this object anyway. If A and its child B were both built
    // here, only A is synced; an object built under an older parent is synced by itself.
    if (object->parent() != nullptr && builtSet.contains(object->parent())) continue;
    SyncLifecycle(*object);
  }
}

void World::RegisterBehaviour(Behaviour& behaviour) { behaviours_.push_back(&behaviour); }

void World::SyncLifecycle(GameObject& root) {
  // Inside a build scope only the activity flags are refreshed; the callbacks wait for EndBuild.
  const bool invoke = !building();
  ForEachInTree(root, [&](GameObject& object) {
    object.RefreshActiveInHierarchy();
    if (!invoke) return;
    // Collected before the calls, because a callback may add components and invalidate an iterator
    // over the list.
    std::vector<Behaviour*> behaviours;
    for (const auto& component : object.components()) {
      if (auto* b = dynamic_cast<Behaviour*>(component.get())) behaviours.push_back(b);
    }
    for (Behaviour* b : behaviours) SyncBehaviour(*b);
  });
}

// awoken_ makes Awake a one-time call, and enabledState_ holds the last state delivered, so
// OnEnable and OnDisable alternate. Both change before the callback, so a nested sync does not
// deliver it twice. Awake needs only an active object, even when the behaviour itself is disabled.
void World::SyncBehaviour(Behaviour& behaviour) {
  if (behaviour.destroyed_ || building()) return;
  GameObject& object = behaviour.gameObject();
  if (object.activeInHierarchy() && !behaviour.awoken_) {
    behaviour.awoken_ = true;
    Guarded(behaviour, "Awake", [&] { behaviour.Awake(); });
  }
  // Computed after Awake, which may have disabled the behaviour or deactivated its object.
  const bool wanted =
      object.activeInHierarchy() && behaviour.enabled_ && behaviour.awoken_ && !behaviour.destroyed_;
  if (wanted && !behaviour.enabledState_) {
    behaviour.enabledState_ = true;
    Guarded(behaviour, "OnEnable", [&] { behaviour.OnEnable(); });
  } else if (!wanted && behaviour.enabledState_) {
    behaviour.enabledState_ = false;
    Guarded(behaviour, "OnDisable", [&] { behaviour.OnDisable(); });
  }
  // Tasks stop with their object's activity, as coroutines do; disabling only the behaviour keeps them.
  if (!object.activeInHierarchy()) tasks_.StopOwnedBy(&behaviour);
}

// A repeated request is ignored through the flag. The weak reference covers an object that goes
// with its parent before its own turn comes.
void World::Destroy(GameObject& object) {
  if (object.destroyPending_) return;
  object.destroyPending_ = true;
  pendingDestroys_.emplace_back(&object);
}

void World::Destroy(Component& component) { pendingComponentDestroys_.push_back(&component); }

// Works in full passes over the tree: mark, disable, OnDestroy, then declare dead. As alive falls
// only in the last pass, weak references within the tree still resolve during every OnDestroy. A
// behaviour that never woke gets no OnDestroy.
void World::DestroyNow(GameObject& object) {
  if (!object.life()->alive) return;
  ForEachInTree(object, [](GameObject& o) { o.destroyPending_ = true; });
  SyncLifecycle(object);  // OnDisable everywhere, tasks stopped
  ForEachInTree(object, [&](GameObject& o) {
    for (const auto& component : o.components()) {
      auto* b = dynamic_cast<Behaviour*>(component.get());
      if (b == nullptr || b->destroyed_) continue;
      tasks_.StopOwnedBy(b);
      if (b->awoken_) Guarded(*b, "OnDestroy", [&] { b->OnDestroy(); });
      b->destroyed_ = true;
    }
  });
  ForEachInTree(object, [](GameObject& o) { o.life_->alive = false; });
  // Only leaves the tree here; the memory stays until ProcessDestroys, as the object's own code
  // may still be running.
  if (std::unique_ptr<GameObject> owned = DetachOwned(object)) graveyard_.push_back(std::move(owned));
}

void World::ProcessDestroys() {
  std::vector<std::unique_ptr<Component>> deadComponents;
  // Callbacks may queue further destroys, so passes repeat until both queues are empty.
  while (!pendingDestroys_.empty() || !pendingComponentDestroys_.empty()) {
    std::vector<WeakRef<GameObject>> objects;
    objects.swap(pendingDestroys_);
    for (const auto& ref : objects) {
      if (GameObject* object = ref.get()) DestroyNow(*object);
    }
    std::vector<Component*> components;
    components.swap(pendingComponentDestroys_);
    for (Component* component : components) {
      // The component may have gone with its object in this same pass: look it up before touching it.
      bool found = false;
      // Compares addresses without reading through the queued pointer. A component queued twice,
      // or already gone with its object, finds no owner and is skipped; plain components are
      // searched for in the trees below.
      for (const auto& b : behaviours_) found = found || (b == component && !b->destroyed_);
      GameObject* owner = nullptr;
      if (found) {
        owner = &component->gameObject();
      } else {
        for (const auto* roots : {&sceneRoots_, &persistentRoots_}) {
          for (const auto& root : *roots) {
            ForEachInTree(*root, [&](GameObject& o) {
              for (const auto& c : o.components()) {
                if (c.get() == component) owner = &o;
              }
            });
          }
        }
      }
      if (owner == nullptr) continue;
      if (auto* b = dynamic_cast<Behaviour*>(component)) {
        if (b->enabledState_) {
          b->enabledState_ = false;
          Guarded(*b, "OnDisable", [&] { b->OnDisable(); });
        }
        tasks_.StopOwnedBy(b);
        if (b->awoken_) Guarded(*b, "OnDestroy", [&] { b->OnDestroy(); });
        b->destroyed_ = true;
      }
      auto& list = owner->components_;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == component) {
          // Kept until the end of the function, because behaviours_ may still point to it.
          deadComponents.push_back(std::move(*it));
          list.erase(it);
          break;
        }
      }
    }
  }
  // Must come before the two clears: the test reads destroyed_ from objects they free.
  std::erase_if(behaviours_, [](const Behaviour* b) { return b->destroyed_; });
  graveyard_.clear();
  deadComponents.clear();
}

std::vector<std::unique_ptr<GameObject>>& World::RootListOf(const GameObject& root) {
  for (const auto& r : persistentRoots_) {
    if (r.get() == &root) return persistentRoots_;
  }
  return sceneRoots_;
}

std::unique_ptr<GameObject> World::DetachOwned(GameObject& object) {
  auto& siblings = object.parent_ != nullptr ? object.parent_->children_ : RootListOf(object);
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == &object) {
      std::unique_ptr<GameObject> owned = std::move(*it);
      siblings.erase(it);
      return owned;
    }
  }
  return nullptr;
}

// Moves the whole tree, so calling it on a child keeps its root and siblings too.
void World::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent() != nullptr) root = root->parent();
  if (IsPersistent(*root)) return;
  if (std::unique_ptr<GameObject> owned = DetachOwned(*root)) persistentRoots_.push_back(std::move(owned));
}

bool World::IsPersistent(const GameObject& object) const {
  const GameObject* root = &object;
  while (root->parent() != nullptr) root = root->parent();
  return std::any_of(persistentRoots_.begin(), persistentRoots_.end(),
                     [&](const auto& r) { return r.get() == root; });
}

GameObject* World::Find(std::string_view name) const {
  for (const auto* roots : {&sceneRoots_, &persistentRoots_}) {
    for (const auto& root : *roots) {
      // An inactive root hides its entire tree from the search.
      if (!root->activeInHierarchy()) continue;
      if (root->name() == name) return root.get();
      if (GameObject* found = root->FindInDescendants(name, false)) return found;
    }
  }
  return nullptr;
}

GameObject* World::FindPath(std::string_view path) const {
  // "Canvas/Panel/Button" splits into "Canvas" and "Panel/Button". Without a slash the whole path
  // is the root name and the rest is empty.
  const std::size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (const auto* roots : {&sceneRoots_, &persistentRoots_}) {
    for (const auto& root : *roots) {
      if (root->name() != first) continue;
      // When the rest is not found, the search goes on to other roots of the same name.
      if (GameObject* found = root->FindPath(rest)) return found;
    }
  }
  return nullptr;
}

std::size_t World::ObjectCount() const {
  std::size_t count = 0;
  for (const auto* roots : {&sceneRoots_, &persistentRoots_}) {
    for (const auto& root : *roots) ForEachInTree(*root, [&](GameObject&) { ++count; });
  }
  return count;
}

void World::RegisterScene(std::string name, SceneBuilder builder) {
  scenes_[std::move(name)] = std::move(builder);
}

bool World::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// Only notes the name, so the last call before the load wins. The check here lets ProcessSceneLoad
// use its lookup without testing it.
void World::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("[SceneManager] ERROR: No existe la escena '" + name + "'; se mantiene la escena actual.");
    return;
  }
  pendingScene_ = name;
}

void World::ProcessSceneLoad() {
  if (pendingScene_.empty()) return;
  // Cleared before any callback runs, so a LoadScene made during this load is kept for the next
  // frame.
  const std::string name = std::exchange(pendingScene_, {});
  while (!sceneRoots_.empty()) DestroyNow(*sceneRoots_.back());
  ProcessDestroys();
  activeScene_ = name;
  const auto it = scenes_.find(name);
  {
    // Encloses the try, so when a builder throws, the objects it had already made still wake, and
    // sceneLoaded is still raised.
    BuildScope scope(*this);
    try {
      it->second(*this);
    } catch (const std::exception& e) {
      Log::Error("[SceneManager] ERROR: Fallo al construir la escena '" + name + "': " + e.what());
    }
  }
  sceneLoaded.Invoke(name);
}

// Runs a copy, so hooks may add or remove hooks. One removed by an earlier hook is skipped, and
// one added now waits for the next run of its phase.
void World::RunHooks(FramePhase phase) {
  std::vector<std::pair<HookId, std::function<void()>>> due;
  for (const auto& hook : hooks_) {
    if (hook.phase == phase) due.emplace_back(hook.id, hook.fn);
  }
  for (auto& [id, fn] : due) {
    const bool stillThere =
        std::any_of(hooks_.begin(), hooks_.end(), [id = id](const Hook& h) { return h.id == id; });
    if (!stillThere) continue;
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("[World] ERROR: Excepcion en el bucle de juego: ") + e.what());
    }
  }
}

// Ids count up from 1 and are not reused, so 0 never names a hook.
World::HookId World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  hooks_.push_back({++nextHookId_, phase, std::move(hook)});
  return nextHookId_;
}

void World::RemoveFrameHook(HookId id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void World::Step(double dt) {
  inFrame_ = true;
  clock_.Advance(dt);
  RunHooks(FramePhase::Input);
  RunHooks(FramePhase::PreUpdate);

  // Behaviours registered during Start or Update wait until the next frame. All Starts finish
  // before the first Update, and destroyed entries stay readable because freeing happens further
  // down.
  const std::vector<Behaviour*> snapshot = behaviours_;
  for (Behaviour* b : snapshot) {
    if (b->destroyed_ || !b->enabledState_ || b->started_) continue;
    b->started_ = true;
    Guarded(*b, "Start", [&] { b->Start(); });
  }
  for (Behaviour* b : snapshot) {
    if (b->destroyed_ || !b->enabledState_ || !b->started_) continue;
    Guarded(*b, "Update", [&] { b->Update(); });
  }
  tasks_.Tick();
  tweens_.Update();
  RunHooks(FramePhase::LateUpdate);
  ProcessDestroys();
  ProcessSceneLoad();
  // Handles destroys requested by the scene builder, by the new objects' Awake or by sceneLoaded
  // listeners.
  ProcessDestroys();
  inFrame_ = false;
  RunHooks(FramePhase::Render);
}

void World::RunFrames(int frames, double dt) {
  for (int i = 0; i < frames; ++i) Step(dt);
}

void World::RunFor(double seconds, double dt) {
  // Rounds so that an inexact quotient loses no frame: 0.2 s at 1/60 s is 12 frames, where cutting
  // off 11.999 would give 11. dt must not be zero.
  const auto frames = static_cast<int>(std::llround(seconds / dt));
  RunFrames(frames, dt);
}

}  // namespace engine
