/*
 * Forwards component calls to the owning game object and its world, which must be set first. Tasks
 * are started with the behaviour as owner, so StopAllTasks can find them.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

RectTransform& Component::rect() const { return gameObject_->rect(); }

World& Component::world() const { return gameObject_->world(); }

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the sync, which receives nothing but the behaviour.
  enabled_ = enabled;
  world().SyncBehaviour(*this);
}

TaskHandle Behaviour::StartTask(Task task) {
  if (destroyed_ || !gameObject().activeInHierarchy()) {
    Log::Warning("ATENCION: No se puede iniciar una tarea en el objeto inactivo " + gameObject().name());
    // A refused task is dropped and the caller gets an empty handle.
    return {};
  }
  return world().tasks().Start(std::move(task), this);
}

void Behaviour::StopTask(TaskHandle handle) { world().tasks().Stop(handle); }

void Behaviour::StopAllTasks() { world().tasks().StopOwnedBy(this); }

}  // namespace engine
