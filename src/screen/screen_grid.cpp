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

bool IsInGrid(int column, int row) {
  return column >= 0 && column <= kGridColumns && row >= 0 && row <= kGridRows;
}

void SetCell(int column, int row, Cell cell) {
  if (IsInGrid(column, row)) screenGrid.cells[row][column] = cell;
}

void SetCellAttribute(int column, int row, uint8_t attribute) {
  if (!IsInGrid(column, row)) return;
  Cell& cell = screenGrid.cells[row][column];
  cell = static_cast<Cell>(attribute << 8 | (cell & 0xFF));
}

uint8_t CellAttribute(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell >> 8;
  return static_cast<uint8_t>(screenGrid.cells[row][column] >> 8);
}

uint8_t CellCharacter(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell & 0xFF;
  return static_cast<uint8_t>(screenGrid.cells[row][column] & 0xFF);
}

}  // namespace kromatix
