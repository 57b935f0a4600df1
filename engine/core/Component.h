#pragma once

#include <memory>
#include <string>

#include "engine/core/Task.h"

namespace engine {

class GameObject;
class World;
struct RectTransform;

// Something attached to a game object. Plain components hold state (widgets); behaviours add the lifecycle.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *gameObject_; }
  RectTransform& rect() const;
  World& world() const;
  // A short kind name for dumps and diagnostics, e.g. "Image".
  virtual std::string KindName() const { return "Component"; }

 private:
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
};

// A component with the usual lifecycle: Awake once when its object first becomes active in the hierarchy,
// OnEnable/OnDisable on every change of (object active in hierarchy && enabled), Start once before the
// first Update, OnDestroy when destroyed (only if it was awoken). Tasks started through StartTask stop when
// the object becomes inactive or is destroyed.
class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // True while the behaviour is enabled on an object active in the hierarchy (between OnEnable and
  // OnDisable).
  bool isActiveAndEnabled() const { return enabledState_; }

  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle handle);
  void StopAllTasks();

  std::string KindName() const override { return "Behaviour"; }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class GameObject;
  friend class World;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledState_ = false;
  bool destroyed_ = false;
};

}  // namespace engine
