#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/widgets/Text.h"

namespace engine {

struct RectOffset {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
};

// The base of the layout groups: places the active children of its object (in sibling order; those with
// a LayoutElement that ignores layout are left alone) inside its rectangle less the padding. Children get
// anchors and pivot-relative positions measured from the group's top-left corner, as the usual engines'
// layout groups do. Layout runs every frame (in Update) and at once through LayoutNow().
class LayoutGroup : public Behaviour {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  void LayoutNow();
  std::vector<GameObject*> LayoutChildren() const;

 protected:
  void Update() override { LayoutNow(); }
  // Places the children in a content box of the given size (the rectangle less the padding).
  virtual void Arrange(const std::vector<GameObject*>& children, Vector2 groupSize) = 0;
  // Puts a child's rectangle at (x, y) from the content box's top-left corner (inside the padding, y down)
  // with the given size.
  void Place(GameObject& child, float x, float yFromTop, float width, float height) const;
};

// Sizes a layout group reads from a child: the LayoutElement's values where set, else its current size.
struct ChildSizes {
  float minSize = 0;
  float preferredSize = 0;
  float flexible = 0;
};
ChildSizes ChildSizesOf(const GameObject& child, bool horizontalAxis);

}  // namespace engine
