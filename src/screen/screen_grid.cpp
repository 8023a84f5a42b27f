#include "screen/screen_grid.h"

#include "screen/draw_state.h"

namespace kromatix {

ScreenGrid screenGrid;
DrawState drawState;
char HexDigits[16];

void InitScreen() {
  for (auto& row : screenGrid.cells) {
    for (Cell& cell : row) cell = kBlankCell;
  }
  drawState = DrawState{};
  drawState.cursorColumn = 1;
  drawState.cursorRow = 1;
  drawState.foreground = 7;
  drawState.background = 0;
  drawState.intensity = 1;
  drawState.currentAttribute = 7;
  drawState.highestRow = 0;
  drawState.lineOpen = false;
  for (int k = 0; k < 16; ++k) {
    HexDigits[k] = static_cast<char>(k < 10 ? '0' + k : 'A' + (k - 10));
  }
}

}  // namespace kromatix
