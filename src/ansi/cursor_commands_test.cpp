#include "ansi/cursor_commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ansi/line_scanner.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {
namespace {

struct MoveCase {
  uint8_t final;
  const char* parameters;
  int16_t column, row;        // before
  int16_t endColumn, endRow;  // after
};

TEST(CursorCommands, MoveAndClamp) {
  const MoveCase cases[] = {
      {'A', "", 5, 5, 5, 4},
      {'A', "0", 5, 5, 5, 4},
      {'A', "", 5, 1, 5, 1},
      {'A', "9", 5, 3, 5, 1},
      {'A', "2;3", 5, 5, 5, 4},  // unreadable count means 1
      {'B', "3", 5, 349, 5, 350},
      {'B', "", 5, 350, 5, 350},
      {'B', "?5", 5, 10, 5, 11},
      {'C', "", 10, 5, 11, 5},  // an empty or zero count means one
      {'C', "0", 10, 5, 11, 5},
      {'C', "?", 10, 5, 11, 5},
      {'C', "", 80, 5, 80, 5},
      {'C', "200", 10, 5, 80, 5},
      {'C', "5", 10, 5, 15, 5},
      {'D', "5", 3, 5, 1, 5},
      {'D', "", 3, 5, 2, 5},
      {'D', "0", 3, 5, 2, 5},
      {'D', "", 1, 5, 1, 5},
      {'D', "2", 9, 5, 7, 5},
      // 65535 reads as -1: each command moves the other way with no clamp
      {'A', "65535", 5, 350, 5, 351},
      {'B', "65535", 5, 1, 5, 0},
      {'C', "65535", 40, 5, 40, 5},  // except forward and back: no move
      {'D', "65535", 40, 5, 40, 5},
      {'C', "65535", 90, 5, 90, 5},  // not even a clamp
      {'D', "65535", -3, 5, -3, 5},
      {'A', "32768", 5, 5, 5, 1},  // 5 + 32768 wraps below 1
      // results wrap as 16 bits before they are compared
      {'B', "32767", 5, 2, 5, -32767},
      {'B', "32767", 5, 32767, 5, -2},
      {'C', "32767", 2, 5, -32767, 5},
      {'D', "32767", -2, 5, 32767, 5},
      {'H', "", 9, 9, 1, 1},
      {'H', "5", 9, 9, 1, 1},
      {'f', "", 9, 9, 1, 1},
      {'H', "10;20", 1, 1, 20, 10},
      {'f', "10;20", 1, 1, 20, 10},
      {'H', ";", 9, 9, 0, 0},
      {'H', "10;20;5", 1, 1, 0, 10},
      {'H', "400;1", 1, 1, 1, 400},
      {'H', "99999;99999", 1, 1, -31073, -31073},
      {'H', "?5;7", 1, 1, 7, 0},
  };
  for (const MoveCase& c : cases) {
    InitScreen();
    drawState.cursorColumn = c.column;
    drawState.cursorRow = c.row;
    DispatchSequence(c.final, c.parameters);
    EXPECT_EQ(drawState.cursorColumn, c.endColumn) << c.final << c.parameters << " from " << c.column << "," << c.row;
    EXPECT_EQ(drawState.cursorRow, c.endRow) << c.final << c.parameters << " from " << c.column << "," << c.row;
  }
}

TEST(CursorCommands, ChangeNeitherLineStateNorColoursNorCells) {
  InitScreen();
  drawState.lineOpen = true;
  drawState.highestRow = 7;
  const ScreenGrid before = screenGrid;
  CursorPosition("300;50");
  CursorDown("10");
  CursorUp("1");
  CursorForward("3");
  CursorBack("1");
  EXPECT_TRUE(drawState.lineOpen);
  EXPECT_EQ(drawState.highestRow, 7);
  EXPECT_EQ(drawState.currentAttribute, 7);
  EXPECT_EQ(0, memcmp(&before, &screenGrid, sizeof before));
}

}  // namespace
}  // namespace kromatix
