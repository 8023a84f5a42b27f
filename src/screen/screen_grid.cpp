#include "screen/screen_grid.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "screen/draw_state.h"

namespace kromatix {

thread_local constinit ScreenGrid screenGrid{};
thread_local constinit DrawState drawState{};
thread_local constinit char HexDigits[16]{};

namespace {

// Gives the thread's storage back when the thread ends. Only InitScreen
// touches it, so the cell operations never pay for its destructor.
struct GridStorage {
  bool reserved = false;
  GridStorage() = default;
  GridStorage(const GridStorage&) = delete;
  GridStorage& operator=(const GridStorage&) = delete;
  ~GridStorage() {
    std::free(screenGrid.cells);
    screenGrid = ScreenGrid{};
  }
};

thread_local GridStorage gridStorage;

// Room for rows 0..kMostRows, all of it zero (blank) and held by nobody,
// in one block.
void Reserve() {
  gridStorage.reserved = true;  // its destructor is to run at the thread's end
  constexpr auto kRows = static_cast<size_t>(kMostRows) + 1;
  void* block = std::calloc(1, kRows * kRowCells * sizeof(Cell) + kRows);
  if (block == nullptr) throw std::bad_alloc();
  screenGrid.cells = static_cast<Cell*>(block);
  screenGrid.rowHeld = reinterpret_cast<uint8_t*>(screenGrid.cells + kRows * kRowCells);
}

void FillCells(Cell* cells, int first, int last, Cell stored) {
  for (int column = first; column <= last; ++column) cells[column] = stored;
}

}  // namespace

void HoldRow(int row) {
  Cell* cells = screenGrid.cells + row * kRowCells;
  // Its bytes are all zero, which is blank.
  if (row >= screenGrid.fillFrom && screenGrid.fillRow[1] != 0)
    FillCells(cells, 1, kGridColumns, screenGrid.fillRow[1]);
  screenGrid.rowHeld[row] = 1;
  if (row >= screenGrid.rowsUsed) screenGrid.rowsUsed = row + 1;
}

void FillRow(int row, int first, int last, Cell cell) {
  const auto stored = static_cast<Cell>(cell ^ kBlankCell);
  if (screenGrid.rowHeld[row] == 0 && StoredRow(row)[1] == stored) return;
  FillCells(RowForStore(row), first, last, stored);
}

void FillRowsToEnd(int first, Cell cell) {
  if (first > screenGrid.rows) return;
  const auto stored = static_cast<Cell>(cell ^ kBlankCell);
  for (int row = first; row < screenGrid.rowsUsed; ++row) {
    if (screenGrid.rowHeld[row] != 0) FillCells(screenGrid.cells + row * kRowCells, 1, kGridColumns, stored);
  }
  const bool filled = screenGrid.fillFrom <= screenGrid.rows;
  if (filled && first > screenGrid.fillFrom && screenGrid.fillRow[1] == stored) return;
  // The rows above `first` that read as the old fill keep it.
  for (int row = screenGrid.fillFrom; row < first; ++row) {
    if (screenGrid.rowHeld[row] == 0) HoldRow(row);
  }
  // A blank fill from at most the old fill's first row is no fill at all.
  screenGrid.fillFrom = stored == 0 && first <= screenGrid.fillFrom ? screenGrid.rows + 1 : first;
  FillCells(screenGrid.fillRow, 1, kGridColumns, stored);
}

void InitScreen(int rows) {
  // Only the rows held since the last time need clearing: the others are
  // zero bytes, blank as they are.
  for (int row = 0; row < screenGrid.rowsUsed; ++row) {
    if (screenGrid.rowHeld[row] == 0) continue;
    memset(screenGrid.cells + row * kRowCells, 0, sizeof(Cell) * kRowCells);
    screenGrid.rowHeld[row] = 0;
  }
  screenGrid.rowsUsed = 0;
  if (rows < 1) rows = 1;
  if (rows > kMostRows) rows = kMostRows;
  // Room for the tallest screen, once per thread: a block that large is
  // given as pages the system zeroes only when they are first drawn on,
  // where a smaller one could be cleared whole by the allocator.
  if (screenGrid.cells == nullptr) Reserve();
  screenGrid.rows = rows;
  screenGrid.fillFrom = rows + 1;
  memset(screenGrid.fillRow, 0, sizeof screenGrid.fillRow);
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
  drawState.cursorWrapped = false;
  drawState.lastShownRow = 0;
  drawState.nearestColours = false;
  drawState.savedColumn = 1;
  drawState.savedRow = 1;
  for (int k = 0; k < 16; ++k) {
    HexDigits[k] = static_cast<char>(k < 10 ? '0' + k : 'A' + (k - 10));
  }
}

}  // namespace kromatix
