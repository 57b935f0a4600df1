#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

using ListenerId = std::uint64_t;

namespace detail {
struct ListenerSlotBase {
  bool active = true;
};
void LogListenerException(const char* what);
}  // namespace detail

// Undoes an AddListener when disconnected or destroyed; safe whichever of event and connection dies first.
class EventConnection {
 public:
  EventConnection() = default;
  explicit EventConnection(std::weak_ptr<detail::ListenerSlotBase> slot) : slot_(std::move(slot)) {}
  EventConnection(EventConnection&&) noexcept = default;
  EventConnection& operator=(EventConnection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  ~EventConnection() { Disconnect(); }

  void Disconnect() {
    if (auto slot = slot_.lock()) slot->active = false;
    slot_.reset();
  }
  bool Connected() const {
    auto slot = slot_.lock();
    return slot && slot->active;
  }

 private:
  std::weak_ptr<detail::ListenerSlotBase> slot_;
};

// A typed event. Listeners may add or remove listeners, or destroy the event's owner, while it is raised:
// a listener removed during a raise is not called after its removal, one added is called from the next
// raise on. An exception escaping a listener is logged and the other listeners still run.
template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { RemoveAllListeners(); }

  ListenerId AddListener(Listener listener) {
    Compact();
    auto slot = std::make_shared<Slot>();
    slot->listener = std::move(listener);
    slot->id = ++nextId_;
    slots_.push_back(slot);
    return slot->id;
  }

  // Like AddListener, but the listener goes away with the returned connection.
  [[nodiscard]] EventConnection Connect(Listener listener) {
    AddListener(std::move(listener));
    return EventConnection(slots_.back());
  }

  void RemoveListener(ListenerId id) {
    for (auto& slot : slots_) {
      if (slot->id == id) slot->active = false;
    }
    Compact();
  }

  void RemoveAllListeners() {
    for (auto& slot : slots_) slot->active = false;
    slots_.clear();
  }

  void Invoke(Args... args) const {
    const std::vector<std::shared_ptr<Slot>> snapshot = slots_;
    for (const auto& slot : snapshot) {
      if (!slot->active) continue;
      try {
        slot->listener(args...);
      } catch (const std::exception& e) {
        detail::LogListenerException(e.what());
      } catch (...) {
        detail::LogListenerException("excepcion desconocida");
      }
    }
  }

  std::size_t ListenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s->active; }));
  }

 private:
  struct Slot : detail::ListenerSlotBase {
    Listener listener;
    ListenerId id = 0;
  };

  void Compact() {
    std::erase_if(slots_, [](const auto& s) { return !s->active; });
  }

  std::vector<std::shared_ptr<Slot>> slots_;
  ListenerId nextId_ = 0;
};

}  // namespace engine
