#pragma once

#include <utility>

#include "engine/core/GameObject.h"

namespace engine {

// The one way to connect an event, a button or a callback to an operation of an object: the listener
// holds only a weak reference, calls `method` on `target` while the target exists and does nothing once
// it is destroyed. It takes whatever arguments the event passes and forwards them to the method.
//
//   button.onClick.AddListener(engine::Call(&panel, &Panel::ClickContinue));
//   ui.eventOnItemClicked.AddListener(engine::Call(&view, &View::OnItemClicked));  // (std::string id)
template <class T, class Method>
auto Call(T* target, Method method) {
  WeakRef<T> ref(target);
  return [ref, method](auto&&... args) {
    if (T* object = ref.get()) (object->*method)(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace engine
