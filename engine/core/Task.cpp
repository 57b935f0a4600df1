/*
 * Drives coroutine tasks by resuming the innermost suspended frame of each one. A TaskState is
 * shared by the root task and the children it awaits: awaiting a child moves `current` down to it,
 * and a finished child moves it back to its parent. Start and Tick both go through Resume, which
 * also logs an exception that escapes the root. Stopping only sets a flag; Collect frees finished
 * and stopped tasks once tickDepth_ is back to zero.
 */
#include "engine/core/Task.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {

void LogTaskException(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    Log::Error(std::string("[Task] ERROR: Excepcion no controlada en una tarea: ") + e.what());
  } catch (...) {
    Log::Error("[Task] ERROR: Excepcion no controlada en una tarea.");
  }
}

}  // namespace

// Returning a handle transfers control straight to that coroutine: a finished child hands over to
// its parent, while a finished root returns a no-op handle so that control goes back to Resume.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle handle) noexcept {
  promise_type& promise = handle.promise();
  if (promise.continuation) {
    promise.state->current = promise.continuation;
    return promise.continuation;
  }
  promise.state->finished = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Task::ChildAwaiter::await_suspend(Handle parent) noexcept {
  TaskState* state = parent.promise().state;
  // The child shares the parent's record, so a wait inside it suspends the whole task.
  child.promise().state = state;
  child.promise().continuation = parent;
  state->current = child;
  return child;
}

void Task::ChildAwaiter::await_resume() const {
  if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

TaskScheduler::~TaskScheduler() {
  for (auto& state : tasks_) {
    if (state->root) state->root.destroy();
  }
}

TaskHandle TaskScheduler::Start(Task task, const void* owner) {
  Task::Handle root = task.Release();
  if (!root) return {};
  auto state = std::make_unique<TaskState>();
  state->id = ++nextId_;
  state->owner = owner;
  state->root = root;
  state->current = root;
  state->scheduler = this;
  root.promise().state = state.get();
  // The record is heap-allocated, so this reference survives tasks_ growing when the task starts
  // others.
  TaskState& ref = *state;
  tasks_.push_back(std::move(state));
  Resume(ref);
  const TaskHandle handle{ref.id};
  if (tickDepth_ == 0) Collect();
  return handle;
}

void TaskScheduler::Resume(TaskState& state) {
  // Cleared before resuming because the task sets its next wait while it runs.
  state.wait = TaskWait::None;
  state.predicate = nullptr;
  state.running = true;
  ++tickDepth_;
  state.current.resume();
  --tickDepth_;
  state.running = false;
  if (state.finished && state.root.promise().exception) {
    LogTaskException(state.root.promise().exception);
    state.root.promise().exception = nullptr;
  }
}

void TaskScheduler::Tick() {
  ++tickDepth_;
  const std::size_t count = tasks_.size();  // tasks started during this tick wait for the next one
  for (std::size_t i = 0; i < count; ++i) {
    TaskState& state = *tasks_[i];
    // The running flag keeps a coroutine that is already active from being resumed again, as when
    // a task calls Tick itself.
    if (state.finished || state.stopped || state.running) continue;
    bool ready = false;
    try {
      switch (state.wait) {
        case TaskWait::None:
          ready = true;
          break;
        case TaskWait::NextFrame:
          ready = clock_.frameCount() >= state.resumeFrame;
          break;
        case TaskWait::Time:
          ready = clock_.time() + kTimeEpsilon >= state.resumeAt;
          break;
        case TaskWait::Predicate:
          ready = !state.predicate || state.predicate();
          break;
      }
    } catch (...) {
      LogTaskException(std::current_exception());
      // A throwing predicate ends only its own task; the loop goes on with the rest.
      state.stopped = true;
      continue;
    }
    if (ready) Resume(state);
  }
  --tickDepth_;
  if (tickDepth_ == 0) Collect();
}

void TaskScheduler::Collect() {
  // Frames are destroyed only when no task is running, so a task may stop itself or its owner safely.
  std::vector<std::unique_ptr<TaskState>> dead;
  for (auto& state : tasks_) {
    if ((state->finished || state->stopped) && !state->running) dead.push_back(std::move(state));
  }
  // Moved-out entries are now null. They go before any frame is destroyed, because destructors in
  // a frame may call back into the scheduler, which dereferences every entry.
  std::erase(tasks_, nullptr);
  for (auto& state : dead) {
    if (state->root) state->root.destroy();
  }
}

void TaskScheduler::Stop(TaskHandle handle) {
  for (auto& state : tasks_) {
    if (state->id == handle.id) state->stopped = true;
  }
  if (tickDepth_ == 0) Collect();
}

void TaskScheduler::StopOwnedBy(const void* owner) {
  // Null is the owner of untagged tasks, so it selects none instead of all of them.
  if (owner == nullptr) return;
  for (auto& state : tasks_) {
    if (state->owner == owner) state->stopped = true;
  }
  if (tickDepth_ == 0) Collect();
}

void TaskScheduler::StopAll() {
  for (auto& state : tasks_) state->stopped = true;
  if (tickDepth_ == 0) Collect();
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& state) {
    return state->id == handle.id && !state->finished && !state->stopped;
  });
}

std::size_t TaskScheduler::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(
      tasks_.begin(), tasks_.end(), [](const auto& state) { return !state->finished && !state->stopped; }));
}

}  // namespace engine
