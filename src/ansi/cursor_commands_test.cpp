/*
 * Checks the cursor and erase commands by the marks they leave on the shared draw state and screen
 * grid. Both are globals, so every test resets them with InitScreen before each case, then sets
 * the state it needs and runs the commands. The larger tests are tables whose sequences go through
 * DispatchSequence, which also tests the choice of command by final byte; other tests call the
 * commands directly. Many cases start or end outside the screen, where clamping, 16-bit wrap and
 * the cutting of erasures decide the result.
 */
#include "ansi/cursor_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ansi/line_scanner.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "screen/screen_grid_testing.h"

namespace kromatix {
namespace {

// One sequence and the cursor around it. The start is written straight into drawState, so it may
// be a place outside the grid, such as column 90 or -3.
struct MoveCase {
  uint8_t final;
  const char* parameters;
  int16_t column, row;        // before
  int16_t endColumn, endRow;  // after
};

// The wrapped results follow from storing 16 bits before the clamp. Forward 32767 from column 2
// gives 32769, stored as -32767, which is not above 80 and so stays. Up 65535 from row 350 is 350
// - (-1) = 351, and CursorUp only tests for rows below 1. A position of 99999 loses 65536 twice
// and is -31073.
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
      // One number is a row, at column 1; it is read as every number is.
      {'H', "5", 9, 9, 1, 5},
      {'f', "12", 9, 9, 1, 12},
      {'H', "0", 9, 9, 1, 1},  // 0 means 1, as on every terminal
      {'H', "?", 9, 9, 1, 1},
      {'H', "400", 9, 9, 1, 400},
      {'f', "", 9, 9, 1, 1},
      {'H', "10;20", 1, 1, 20, 10},
      {'f', "10;20", 1, 1, 20, 10},
      {'H', ";", 9, 9, 1, 1},
      {'H', "0;0", 9, 9, 1, 1},
      {'H', "0;5", 9, 9, 5, 1},
      {'f', ";5", 9, 9, 5, 1},
      {'H', "5;", 9, 9, 1, 5},
      {'H', "5;0", 9, 9, 1, 5},
      {'H', "10;20;5", 1, 1, 1, 10},  // the column text "20;5" reads as 0
      {'H', "400;1", 1, 1, 1, 400},
      {'H', "99999;99999", 1, 1, -31073, -31073},
      {'H', "?5;7", 1, 1, 7, 1},
      {'H', "65535;65535", 1, 1, -1, -1},  // beyond the screen: as it stands
      // Column n of the cursor's row, row n of its column, unclamped.
      {'G', "5", 9, 9, 5, 9},
      {'G', "", 9, 9, 1, 9},
      {'G', "0", 9, 9, 1, 9},
      {'G', "200", 9, 9, 200, 9},
      {'G', "2;3", 9, 9, 1, 9},  // the whole text is one number, as for A to D
      {'G', "65535", 9, 9, -1, 9},
      {'d', "5", 9, 9, 9, 5},
      {'d', "", 9, 9, 9, 1},
      {'d', "400", 9, 9, 9, 400},
  };
  for (const MoveCase& c : cases) {
    InitScreen();
    drawState.cursorColumn = c.column;
    drawState.cursorRow = c.row;
    // This enters below the scanner, which passes over any sequence holding a byte other than
    // digits and ";". Texts such as "?5" therefore reach a command here but not through ScanLine.
    DispatchSequence(c.final, c.parameters);
    EXPECT_EQ(drawState.cursorColumn, c.endColumn) << c.final << c.parameters << " from " << c.column << "," << c.row;
    EXPECT_EQ(drawState.cursorRow, c.endRow) << c.final << c.parameters << " from " << c.column << "," << c.row;
  }
}

// There is one saved place, not a stack: a second save replaces the first, and a restore leaves it
// in place for the next. The sequences give row;column but the expected end is column first, so
// "7;9" is expected as 9, 7. The first case also pins that InitScreen sets the saved place to
// column 1, row 1.
TEST(CursorCommands, SaveAndRestore) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, const char*>> sequences;
    int16_t endColumn, endRow;
  };
  const Case cases[] = {
      {"nothing saved: home", {{'H', "7;9"}, {'u', ""}}, 1, 1},
      {"saved then moved", {{'H', "7;9"}, {'s', ""}, {'H', "2;3"}, {'u', ""}}, 9, 7},
      {"the last save counts", {{'H', "7;9"}, {'s', ""}, {'H', "2;3"}, {'s', ""}, {'H', "5;5"}, {'u', ""}}, 3, 2},
      {"restored twice", {{'H', "7;9"}, {'s', ""}, {'B', ""}, {'u', ""}, {'C', ""}, {'u', ""}}, 9, 7},
      {"parameters change nothing", {{'H', "7;9"}, {'s', "2;5"}, {'H', ""}, {'u', "?1"}}, 9, 7},
      {"outside the grid too", {{'H', "400;-3"}, {'s', ""}, {'H', ""}, {'u', ""}}, -3, 400},
  };
  for (const Case& c : cases) {
    InitScreen();
    for (const auto& [final, parameters] : c.sequences) DispatchSequence(final, parameters);
    EXPECT_EQ(drawState.cursorColumn, c.endColumn) << c.name;
    EXPECT_EQ(drawState.cursorRow, c.endRow) << c.name;
  }
}

// Fills rows 1..4 and 349..350 with letters, puts the cursor at (column,
// row) in attribute 0x1E, runs the erasure, and shows rows 1..4 and
// 349..350 as text: "." for a letter still there, "e" for an erased cell
// (a space in 0x1E).
struct EraseCase {
  uint8_t final;
  const char* parameters;
  int16_t column, row;
  std::vector<std::string> rows;  // rows 1..4, then 349 and 350: columns 1..3, 78..80
};

// Samples three columns at each end of a row, so "..eeee" means erased from column 3 on. A "?"
// matches no expectation: it exposes a space in the wrong attribute, which would otherwise look
// erased.
std::string Shown(int row) {
  std::string shown;
  for (int column : {1, 2, 3, 78, 79, 80}) {
    const Cell cell = GridCell(column, row);
    shown += cell == 0x1E20 ? 'e' : cell == 0x0741 ? '.' : '?';
  }
  return shown;
}

// Positions outside the grid are cut to it, not refused outright. ESC[1K at column 200 erases
// 1..80, while ESC[K at column 81 has its first column past its last and erases nothing. ESC[J at
// row -9 skips the cursor's own row, then erases from row -8, raised to 1, so the whole screen
// goes.
TEST(EraseCommands, EveryFormAtTheRowsEndsAndOutsideTheGrid) {
  const std::string all = "eeeeee";
  const std::string none = "......";
  const EraseCase cases[] = {
      {'K', "", 3, 2, {none, "..eeee", none, none, none, none}},
      {'K', "0", 80, 2, {none, ".....e", none, none, none, none}},
      {'K', "1", 3, 2, {none, "eee...", none, none, none, none}},
      {'K', "1", 1, 2, {none, "e.....", none, none, none, none}},
      {'K', "2", 40, 2, {none, all, none, none, none, none}},
      {'K', "3", 40, 2, {none, none, none, none, none, none}},
      {'K', "2;2", 40, 2, {none, "...eee", none, none, none, none}},  // reads as 0: from column 40
      {'K', "", 0, 2, {none, all, none, none, none, none}},
      {'K', "", 81, 2, {none, none, none, none, none, none}},
      {'K', "1", 200, 2, {none, all, none, none, none, none}},
      {'K', "2", 1, 0, {none, none, none, none, none, none}},
      {'K', "2", 1, 351, {none, none, none, none, none, none}},
      {'K', "2", 1, 350, {none, none, none, none, none, all}},
      {'J', "", 3, 2, {none, "..eeee", all, all, all, all}},
      {'J', "0", 80, 350, {none, none, none, none, none, ".....e"}},
      {'J', "1", 3, 3, {all, all, "eee...", none, none, none}},
      {'J', "1", 80, 1, {all, none, none, none, none, none}},
      {'J', "2", 40, 3, {all, all, all, all, all, all}},
      {'J', "5", 40, 3, {none, none, none, none, none, none}},
      {'J', "", 1, 0, {all, all, all, all, all, all}},
      {'J', "", 1, -9, {all, all, all, all, all, all}},
      {'J', "", 1, 351, {none, none, none, none, none, none}},
      {'J', "1", 1, 351, {all, all, all, all, all, all}},
      {'J', "1", 1, 0, {none, none, none, none, none, none}},
      {'J', "0", -5, 349, {none, none, none, none, all, all}},
  };
  for (const EraseCase& c : cases) {
    InitScreen();
    for (int row : {1, 2, 3, 4, 349, 350}) {
      // Starts at column 0 so that an erasure reaching one cell too far left would show in the
      // check of that column below.
      for (int column = 0; column <= kGridColumns; ++column) SetCell(column, row, 0x0741);
    }
    SetCell(0, 0, 0x0741);
    // Neither this flag nor the row below has the value InitScreen gives it, so a command that
    // reset them would be noticed.
    drawState.cursorWrapped = true;
    drawState.highestRow = 5;
    drawState.currentAttribute = 0x1E;
    drawState.cursorColumn = c.column;
    drawState.cursorRow = c.row;
    DispatchSequence(c.final, c.parameters);
    // Starting from a std::string makes each + join text, and the cast is needed because
    // std::string has no + for an unsigned char.
    std::string trace = std::string("ESC[") + c.parameters + static_cast<char>(c.final) + " at " +
                        std::to_string(c.column) + "," + std::to_string(c.row);
    const int rows[] = {1, 2, 3, 4, 349, 350};
    // The index ties each expected string to its row number, and the vector is read without a
    // bounds check, so every case must list six strings.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Shown(rows[i]), c.rows[i]) << trace << " row " << rows[i];
    // Column 0, row 0 and rows between are never touched by the rows' own
    // test, the cursor and the line state stay.
    for (int row : {0, 1, 2, 3, 4, 349, 350}) EXPECT_EQ(GridCell(0, row), 0x0741) << trace;
    EXPECT_EQ(GridCell(40, 0), 0x0720) << trace;
    EXPECT_TRUE(drawState.cursorWrapped) << trace;
    EXPECT_EQ(drawState.highestRow, 5) << trace;
    // Only form 2 of ESC[J moves the cursor. The conversion to std::string compares the text; ==
    // on the bare pointers would compare addresses.
    const bool home = c.final == 'J' && std::string(c.parameters) == "2";
    EXPECT_EQ(drawState.cursorColumn, home ? 1 : c.column) << trace;
    EXPECT_EQ(drawState.cursorRow, home ? 1 : c.row) << trace;
  }
}

// Looks at rows the table above does not sample, and at row 99, just above the cursor, which must
// keep its blank.
TEST(EraseCommands, ErasedRowsInBetweenTakeTheAttribute) {
  InitScreen();
  drawState.currentAttribute = 0x40;
  drawState.cursorRow = 100;
  drawState.cursorColumn = 1;
  EraseInDisplay("");
  EXPECT_EQ(GridCell(1, 99), 0x0720);
  EXPECT_EQ(GridCell(1, 100), 0x4020);
  EXPECT_EQ(GridCell(80, 200), 0x4020);
  EXPECT_EQ(GridCell(80, 350), 0x4020);
}

// The limit is the height given to InitScreen, not a fixed 350. The second move reaches 1 + 20000
// = 20001, which does not wrap in 16 bits; the check holds only while kMostRows is no more than
// that.
TEST(CursorCommands, DownStopsAtTheLastRowOfTheScreenInForce) {
  for (int rows : {1, 24, kDialogueRows, kMostRows}) {
    InitScreen(rows);
    drawState.cursorRow = static_cast<int16_t>(rows);
    DispatchSequence('B', "");
    EXPECT_EQ(drawState.cursorRow, rows);
    drawState.cursorRow = 1;
    DispatchSequence('B', "20000");
    EXPECT_EQ(drawState.cursorRow, rows);
  }
}

TEST(EraseCommands, ATallScreenIsErasedToItsLastRow) {
  InitScreen(kMostRows);
  SetCell(1, 9500, 0x0741);
  drawState.currentAttribute = 0x1E;
  drawState.cursorRow = 9000;
  drawState.cursorColumn = 41;
  DispatchSequence('J', "0");
  EXPECT_EQ(GridCell(40, 9000), kBlankCell);
  EXPECT_EQ(GridCell(41, 9000), 0x1E20);
  EXPECT_EQ(GridCell(1, 9500), 0x1E20);
  EXPECT_EQ(GridCell(80, kMostRows), 0x1E20);
  EXPECT_EQ(GridCell(80, 8999), kBlankCell);
  // A second attribute tells this erasure from the last. Both forms include the cursor's cell, so
  // column 41 of row 9000 changes again to 0x4020 while column 42 keeps 0x1E20.
  drawState.currentAttribute = 0x40;
  DispatchSequence('J', "1");
  EXPECT_EQ(GridCell(1, 1), 0x4020);
  EXPECT_EQ(GridCell(80, 8999), 0x4020);
  EXPECT_EQ(GridCell(41, 9000), 0x4020);
  EXPECT_EQ(GridCell(42, 9000), 0x1E20);
  EXPECT_EQ(GridCell(1, 9001), 0x1E20);
  DispatchSequence('J', "2");
  EXPECT_EQ(GridCell(1, 1), 0x4020);
  EXPECT_EQ(GridCell(80, kMostRows), 0x4020);
  EXPECT_EQ(drawState.cursorRow, 1);
  // An erase of the whole screen holds no row.
  InitScreen(kMostRows);
  // The attribute is 7 again after the reset, so erased cells read as 0x0720, and the grid must
  // report them without counting a row as used.
  DispatchSequence('J', "2");
  EXPECT_EQ(screenGrid.rowsUsed, 0);
  EXPECT_EQ(GridCell(80, kMostRows), 0x0720);
}

// ScanLine notes the highest row and ends a pending wrap after an escape. The commands must leave
// both alone, so the row stays 7 even though the cursor goes to row 300.
TEST(CursorCommands, ChangeNeitherLineStateNorColoursNorCells) {
  InitScreen();
  drawState.cursorWrapped = true;
  drawState.highestRow = 7;
  const auto before = GridSnapshot();
  CursorPosition("300;50");
  CursorColumn("3");
  CursorRow("9");
  CursorDown("10");
  CursorUp("1");
  CursorForward("3");
  CursorBack("1");
  SaveCursor("");
  RestoreCursor("");
  EXPECT_TRUE(drawState.cursorWrapped);
  EXPECT_EQ(drawState.highestRow, 7);
  EXPECT_EQ(drawState.currentAttribute, 7);
  EXPECT_EQ(GridSnapshot(), before);
}

}  // namespace
}  // namespace kromatix
