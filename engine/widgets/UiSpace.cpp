#include "engine/widgets/UiSpace.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/widgets/Canvas.h"

namespace engine {

Vector2 CanvasSizeOf(const GameObject& object) {
  if (const Screen* screen = object.world().services().Find<Screen>()) return screen->canvasSize();
  const GameObject* root = &object;
  while (root->parent() != nullptr) root = root->parent();
  if (const Canvas* canvas = root->GetComponent<Canvas>()) return canvas->referenceResolution;
  return {1280, 800};
}

Vector2 ParentSizeOf(const GameObject& object) {
  return object.parent() != nullptr ? RectSizeOf(*object.parent()) : CanvasSizeOf(object);
}

Vector2 RectSizeOf(const GameObject& object) {
  const Rect r = object.rect().RectInParent(ParentSizeOf(object));
  return {r.width, r.height};
}

Vector2 LocalPositionOf(const GameObject& object) {
  return object.rect().LocalPosition(ParentSizeOf(object));
}

void SetLocalPositionOf(GameObject& object, Vector2 position) {
  object.rect().SetLocalPosition(position, ParentSizeOf(object));
}

}  // namespace engine
