#include "screen/screen_grid.h"

#include <gtest/gtest.h>

#include <thread>

#include "screen/draw_state.h"
#include "screen/screen_grid_testing.h"

namespace kromatix {
namespace {

TEST(ScreenGrid, InitScreenBlanksEveryCellAndResetsTheState) {
  for (int rows : {kDialogueRows, 1, kMostRows, 24}) {
    SCOPED_TRACE(rows);
    InitScreen(kMostRows);
    SetCell(0, 0, 0x1E41);
    SetCell(80, 350, 0x1E41);
    SetCell(80, kMostRows, 0x1E41);
    FillRowsToEnd(9000, 0x4020);
    drawState.cursorRow = 99;
    drawState.bold = drawState.blink = drawState.reverse = true;
    drawState.cursorWrapped = drawState.nearestColours = true;
    drawState.lastShownRow = 5;
    drawState.savedColumn = drawState.savedRow = 9;
    InitScreen(rows);
    EXPECT_EQ(screenGrid.rows, rows);
    for (int row = 0; row <= rows; ++row) {
      for (int column = 0; column <= kGridColumns; ++column) {
        ASSERT_EQ(CellAttribute(column, row), 7) << column << "," << row;
        ASSERT_EQ(CellCharacter(column, row), ' ') << column << "," << row;
      }
    }
    EXPECT_EQ(drawState.cursorColumn, 1);
    EXPECT_EQ(drawState.cursorRow, 1);
    EXPECT_EQ(drawState.foreground, 7);
    EXPECT_EQ(drawState.background, 0);
    EXPECT_FALSE(drawState.bold);
    EXPECT_FALSE(drawState.blink);
    EXPECT_FALSE(drawState.reverse);
    EXPECT_EQ(drawState.currentAttribute, 7);
    EXPECT_EQ(drawState.highestRow, 0);
    EXPECT_FALSE(drawState.cursorWrapped);
    EXPECT_EQ(drawState.lastShownRow, 0);
    EXPECT_FALSE(drawState.nearestColours);
    EXPECT_EQ(drawState.savedColumn, 1);
    EXPECT_EQ(drawState.savedRow, 1);
  }
  const std::string digits(HexDigits, HexDigits + 16);
  EXPECT_EQ(digits, "0123456789ABCDEF");
}

TEST(ScreenGrid, SetCellAttributeKeepsTheCharacter) {
  InitScreen();
  // A blank cell is stored as 0, so this stores (0x1E ^ 0x07) << 8 = 0x1900, whose zero low byte
  // still reads as a space.
  SetCellAttribute(3, 4, 0x1E);
  EXPECT_EQ(CellAttribute(3, 4), 0x1E);
  EXPECT_EQ(CellCharacter(3, 4), ' ');

  SetCell(5, 6, 0x0741);
  SetCellAttribute(5, 6, 0x1E);
  EXPECT_EQ(CellAttribute(5, 6), 0x1E);
  EXPECT_EQ(CellCharacter(5, 6), 'A');
}

TEST(ScreenGrid, RowsAbove255HoldTheirOwnCells) {
  InitScreen(kMostRows);
  for (int row : {300, 9999}) {
    SetCell(10, row, 0x0C58);
    EXPECT_EQ(CellCharacter(10, row), 'X');
    EXPECT_EQ(CellCharacter(10, row - 256), ' ');
    EXPECT_EQ(CellAttribute(10, row - 256), 7);
  }
}

TEST(ScreenGrid, StoresOutsideTheGridTouchNothing) {
  for (int rows : {kDialogueRows, 25}) {
    InitScreen(rows);
    const auto before = GridSnapshot();
    const int outside[][2] = {{-1, 1}, {81, 1}, {1, -1}, {1, rows + 1}, {-32768, 32767}, {32767, -32768}};
    for (const auto& at : outside) {
      SetCell(at[0], at[1], 0x1E41);
      SetCellAttribute(at[0], at[1], 0x4F);
      EXPECT_EQ(CellAttribute(at[0], at[1]), 7);
      EXPECT_EQ(CellCharacter(at[0], at[1]), ' ');
    }
    EXPECT_EQ(GridSnapshot(), before);
    EXPECT_EQ(screenGrid.rowsUsed, 0);
  }
}

// An erase to the end of the screen costs the rows held, and the rows it
// painted read as painted until a later erase or store changes them.
TEST(ScreenGrid, FillsToTheEndReadAsFilledWithoutHoldingTheRows) {
  InitScreen(kMostRows);
  SetCell(5, 3, 0x0741);
  FillRowsToEnd(1, 0x1420);
  EXPECT_EQ(screenGrid.rowsUsed, 4);
  EXPECT_EQ(GridCell(5, 3), 0x1420);
  EXPECT_EQ(GridCell(80, kMostRows), 0x1420);
  EXPECT_EQ(GridCell(0, 500), kBlankCell);  // column 0 is never erased
  EXPECT_EQ(GridCell(40, 0), kBlankCell);   // nor is row 0

  // A store in a painted row keeps the rest of the row painted.
  SetCell(7, 6000, 0x0E42);
  EXPECT_EQ(GridCell(7, 6000), 0x0E42);
  EXPECT_EQ(GridCell(8, 6000), 0x1420);
  EXPECT_EQ(screenGrid.rowsUsed, 6001);

  // A fill lower down in another colour leaves the rows above it as they
  // were, held or not.
  FillRowsToEnd(5000, 0x4020);
  EXPECT_EQ(GridCell(1, 4999), 0x1420);
  EXPECT_EQ(GridCell(1, 5000), 0x4020);
  EXPECT_EQ(GridCell(7, 6000), 0x4020);
  EXPECT_EQ(GridCell(1, kMostRows), 0x4020);
  EXPECT_EQ(GridCell(5, 3), 0x1420);

  // The same colour further down changes nothing; a blank fill from the
  // top blanks all.
  FillRowsToEnd(8000, 0x4020);
  EXPECT_EQ(GridCell(1, 7000), 0x4020);
  FillRow(2, 1, 80, 0x4020);
  EXPECT_EQ(GridCell(1, 2), 0x4020);
  FillRowsToEnd(1, kBlankCell);
  EXPECT_EQ(GridCell(1, 2), kBlankCell);
  EXPECT_EQ(GridCell(1, 4999), kBlankCell);
  EXPECT_EQ(GridCell(1, kMostRows), kBlankCell);

  // The next screen is blank, however the last one was filled.
  FillRowsToEnd(10, 0x1420);
  InitScreen(kMostRows);
  EXPECT_EQ(GridSnapshot(), std::vector<Cell>(static_cast<size_t>(kMostRows + 1) * kRowCells, kBlankCell));
}

TEST(ScreenGrid, EachThreadDrawsOnItsOwnScreen) {
  InitScreen(24);
  SetCell(1, 1, 0x0741);
  std::thread other([] {
    InitScreen(kMostRows);
    SetCell(1, 1, 0x0742);
    FillRowsToEnd(2, 0x1420);
    EXPECT_EQ(GridCell(1, 1), 0x0742);
  });
  other.join();
  EXPECT_EQ(screenGrid.rows, 24);
  EXPECT_EQ(GridCell(1, 1), 0x0741);
  EXPECT_EQ(GridCell(1, 2), kBlankCell);
}

}  // namespace
}  // namespace kromatix
