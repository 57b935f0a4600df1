/*
 * Arranges children along one main axis, with one algorithm serving both rows and columns. It
 * first maps width and height settings to main and cross axes, then measures each child, shares
 * out the surplus or shortage along the main axis, and finally walks the children in order placing
 * each in its slot. A slot is the room a child is given, which can be larger than the child
 * itself.
 */
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/widgets/UiSpace.h"

namespace engine {

void HorizontalOrVerticalLayoutGroup::Arrange(const std::vector<GameObject*>& childrenInOrder,
                                              Vector2 groupSize) {
  std::vector<GameObject*> children = childrenInOrder;
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  const std::size_t n = children.size();
  // Must come before the spacing sum, where n - 1 would wrap around for an unsigned zero.
  if (n == 0) return;

  const bool horizontalMain = !vertical_;
  const bool controlMain = vertical_ ? childControlHeight : childControlWidth;
  const bool expandMain = vertical_ ? childForceExpandHeight : childForceExpandWidth;
  const bool controlCross = vertical_ ? childControlWidth : childControlHeight;
  const bool expandCross = vertical_ ? childForceExpandWidth : childForceExpandHeight;
  const float mainAvailable = vertical_ ? groupSize.y : groupSize.x;
  const float crossAvailable = vertical_ ? groupSize.x : groupSize.y;
  // How far along the free space the block sits: 0 at the start (left or top), 1 at the end.
  const float mainAlign = vertical_ ? 1 - AnchorFractionY(childAlignment) : AnchorFractionX(childAlignment);
  const float crossAlign = vertical_ ? AnchorFractionX(childAlignment) : 1 - AnchorFractionY(childAlignment);

  std::vector<float> mainSize(n);
  std::vector<float> minSize(n);
  std::vector<float> flexible(n);
  std::vector<float> crossSize(n);
  float used = spacing * static_cast<float>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const ChildSizes main = ChildSizesOf(*children[i], horizontalMain);
    const ChildSizes cross = ChildSizesOf(*children[i], !horizontalMain);
    const Vector2 own = RectSizeOf(*children[i]);
    mainSize[i] = controlMain ? main.preferredSize : (vertical_ ? own.y : own.x);
    // An uncontrolled child has its own size as minimum, so it has nothing to give up.
    minSize[i] = controlMain ? main.minSize : mainSize[i];
    // A child's own flexible weight wins; force-expand only supplies a weight of 1 to children
    // without one.
    flexible[i] = controlMain ? (main.flexible > 0 ? main.flexible : (expandMain ? 1.0f : 0.0f)) : 0;
    if (controlCross) {
      const bool stretch = expandCross || cross.flexible > 0;
      const float upper = stretch ? crossAvailable : std::min(crossAvailable, cross.preferredSize);
      // The minimum wins over the available room, so a child may stick out of the group across the
      // main axis.
      crossSize[i] = std::max(cross.minSize, upper);
    } else {
      crossSize[i] = vertical_ ? own.x : own.y;
    }
    used += mainSize[i];
  }

  float extra = mainAvailable - used;
  std::vector<float> slot = mainSize;
  if (controlMain && extra < 0) {
    // Shrink towards the minimum sizes, in proportion to what each can give.
    float shrinkable = 0;
    for (std::size_t i = 0; i < n; ++i) shrinkable += mainSize[i] - minSize[i];
    if (shrinkable > 0) {
      // With preferred sizes 100 and 60, minimums of 40 and a shortage of 40, the children can
      // give 60 + 20 = 80, so the ratio is 0.5 and they become 70 and 50. The cap at 1 stops them
      // at their minimums, even if the row still overflows.
      const float ratio = std::min(1.0f, -extra / shrinkable);
      for (std::size_t i = 0; i < n; ++i) mainSize[i] -= (mainSize[i] - minSize[i]) * ratio;
    }
    slot = mainSize;
    extra = 0;
  } else if (extra > 0) {
    float totalFlexible = 0;
    for (float f : flexible) totalFlexible += f;
    if (controlMain && totalFlexible > 0) {
      // Weights 1 and 2 split a surplus of 90 into 30 and 60.
      for (std::size_t i = 0; i < n; ++i) mainSize[i] += extra * flexible[i] / totalFlexible;
      slot = mainSize;
      extra = 0;
    } else if (!controlMain && expandMain) {
      // Sizes stay as they are and only the slots grow, by equal shares.
      for (std::size_t i = 0; i < n; ++i) slot[i] = mainSize[i] + extra / static_cast<float>(n);
      extra = 0;
    }
  }

  // Surplus not handed out above shifts the whole block; an overflowing block starts at the
  // leading edge whatever the alignment.
  float position = std::max(0.0f, extra) * mainAlign;
  for (std::size_t i = 0; i < n; ++i) {
    // Nonzero only when slots grew without their children, which are then aligned inside their
    // slots.
    const float inSlot = (slot[i] - mainSize[i]) * mainAlign;
    const float crossPosition = (crossAvailable - crossSize[i]) * crossAlign;
    if (vertical_) {
      Place(*children[i], crossPosition, position + inSlot, crossSize[i], mainSize[i]);
    } else {
      Place(*children[i], position + inSlot, crossPosition, mainSize[i], crossSize[i]);
    }
    position += slot[i] + spacing;
  }
}

}  // namespace engine
