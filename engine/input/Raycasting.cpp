/*
 * Finds which objects lie under a canvas point by walking the object trees in draw order, and
 * gives the event system access to text fields through plain GameObjects. The walk carries each
 * parent's placement, whether groups let raycasts through, and the scroll viewports that clip.
 * Hits are collected back to front and reversed at the end.
 */
#include "engine/input/Raycasting.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/UiQueries.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Graphic.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace engine {
namespace {

// Only a Canvas on the root itself counts; a root without one sorts as 0.
int SortingOrderOf(const GameObject& root) {
  const Canvas* canvas = root.GetComponent<Canvas>();
  return canvas != nullptr ? canvas->sortingOrder : 0;
}

// Whether raycasts reach this object, given what its parent allows: its enabled groups decide on top.
bool BlocksAfterGroups(const GameObject& object, bool parentBlocks) {
  bool blocks = parentBlocks;
  for (const CanvasGroup* group : object.GetComponents<CanvasGroup>()) {
    if (!group->isActiveAndEnabled()) continue;
    // A group can only narrow what its parent allows, unless it ignores parent groups: under a
    // parent that blocks nothing, a group with blocksRaycasts set gives false, but true with
    // ignoreParentGroups.
    blocks = group->ignoreParentGroups ? group->blocksRaycasts : (blocks && group->blocksRaycasts);
  }
  return blocks;
}

void CollectClippers(const GameObject& object, std::vector<const GameObject*>& clippers) {
  for (const ScrollRect* scroll : object.GetComponents<ScrollRect>()) {
    if (scroll->isActiveAndEnabled() && scroll->clipping) {
      if (const GameObject* viewport = scroll->ViewportObject()) clippers.push_back(viewport);
    }
  }
}

struct RaycastWalk {
  Vector2 point;
  std::vector<GameObject*> hits;  // in draw order
  std::vector<const GameObject*> clippers;

  void Visit(GameObject& object, const UiPlacement& parent, bool parentBlocks) {
    if (!object.activeInHierarchy()) return;
    Vector2 size;
    // LocalToParent fills in size, and braces evaluate left to right, so the second member already
    // holds the new value. Parentheses would not guarantee that order.
    const UiPlacement placement{parent.toCanvas * LocalToParent(object.rect(), parent.size, size), size};
    const bool blocks = BlocksAfterGroups(object, parentBlocks);
    const std::size_t clippersBefore = clippers.size();
    CollectClippers(object, clippers);
    // Checked after adding the object's own viewports, so a scroll view that is its own viewport
    // clips itself too.
    const bool clips = std::find(clippers.begin(), clippers.end(), &object) != clippers.end();
    const bool inside = placement.ContainsCanvasPoint(point);
    if (clips && !inside) {
      clippers.resize(clippersBefore);
      return;  // everything below is clipped away at this point
    }
    // An object that lets raycasts through still has its children visited, since a group below may
    // ignore its parents.
    if (blocks && inside) {
      for (const Graphic* g : object.GetComponents<Graphic>()) {
        if (g->raycastTarget && g->isActiveAndEnabled()) {
          hits.push_back(&object);
          // One hit per object, however many graphics it has.
          break;
        }
      }
    }
    for (const auto& child : object.children()) Visit(*child, placement, blocks);
    // Viewports added here apply only to this subtree, so siblings start with the list as it was.
    clippers.resize(clippersBefore);
  }
};

InputField* FieldOf(const GameObject& object) { return object.GetComponent<InputField>(); }

}  // namespace

std::vector<GameObject*> RootsInDrawOrder(const World& world) {
  std::vector<GameObject*> roots;
  for (const auto& r : world.sceneRoots()) roots.push_back(r.get());
  for (const auto& r : world.persistentRoots()) roots.push_back(r.get());
  // The stable sort keeps scene roots before persistent ones of equal order, so the persistent
  // ones are drawn later and hit first.
  std::stable_sort(roots.begin(), roots.end(), [](const GameObject* a, const GameObject* b) {
    return SortingOrderOf(*a) < SortingOrderOf(*b);
  });
  return roots;
}

std::vector<GameObject*> RaycastUi(const World& world, Vector2 canvasPoint, Vector2 canvasSize) {
  RaycastWalk walk;
  walk.point = canvasPoint;
  const UiPlacement canvas{{}, canvasSize};
  for (GameObject* root : RootsInDrawOrder(world)) walk.Visit(*root, canvas, true);
  std::reverse(walk.hits.begin(), walk.hits.end());
  return walk.hits;
}

bool IsTextField(const GameObject& object) { return FieldOf(object) != nullptr; }

bool TextFieldInteractable(const GameObject& object) {
  const InputField* field = FieldOf(object);
  return field != nullptr && field->isActiveAndEnabled() && field->IsInteractable();
}

// Does nothing on an object without a field, as do the other edit helpers below.
void TextFieldBeginEdit(GameObject& object) {
  if (InputField* field = FieldOf(object)) field->BeginEdit();
}

void TextFieldInsert(GameObject& object, const std::string& utf8) {
  if (InputField* field = FieldOf(object)) field->Insert(utf8);
}

void TextFieldBackspace(GameObject& object) {
  if (InputField* field = FieldOf(object)) field->Backspace();
}

void TextFieldMoveCaret(GameObject& object, int characters) {
  if (InputField* field = FieldOf(object)) field->MoveCaret(characters);
}

void TextFieldEndEdit(GameObject& object) {
  if (InputField* field = FieldOf(object)) field->EndEdit();
}

// A field wins over a Text on the same object, and an empty field gives an empty string, not
// nullopt.
std::optional<std::string> OwnText(const GameObject& object) {
  if (const InputField* field = object.GetComponent<InputField>()) return field->text();
  if (const Text* text = object.GetComponent<Text>()) return text->text();
  return std::nullopt;
}

std::optional<std::string> ShownText(const GameObject& object) {
  // This tests whether a text exists, not whether it is empty, so an object's own empty field
  // hides any text in its children.
  if (auto own = OwnText(object)) return own;
  if (const InputField* field = object.GetComponentInChildren<InputField>()) return field->text();
  if (const Text* text = object.GetComponentInChildren<Text>()) return text->text();
  return std::nullopt;
}

}  // namespace engine
