#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"

namespace engine {

class World;

// Shared by an object and its weak references; cleared when the object is destroyed.
struct ObjectLife {
  bool alive = true;
};

// A weak reference to a game object or one of its components: null once the object is destroyed.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* target);  // NOLINT: implicit from a pointer, like the usual engines' object references
  T* get() const { return (target_ != nullptr && life_ && life_->alive) ? target_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  T* target_ = nullptr;
  std::shared_ptr<ObjectLife> life_;
};

// A node of the scene tree: a name, a parent, children in sibling order, an active flag, a rect transform
// and components. Parents own their children; the world owns the roots.
class GameObject {
 public:
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  World& world() const { return world_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  RectTransform& rect() { return rect_; }
  const RectTransform& rect() const { return rect_; }

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  std::size_t ChildCount() const { return children_.size(); }
  GameObject* Child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  // Moves this object under another parent (nullptr: a root of the current scene), as the last sibling.
  void SetParent(GameObject* newParent);
  std::size_t SiblingIndex() const;
  void SetSiblingIndex(std::size_t index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  bool IsChildOf(const GameObject& ancestor) const;
  // "Root/Child/Grandchild".
  std::string Path() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Set by a screen's builder on an object that is meant to lie over others (a badge on a button, a mark
  // on a picture): layout checks accept its overlaps.
  bool overlapsOthers() const { return overlapsOthers_; }
  void SetOverlapsOthers(bool overlaps) { overlapsOthers_ = overlaps; }

  // True from Destroy until the object is gone at the end of the frame.
  bool destroyPending() const { return destroyPending_; }
  const std::shared_ptr<ObjectLife>& life() const { return life_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // This object first, then its descendants in pre-order; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  void RemoveComponent(Component& component);

  // Direct child by name.
  GameObject* FindChild(std::string_view childName) const;
  // Descendant by a "/"-separated path of names relative to this object.
  GameObject* FindPath(std::string_view path) const;
  // First descendant in pre-order with that name.
  GameObject* FindInDescendants(std::string_view descendantName, bool includeInactive = true) const;

 private:
  friend class World;
  GameObject(World& world, std::string name);

  void AttachComponent(std::unique_ptr<Component> component);
  void RefreshActiveInHierarchy();
  template <class F>
  void ForEachInTree(F&& visit);

  World& world_;
  std::string name_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform rect_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyPending_ = false;
  bool overlapsOthers_ = false;
  std::shared_ptr<ObjectLife> life_ = std::make_shared<ObjectLife>();
};

template <class T>
WeakRef<T>::WeakRef(T* target) : target_(target) {
  if (target == nullptr) return;
  if constexpr (std::is_base_of_v<GameObject, T>) {
    life_ = target->life();
  } else {
    life_ = target->gameObject().life();
  }
}

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *component;
  AttachComponent(std::move(component));
  return ref;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> result;
  for (const auto& c : components_) {
    if (auto* typed = dynamic_cast<T*>(c.get())) result.push_back(typed);
  }
  return result;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* own = GetComponent<T>()) return own;
  for (const auto& child : children_) {
    if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> result;
  if (!includeInactive && !activeInHierarchy_) return result;
  for (T* c : GetComponents<T>()) result.push_back(c);
  for (const auto& child : children_) {
    for (T* c : child->GetComponentsInChildren<T>(includeInactive)) result.push_back(c);
  }
  return result;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o != nullptr; o = o->parent_) {
    if (T* found = o->GetComponent<T>()) return found;
  }
  return nullptr;
}

}  // namespace engine
