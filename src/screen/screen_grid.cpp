#include "screen/screen_grid.h"

#include <cstring>

#include "screen/draw_state.h"

namespace kromatix {

ScreenGrid screenGrid;
DrawState drawState;
char HexDigits[16];

namespace {

// A grid that no conversion has drawn into yet is blank as it is.
bool gridUsed = false;

}  // namespace

void InitScreen() {
  if (gridUsed) memset(&screenGrid, 0, sizeof screenGrid);
  gridUsed = true;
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
