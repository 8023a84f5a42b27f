#pragma once

// For the unit tests: the whole grid as it reads, to tell that nothing
// changed in it.

#include <vector>

#include "screen/screen_grid.h"

namespace kromatix {

inline std::vector<Cell> GridSnapshot() {
  std::vector<Cell> cells;
  for (int row = 0; row <= screenGrid.rows; ++row) {
    for (int column = 0; column <= kGridColumns; ++column) cells.push_back(GridCell(column, row));
  }
  return cells;
}

}  // namespace kromatix
