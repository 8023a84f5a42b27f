/*
 * Checks the cell operations through their readers, so the XOR storage shows only where whole
 * grids are compared byte for byte. The grid and drawing state outlive a test, so each test begins
 * with InitScreen to drop what an earlier one drew.
 */
#include "screen/screen_grid.h"

#include <gtest/gtest.h>

#include <cstring>

#include "screen/draw_state.h"

namespace kromatix {
namespace {

TEST(ScreenGrid, InitScreenBlanksEveryCellAndResetsTheState) {
  InitScreen();
  SetCell(0, 0, 0x1E41);
  // The store in row 350 raises rowsUsed to 351, so the second InitScreen has to clear every row.
  SetCell(80, 350, 0x1E41);
  drawState.cursorRow = 99;
  drawState.bold = drawState.blink = drawState.reverse = true;
  drawState.savedColumn = drawState.savedRow = 9;
  InitScreen();
  for (int row = 0; row <= kGridRows; ++row) {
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
  EXPECT_FALSE(drawState.lineOpen);
  EXPECT_EQ(drawState.savedColumn, 1);
  EXPECT_EQ(drawState.savedRow, 1);
  EXPECT_EQ(std::string(HexDigits, 16), "0123456789ABCDEF");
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
  InitScreen();
  SetCell(10, 300, 0x0C58);
  EXPECT_EQ(CellCharacter(10, 300), 'X');
  // Row 300 cut to 8 bits would be row 44, which must stay blank.
  EXPECT_EQ(CellCharacter(10, 300 - 256), ' ');
  EXPECT_EQ(CellAttribute(10, 300 - 256), 7);
}

TEST(ScreenGrid, StoresOutsideTheGridTouchNothing) {
  InitScreen();
  const ScreenGrid before = screenGrid;
  const int outside[][2] = {{-1, 1}, {81, 1}, {1, -1}, {1, 351}, {-32768, 32767}, {32767, -32768}};
  for (const auto& at : outside) {
    SetCell(at[0], at[1], 0x1E41);
    SetCellAttribute(at[0], at[1], 0x4F);
    EXPECT_EQ(CellAttribute(at[0], at[1]), 7);
    EXPECT_EQ(CellCharacter(at[0], at[1]), ' ');
  }
  // The comparison takes in rowsUsed too, so a dropped store must not raise it.
  EXPECT_EQ(0, memcmp(&before, &screenGrid, sizeof before));
}

}  // namespace
}  // namespace kromatix
