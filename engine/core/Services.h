#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace engine {

// World-wide services of the presentation layer (input, drawing, sound, ...), one per type. The registry
// owns them; behaviours reach them through World::services().Find<T>() and must cope with absence (tests
// that build a world without a window have none).
class ServiceRegistry {
 public:
  ServiceRegistry() = default;
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // Creates the service of type T, replacing any earlier one.
  template <class T, class... Args>
  T& Emplace(Args&&... args) {
    auto service = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *service;
    services_[std::type_index(typeid(T))] = std::move(service);
    return ref;
  }

  template <class T>
  T* Find() const {
    const auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  template <class T>
  void Remove() {
    services_.erase(std::type_index(typeid(T)));
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace engine
