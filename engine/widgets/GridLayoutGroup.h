#pragma once

#include "engine/widgets/LayoutGroup.h"

namespace engine {

// Places the children in cells of one size, filling rows (or columns) from a start corner. The number of
// columns (or rows) is fixed by the constraint, or as many as fit the width (height) when flexible. The
// block of cells is aligned by childAlignment inside the padded rectangle.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  std::string KindName() const override { return "GridLayoutGroup"; }

 protected:
  void Arrange(const std::vector<GameObject*>& children, Vector2 groupSize) override;
};

}  // namespace engine
