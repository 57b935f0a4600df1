#pragma once

#include "engine/widgets/LayoutGroup.h"

namespace engine {

// Places the children in a row or a column, `spacing` apart, aligned by childAlignment.
// Along each axis a child keeps its own size unless the group controls it (then it gets its preferred
// size, see ChildSizesOf); force-expand shares the space left over between the children (as size when
// controlled, as room around each child otherwise).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;
  bool reverseArrangement = false;

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
  void Arrange(const std::vector<GameObject*>& children, Vector2 groupSize) override;

 private:
  bool vertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
  std::string KindName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
  std::string KindName() const override { return "VerticalLayoutGroup"; }
};

}  // namespace engine
