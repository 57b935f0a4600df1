/*
 * Supplies what the layout groups share. LayoutNow shrinks the group's rectangle by the padding,
 * collects the children taking part and passes both to the derived class's Arrange, which reads
 * sizes through ChildSizesOf and positions children through Place.
 */
#include "engine/widgets/LayoutGroup.h"

#include <algorithm>

#include "engine/widgets/LayoutElement.h"
#include "engine/widgets/UiSpace.h"

namespace engine {

std::vector<GameObject*> LayoutGroup::LayoutChildren() const {
  std::vector<GameObject*> result;
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf()) continue;
    const LayoutElement* element = child->GetComponent<LayoutElement>();
    if (element != nullptr && element->ignoreLayout) continue;
    result.push_back(child.get());
  }
  return result;
}

void LayoutGroup::LayoutNow() {
  const Vector2 size = RectSizeOf(gameObject());
  // Padding wider than the rectangle gives an empty box, never a negative size.
  const Vector2 content{std::max(0.0f, size.x - padding.left - padding.right),
                        std::max(0.0f, size.y - padding.top - padding.bottom)};
  Arrange(LayoutChildren(), content);
}

void LayoutGroup::Place(GameObject& child, float x, float yFromTop, float width, float height) const {
  RectTransform& r = child.rect();
  r.anchorMin = {0, 1};
  r.anchorMax = {0, 1};
  r.sizeDelta = {width, height};
  const float left = padding.left + x;
  const float top = padding.top + yFromTop;
  // The position is that of the pivot, with y up from the top edge, hence the minus sign. With
  // padding 10 on both sides, x and yFromTop 0, size 100 by 40 and a centred pivot, it is (60,
  // -30).
  r.anchoredPosition = {left + width * r.pivot.x, -(top + height * (1 - r.pivot.y))};
}

ChildSizes ChildSizesOf(const GameObject& child, bool horizontalAxis) {
  const Vector2 current = RectSizeOf(child);
  const float own = horizontalAxis ? current.x : current.y;
  ChildSizes sizes{own, own, 0};
  if (const LayoutElement* e = child.GetComponent<LayoutElement>()) {
    const float minSize = horizontalAxis ? e->minWidth : e->minHeight;
    const float preferred = horizontalAxis ? e->preferredWidth : e->preferredHeight;
    const float flexible = horizontalAxis ? e->flexibleWidth : e->flexibleHeight;
    if (minSize >= 0) sizes.minSize = minSize;
    if (preferred >= 0) {
      sizes.preferredSize = preferred;
    } else if (minSize >= 0) {
      // A minimum set alone also replaces the current size as the preferred one.
      sizes.preferredSize = minSize;
    }
    sizes.preferredSize = std::max(sizes.preferredSize, minSize >= 0 ? minSize : 0.0f);
    // Keeps the minimum from exceeding the preferred size, so shrinking never has a negative
    // amount to give: current size 100 with preferred 60 yields a minimum of 60.
    if (minSize < 0) sizes.minSize = std::min(sizes.minSize, sizes.preferredSize);
    if (flexible > 0) sizes.flexible = flexible;
  }
  return sizes;
}

}  // namespace engine
