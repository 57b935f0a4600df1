#pragma once

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace Tavol_Utils {

// The single-instance base of every manager: a behaviour on a scene object. The first object of a type
// registers itself when it wakes; a second one logs an error and stays unregistered. `loaded` is set by
// the manager itself once it has finished initialising and is never cleared.
template <class T>
class Singleton : public engine::Behaviour {
 public:
  static T* Instance() { return instance_; }
  static bool IsInitialized() { return instance_ != nullptr && loaded_; }

  // For tests that build several worlds in one process: forget the previous run's flag.
  static void ResetForTests() {
    instance_ = nullptr;
    loaded_ = false;
  }

 protected:
  // Registers this object; false (with the error line) when another instance already exists.
  bool RegisterInstance() {
    if (instance_ != nullptr && instance_ != static_cast<T*>(this)) {
      engine::Log::Error("[Singleton] Se ha intentado crear una segunda instancia de un singleton.");
      return false;
    }
    instance_ = static_cast<T*>(this);
    return true;
  }
  bool IsRegisteredInstance() const { return instance_ == static_cast<const T*>(this); }
  static void SetLoaded() { loaded_ = true; }

  void Awake() override { RegisterInstance(); }
  void OnDestroy() override {
    if (IsRegisteredInstance()) instance_ = nullptr;
  }

 private:
  static inline T* instance_ = nullptr;
  static inline bool loaded_ = false;
};

}  // namespace Tavol_Utils
