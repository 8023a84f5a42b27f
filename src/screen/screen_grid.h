#pragma once

#include <cstdint>

namespace kromatix {

// The virtual text screen the art is drawn into: columns 0..80 and rows
// 0..rows, where rows is the screen's height in force: 350 in the dialogue,
// up to 10,000 on the command line. Text lands in columns 1..80 and rows
// 1..rows; column 0 and row 0 are only reached through cursor moves that
// wrap around 16 bits, and are never converted.
inline constexpr int kGridColumns = 80;
inline constexpr int kDialogueRows = 350;
inline constexpr int kMostRows = 10000;
inline constexpr int kRowCells = kGridColumns + 1;

// A cell is attribute * 256 + character. The attribute is a PC text-mode
// byte, background * 16 + foreground; the character is the input byte.
using Cell = uint16_t;
inline constexpr Cell kBlankCell = 0x0720;  // a space, light grey on black

// Cells are stored as their difference from the blank cell (cell XOR
// kBlankCell), so that storage of zero bytes is blank: the grid is made
// once per thread, zeroed by the system, and its pages are touched only
// where art is drawn.
//
// A row is held when its cells are stored; a row that is not held has all
// its stored bytes zero and reads as its fill. Rows from `fillFrom` on
// that are not held read as `fillRow` (an erase to the end of the screen
// in a colour); the others read as blank. So an erase of the whole screen
// costs the rows drawn on, not the rows of the screen, and the next
// conversion clears only the rows held.
struct ScreenGrid {
  Cell* cells;       // rows 0..kMostRows, kRowCells cells each
  uint8_t* rowHeld;  // per row: 1 when its cells are stored in `cells`; in the same block
  int rows;          // the last row of the screen in force
  int rowsUsed;      // rows 0..rowsUsed-1 may be held
  int fillFrom;      // rows from here on that are not held read as fillRow
  Cell fillRow[kRowCells];
};

// One per thread: files converted at the same time each draw on their own.
extern thread_local constinit ScreenGrid screenGrid;

// Upper-case hexadecimal digits, entry k for the value k.
extern thread_local constinit char HexDigits[16];

// Blanks every cell, makes the screen `rows` rows tall (1 to kMostRows),
// puts the drawing state in its starting values and fills the digit
// table. Called before every conversion, and before any cell operation.
// Storage the screen cannot have is a std::bad_alloc.
void InitScreen(int rows = kDialogueRows);

// The cell operations run once or more for every byte of art, so they are
// defined here, where every caller can inline them.

inline bool IsInGrid(int column, int row) {
  // One unsigned comparison each: a negative position wraps to a huge one.
  return static_cast<unsigned>(column) <= kGridColumns && static_cast<unsigned>(row) <= unsigned(screenGrid.rows);
}

// Stores its fill into a row that is not held and holds it.
void HoldRow(int row);

// The stored cells of a row inside the grid, held from now on: what a
// store writes into. A row above the fill holds zero bytes until it is
// held, which is what it reads as, so it is only marked.
inline Cell* RowForStore(int row) {
  if (row >= screenGrid.fillFrom) {
    if (screenGrid.rowHeld[row] == 0) HoldRow(row);
  } else {
    screenGrid.rowHeld[row] = 1;
    if (row >= screenGrid.rowsUsed) screenGrid.rowsUsed = row + 1;
  }
  return screenGrid.cells + row * kRowCells;
}

// The stored cells of a row inside the grid, as it reads.
inline const Cell* StoredRow(int row) {
  if (row >= screenGrid.fillFrom && screenGrid.rowHeld[row] == 0) return screenGrid.fillRow;
  return screenGrid.cells + row * kRowCells;
}

// Stores outside the grid are dropped; reads outside it give a blank cell.
inline void SetCell(int column, int row, Cell cell) {
  if (!IsInGrid(column, row)) return;
  RowForStore(row)[column] = static_cast<Cell>(cell ^ kBlankCell);
}

inline void SetCellAttribute(int column, int row, uint8_t attribute) {
  if (!IsInGrid(column, row)) return;
  Cell& stored = RowForStore(row)[column];
  stored = static_cast<Cell>((attribute ^ (kBlankCell >> 8)) << 8 | (stored & 0xFF));
}

// Cells first..last (inside 1..80) of a row inside 1..rows become the same
// cell. A fill with what the row already reads is left undone.
void FillRow(int row, int first, int last, Cell cell);
// Columns 1..80 of every row from `first` (1 or more) to the last become
// the same cell, whatever their number, at the cost of the rows held.
void FillRowsToEnd(int first, Cell cell);

inline uint8_t CellAttribute(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell >> 8;
  return static_cast<uint8_t>((StoredRow(row)[column] ^ kBlankCell) >> 8);
}

// The cell at a position inside the grid, for the writer, which only ever
// reads those.
inline Cell GridCell(int column, int row) { return static_cast<Cell>(StoredRow(row)[column] ^ kBlankCell); }

// One row inside the grid, read cell by cell, with its place looked up once.
struct GridRow {
  const Cell* stored;
  Cell operator[](int column) const { return static_cast<Cell>(stored[column] ^ kBlankCell); }
};

inline GridRow RowCells(int row) { return GridRow{StoredRow(row)}; }

inline uint8_t CellCharacter(int column, int row) {
  if (!IsInGrid(column, row)) return kBlankCell & 0xFF;
  return static_cast<uint8_t>((StoredRow(row)[column] ^ kBlankCell) & 0xFF);
}

}  // namespace kromatix
