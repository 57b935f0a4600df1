/*
 * Lays children out as a grid in three steps: choose the column and row counts, measure and align
 * the block of cells really occupied, then turn each child's index into a cell and hand it to
 * Place. Offsets are measured from the top-left of the content box, with y growing downwards.
 */
#include "engine/widgets/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

int FitCount(float available, float cell, float gap) {
  if (cell + gap <= 0) return 1;
  // n cells have only n - 1 gaps, so one gap is added before dividing: 320 wide with cells of 100
  // and gaps of 10 gives 330 / 110 = 3. The small tolerance keeps rounding from losing an exact
  // fit.
  return std::max(1, static_cast<int>(std::floor((available + gap + 0.001f) / (cell + gap))));
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

void GridLayoutGroup::Arrange(const std::vector<GameObject*>& children, Vector2 groupSize) {
  const int n = static_cast<int>(children.size());
  if (n == 0) return;
  int columns = 1;
  int rows = 1;
  // At least 1, because the count becomes a divisor below.
  const int fixed = std::max(1, constraintCount);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      columns = fixed;
      rows = CeilDiv(n, columns);
      break;
    case Constraint::FixedRowCount:
      rows = fixed;
      columns = CeilDiv(n, rows);
      break;
    case Constraint::Flexible:
      if (startAxis == Axis::Horizontal) {
        columns = FitCount(groupSize.x, cellSize.x, spacing.x);
        rows = CeilDiv(n, columns);
      } else {
        rows = FitCount(groupSize.y, cellSize.y, spacing.y);
        columns = CeilDiv(n, rows);
      }
      break;
  }
  // The cells actually used along each axis.
  const int usedColumns = startAxis == Axis::Horizontal ? std::min(columns, n) : CeilDiv(n, rows);
  // Can be fewer than the chosen counts: 4 children with 3 fixed columns, filled vertically, make
  // 2 rows and so occupy only 2 columns.
  const int usedRows = startAxis == Axis::Horizontal ? CeilDiv(n, columns) : std::min(rows, n);
  const float blockWidth =
      static_cast<float>(usedColumns) * cellSize.x + static_cast<float>(usedColumns - 1) * spacing.x;
  const float blockHeight =
      static_cast<float>(usedRows) * cellSize.y + static_cast<float>(usedRows - 1) * spacing.y;
  const float startX = (groupSize.x - blockWidth) * AnchorFractionX(childAlignment);
  const float startY = (groupSize.y - blockHeight) * (1 - AnchorFractionY(childAlignment));
  const bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
  const bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;

  for (int i = 0; i < n; ++i) {
    int column = startAxis == Axis::Horizontal ? i % columns : i / rows;
    int row = startAxis == Axis::Horizontal ? i / columns : i % rows;
    // Mirrored within the used cells, so a partly filled grid stays one aligned block.
    if (fromRight) column = usedColumns - 1 - column;
    if (fromBottom) row = usedRows - 1 - row;
    Place(*children[static_cast<std::size_t>(i)],
          startX + static_cast<float>(column) * (cellSize.x + spacing.x),
          startY + static_cast<float>(row) * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
  }
}

}  // namespace engine
