#pragma once

#include <cstdint>

namespace kromatix {

// The virtual text screen the art is drawn into: columns 0..80, rows 0..350.
// Text lands in columns 1..80 and rows 1..350; column 0 and row 0 are only
// reached through cursor commands and are never converted.
inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 350;

// A cell is attribute * 256 + character. The attribute is a PC text-mode
// byte, background * 16 + foreground; the character is the input byte.
using Cell = uint16_t;
inline constexpr Cell kBlankCell = 0x0720;  // a space, light grey on black

// Cells are stored as their difference from the blank cell (cell XOR
// kBlankCell), so that a grid of zero bytes is blank: the grid of a new
// run is blank without being filled, and its pages are touched only where
// art is drawn.
struct ScreenGrid {
  Cell cells[kGridRows + 1][kGridColumns + 1];
  int rowsUsed;  // rows 0..rowsUsed-1 may hold a cell that is not blank
};

// One per thread, like the drawing state.
extern thread_local constinit ScreenGrid screenGrid;

// The thread's grid, for a loop that stores many cells: looked up by a
// call the compiler cannot see into, so that it is looked up once. Where
// thread-local storage is emulated (MinGW-w64), a look-up of screenGrid is
// a call of its own, which the compiler would otherwise make per cell.
ScreenGrid& ThreadScreenGrid();

// Upper-case hexadecimal digits, entry k for the value k.
extern thread_local constinit char HexDigits[16];

// Blanks every cell, puts the drawing state in its starting values and
// fills the digit table. Called before every conversion.
void InitScreen();

// The cell operations run once or more for every byte of art, so they are
// defined here, where every caller can inline them.

inline bool IsInGrid(int column, int row) {
  // One unsigned comparison each: a negative position wraps to a huge one.
  return static_cast<unsigned>(column) <= kGridColumns && static_cast<unsigned>(row) <= kGridRows;
}

// Stores outside the grid are dropped; reads outside it give a blank cell.
inline void NoteRowUsed(ScreenGrid& grid, int row) {
  if (row >= grid.rowsUsed) grid.rowsUsed = row + 1;
}
inline void NoteRowUsed(int row) { NoteRowUsed(screenGrid, row); }

inline void SetCell(ScreenGrid& grid, int column, int row, Cell cell) {
  if (!IsInGrid(column, row)) return;
  NoteRowUsed(grid, row);
  grid.cells[row][column] = static_cast<Cell>(cell ^ kBlankCell);
}
inline void SetCell(int column, int row, Cell cell) { SetCell(screenGrid, column, row, cell); }

// Cells first..last of a row inside the grid become the same cell. A blank
// fill of a row that holds nothing yet is left undone: that row is blank.
inline void FillRow(int row, int first, int last, Cell cell) {
  const auto stored = static_cast<Cell>(cell ^ kBlankCell);
  if (stored == 0 && row >= screenGrid.rowsUsed) return;
  NoteRowUsed(row);
  for (int column = first; column <= last; ++column) screenGrid.cells[row][column] = stored;
}

inline void SetCellAttribute(int column, int row, uint8_t attribute) {
  if (!IsInGrid(column, row)) return;
  NoteRowUsed(row);
  Cell& stored = screenGrid.cells[row][column];
  stored = static_cast<Cell>((attribute ^ (kBlankCell >> 8)) << 8 | (stored & 0xFF));
}

inline uint8_t CellAttribute(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell >> 8;
  return static_cast<uint8_t>((screenGrid.cells[row][column] ^ kBlankCell) >> 8);
}

// The cell at a position inside the grid (columns 0..80, rows 0..350), for
// the writer, which only ever reads those.
inline Cell GridCell(int column, int row) { return static_cast<Cell>(screenGrid.cells[row][column] ^ kBlankCell); }

inline uint8_t CellCharacter(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell & 0xFF;
  return static_cast<uint8_t>((screenGrid.cells[row][column] ^ kBlankCell) & 0xFF);
}

}  // namespace kromatix
