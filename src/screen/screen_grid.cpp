#include "screen/screen_grid.h"

#include <cstring>

#include "screen/draw_state.h"

namespace kromatix {

thread_local constinit ScreenGrid screenGrid{};
thread_local constinit DrawState drawState{};
thread_local constinit char HexDigits[16]{};

ScreenGrid& ThreadScreenGrid() { return screenGrid; }

void InitScreen() {
  // Only the rows drawn on since the last time need clearing; a new grid,
  // all zero bytes, is blank as it is.
  memset(&screenGrid.cells, 0, sizeof screenGrid.cells[0] * static_cast<size_t>(screenGrid.rowsUsed));
  screenGrid.rowsUsed = 0;
  drawState = DrawState{};
  drawState.cursorColumn = 1;
  drawState.cursorRow = 1;
  drawState.foreground = 7;
  drawState.background = 0;
  drawState.bold = false;
  drawState.blink = false;
  drawState.reverse = false;
  drawState.currentAttribute = 7;
  drawState.highestRow = 0;
  drawState.lineOpen = false;
  drawState.savedColumn = 1;
  drawState.savedRow = 1;
  for (int k = 0; k < 16; ++k) {
    HexDigits[k] = static_cast<char>(k < 10 ? '0' + k : 'A' + (k - 10));
  }
}

}  // namespace kromatix
