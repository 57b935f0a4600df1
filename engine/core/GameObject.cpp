/*
 * Maintains the scene tree: ownership, sibling order, active state and lookups by name. An object
 * is held by its parent's child list or by a root list in the world, and moving it transfers that
 * unique_ptr between lists. Changes to the active flag, parent or components are followed by a
 * world sync, except while the world is building.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

GameObject::~GameObject() {
  // Cleared first, so weak references already read null while the children and components are
  // being destroyed.
  life_->alive = false;
  // Children first, then components, so nothing outlives what it points at.
  children_.clear();
  components_.clear();
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  // Needed before registration, because a component reaches its world through this pointer.
  component->gameObject_ = this;
  Component& ref = *component;
  components_.push_back(std::move(component));
  if (auto* behaviour = dynamic_cast<Behaviour*>(&ref)) {
    world_.RegisterBehaviour(*behaviour);
    if (!world_.building()) world_.SyncBehaviour(*behaviour);
  }
}

void GameObject::RemoveComponent(Component& component) { world_.Destroy(component); }

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (!world_.building()) world_.SyncLifecycle(*this);
}

void GameObject::RefreshActiveInHierarchy() {
  // Reads the parent's cached flag, so a parent must be refreshed before its children.
  activeInHierarchy_ = activeSelf_ && !destroyPending_ && (parent_ == nullptr || parent_->activeInHierarchy_);
}

void GameObject::SetParent(GameObject* newParent) {
  // A null parent passes even for a root, which then moves to the end of the current scene's
  // roots.
  if (newParent == parent_ && newParent != nullptr) return;
  // A cycle would leave the objects owning one another, cut off from the roots.
  if (newParent != nullptr && (newParent == this || newParent->IsChildOf(*this))) {
    Log::Error("[GameObject] ERROR: Un objeto no puede ser hijo de si mismo: " + name_);
    return;
  }
  std::unique_ptr<GameObject> owned = world_.DetachOwned(*this);
  // With no ownership handed over, parent_ stays unchanged.
  if (!owned) return;
  parent_ = newParent;
  if (newParent != nullptr) {
    newParent->children_.push_back(std::move(owned));
  } else {
    world_.sceneRoots_.push_back(std::move(owned));
  }
  if (!world_.building()) world_.SyncLifecycle(*this);
}

std::size_t GameObject::SiblingIndex() const {
  const auto& siblings = parent_ != nullptr ? parent_->children_ : world_.RootListOf(*this);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
  auto& siblings = parent_ != nullptr ? parent_->children_ : world_.RootListOf(*this);
  const std::size_t current = SiblingIndex();
  // Catches an empty list, for which SiblingIndex gives 0.
  if (current >= siblings.size()) return;
  std::unique_ptr<GameObject> self = std::move(siblings[current]);
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(current));
  // The index counts positions after the removal: moving A to 2 in A B C D gives B C A D. Larger
  // values, such as the one from SetAsLastSibling, are clamped to the end.
  index = std::min(index, siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* o = parent_; o != nullptr; o = o->parent_) {
    if (o == &ancestor) return true;
  }
  return false;
}

std::string GameObject::Path() const { return parent_ != nullptr ? parent_->Path() + "/" + name_ : name_; }

GameObject* GameObject::FindChild(std::string_view childName) const {
  for (const auto& child : children_) {
    if (child->name_ == childName) return child.get();
  }
  return nullptr;
}

// Takes one name per turn: "a/b" looks for child a, then b below it. An empty path gives this
// object, a trailing slash is ignored, and a leading or doubled one asks for a child with an empty
// name.
GameObject* GameObject::FindPath(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty() && current != nullptr) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    current = current->FindChild(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(current);
}

GameObject* GameObject::FindInDescendants(std::string_view descendantName, bool includeInactive) const {
  for (const auto& child : children_) {
    // Skips the whole subtree, since nothing below an inactive object is active in the hierarchy.
    if (!includeInactive && !child->activeInHierarchy_) continue;
    if (child->name_ == descendantName) return child.get();
    if (GameObject* found = child->FindInDescendants(descendantName, includeInactive)) return found;
  }
  return nullptr;
}

}  // namespace engine
