#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"

namespace engine {

class TaskScheduler;
struct TaskState;

// A cooperative task on the main thread, written as a C++20 coroutine returning Task:
//
//   engine::Task Blink() {
//     co_await engine::WaitForSeconds(0.5);
//     co_await engine::WaitUntil([&] { return ready; });
//     co_await OtherTask();
//   }
//
// A Task does nothing until it is started on a TaskScheduler (usually through Behaviour::StartTask) or
// awaited by another task, which then runs it to completion before going on.
class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle handle) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    TaskState* state = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() { exception = std::current_exception(); }
  };

  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;
  };

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  ChildAwaiter operator co_await() const noexcept { return ChildAwaiter{handle_}; }

 private:
  friend class TaskScheduler;
  Handle Release() { return std::exchange(handle_, {}); }
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Identifies a started task; 0 is "no task".
struct TaskHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TaskHandle&) const = default;
};

enum class TaskWait { None, NextFrame, Time, Predicate };

// The scheduler's record of one started task.
struct TaskState {
  std::uint64_t id = 0;
  const void* owner = nullptr;
  Task::Handle root;
  std::coroutine_handle<> current;
  TaskScheduler* scheduler = nullptr;
  TaskWait wait = TaskWait::None;
  double resumeAt = 0;
  std::uint64_t resumeFrame = 0;
  std::function<bool()> predicate;
  bool finished = false;
  bool stopped = false;
  bool running = false;
};

// Runs tasks once per frame, in the order they were started. A task resumes when what it waits for holds:
// the next frame, a point in (virtual) time, or a predicate tested once per frame.
class TaskScheduler {
 public:
  explicit TaskScheduler(const Clock& clock) : clock_(clock) {}
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Starts the task and runs it at once up to its first wait. The owner tag lets StopOwnedBy stop it.
  TaskHandle Start(Task task, const void* owner = nullptr);
  void Stop(TaskHandle handle);
  void StopOwnedBy(const void* owner);
  void StopAll();
  bool IsRunning(TaskHandle handle) const;
  std::size_t RunningCount() const;

  // Resumes every task whose wait is over; called once per frame by the run loop.
  void Tick();

  const Clock& clock() const { return clock_; }

 private:
  void Resume(TaskState& state);
  void Collect();

  const Clock& clock_;
  std::vector<std::unique_ptr<TaskState>> tasks_;
  std::uint64_t nextId_ = 0;
  int tickDepth_ = 0;
};

namespace detail {
template <class Promise>
TaskState& StateOf(std::coroutine_handle<Promise> handle) {
  return *handle.promise().state;
}
}  // namespace detail

// Resumes the task in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle handle) const noexcept {
    TaskState& state = detail::StateOf(handle);
    state.current = handle;
    state.wait = TaskWait::NextFrame;
    state.resumeFrame = state.scheduler->clock().frameCount() + 1;
  }
  void await_resume() const noexcept {}
};

// Resumes the task in the first frame whose time is at least `seconds` later than now.
struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle handle) const noexcept {
    TaskState& state = detail::StateOf(handle);
    state.current = handle;
    state.wait = TaskWait::Time;
    state.resumeAt = state.scheduler->clock().time() + seconds;
  }
  void await_resume() const noexcept {}
};

// Goes on at once when the predicate already holds, otherwise tests it once per frame.
//
// g++ 12 destroys a lambda twice when the lambda is written inside a co_await expression and holds
// captures with destructors (strings, shared pointers, functions). So a predicate written in place may only
// capture references, pointers and plain values; anything else is built first as a named std::function:
//   std::function<bool()> ready = [op] { return op->IsDone(); };
//   co_await engine::WaitUntil(ready);
struct WaitUntil {
  std::function<bool()> predicate;

  template <class F>
  requires std::is_invocable_r_v<bool, F&>
  explicit WaitUntil(F f) : predicate(std::move(f)) {
    static_assert(std::is_trivially_destructible_v<F>,
                  "capture only references and plain values here, or pass a named std::function "
                  "(g++ 12 destroys such a temporary twice inside co_await)");
  }
  explicit WaitUntil(std::function<bool()>& named) : predicate(named) {}

  bool await_ready() const { return predicate(); }
  void await_suspend(Task::Handle handle) {
    TaskState& state = detail::StateOf(handle);
    state.current = handle;
    state.wait = TaskWait::Predicate;
    state.predicate = std::move(predicate);
  }
  void await_resume() const noexcept {}
};

template <class F>
requires std::is_invocable_r_v<bool, F&> WaitUntil WaitWhile(F predicate) {
  static_assert(std::is_trivially_destructible_v<F>,
                "capture only references and plain values here, or pass a named std::function "
                "(g++ 12 destroys such a temporary twice inside co_await)");
  std::function<bool()> negated = [p = std::move(predicate)]() mutable { return !p(); };
  return WaitUntil(negated);
}
inline WaitUntil WaitWhile(std::function<bool()>& named) {
  std::function<bool()> negated = [p = named] { return !p(); };
  return WaitUntil(negated);
}

// Waits for an asynchronous operation: anything pointer-like whose target has IsDone().
template <class Operation>
WaitUntil WaitFor(Operation operation) {
  std::function<bool()> done = [op = std::move(operation)] { return !op || op->IsDone(); };
  return WaitUntil(done);
}

}  // namespace engine
