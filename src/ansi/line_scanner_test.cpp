#include "ansi/line_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/system/input_buffer.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {
namespace {

// The console of the last scan, in memory: its dots.
TextConsole scanConsole;

// Scans `art` as a whole file, with the console in memory.
void Scan(const std::string& art) {
  InitScreen();
  static InputBuffer noAnswers;
  OpenInputMemory(noAnswers, "", "answers");
  OpenMemoryConsole(scanConsole, noAnswers);
  TextFile file;
  OpenMemoryForReading(file, art);
  ScanAnsiFile(file, scanConsole, true);
}

std::string RowText(int row, int columns = 10) {
  std::string text;
  for (int column = 1; column <= columns; ++column) text += static_cast<char>(CellCharacter(column, row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct LineCase {
  const char* name;
  std::string art;
  std::vector<std::string> rows;  // rows 1.. as drawn, trailing blanks cut
  int highestRow;
  int dots;
};

TEST(ScanAnsiFile, RowAdvanceRules) {
  const std::string eighty(80, 'e');
  const LineCase cases[] = {
      {"empty line between two", "AB\r\n\r\nC", {"AB", "", "C"}, 4, 3},
      // An empty line is a row wherever it stands.
      {"empty lines at the start", "\r\n\r\nX", {"", "", "X"}, 4, 3},
      {"full line then empty line", eighty + "\r\n\r\nY", {"eeeeeeeeee", "", "Y"}, 4, 3},
      {"full line then two empty lines", eighty + "\n\n\nY", {"eeeeeeeeee", "", "", "Y"}, 5, 4},
      {"wrapped line then empty line", std::string(90, 'w') + "\r\n\r\nY", {"wwwwwwwwww", "wwwwwwwwww", "", "Y"}, 5, 3},
      {"85 characters wrap", std::string(85, 'w') + "\r\nN", {"wwwwwwwwww", "wwwww", "N"}, 4, 2},
      {"full line then a sequence owes a row", eighty + "\x1b[0m\r\nZ", {"eeeeeeeeee", "", "Z"}, 4, 2},
      {"CR alone ends a line", "A\rB", {"A", "B"}, 3, 2},
      {"CR LF counts once", "A\r\nB\r\n", {"A", "B"}, 3, 2},
      {"CR CR LF is an empty line", "A\r\r\nB", {"A", "", "B"}, 4, 3},
      {"lone LF ends a line as CR LF does", "A\nB\r\nC\n\nD", {"A", "B", "C", "", "D"}, 6, 5},
      {"full line then a lone LF adds no row", eighty + "\nY", {"eeeeeeeeee", "Y"}, 3, 2},
      {"CR LF then a lone LF is an empty line", "A\r\n\nB", {"A", "", "B"}, 4, 3},
      {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}, 4, 3},
      {"Ctrl-Z ends the file", "A\r\nB\x1a\r\nC\r\nD", {"A", "B"}, 3, 2},
      {"Ctrl-Z at the start: nothing is read",
       "\x1a"
       "ABC",
       {},
       0,
       0},
      {"empty file", "", {}, 0, 0},
      {"no line end at the end", "A\r\nB", {"A", "B"}, 3, 2},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(c.art);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(RowText(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
    }
    EXPECT_EQ(RowText(static_cast<int>(c.rows.size()) + 1), "");
    EXPECT_EQ(drawState.highestRow, c.highestRow);
    EXPECT_EQ(scanConsole.output, std::string(static_cast<size_t>(c.dots), '.'));
  }
}

TEST(ScanAnsiFile, StopsAtTheFirstLineBoundaryPastRow350) {
  std::string art;
  for (int i = 0; i < 400; ++i) art += "x\r\n";
  Scan(art);
  EXPECT_EQ(drawState.cursorRow, 351);
  EXPECT_EQ(drawState.highestRow, 351);
  EXPECT_EQ(std::count(scanConsole.output.begin(), scanConsole.output.end(), '.'), 350);
}

TEST(ScanAnsiFile, LineStartingOnRow350IsReadInFull) {
  Scan("\x1b[350;1H" + std::string(170, 'q') + "\r\nnever");
  EXPECT_EQ(CellCharacter(80, 350), 'q');
  EXPECT_EQ(drawState.highestRow, 353);
  EXPECT_EQ(scanConsole.output, ".");
}

TEST(ScanAnsiFile, LinesLongerThan255BytesAreDrawnWhole) {
  // Colour codes before every character make a 80-cell row ~10 times longer.
  std::string art;
  for (int i = 0; i < 80; ++i)
    art += std::string("\x1b[0;3") + static_cast<char>('0' + i % 8) + "m" + static_cast<char>('A' + i % 26);
  ASSERT_GT(art.size(), 255u);
  Scan(art);
  EXPECT_EQ(CellCharacter(80, 1), 'A' + 79 % 26);
  EXPECT_EQ(CellAttribute(80, 1), 0x07);
  EXPECT_EQ(CellAttribute(79, 1), 0x03);  // index 6 is cyan
}

TEST(ScanLine, CutsOutSequences) {
  Scan("\x1b[1;31mHi");
  EXPECT_EQ(CellCharacter(1, 1), 'H');
  EXPECT_EQ(CellAttribute(1, 1), 0x0C);
  EXPECT_EQ(CellAttribute(2, 1), 0x0C);

  // The byte after ESC is skipped unseen: "7" goes, "H" is the final byte.
  Scan(
      "abc\x1b"
      "7Hello");
  EXPECT_EQ(RowText(1), "ello");

  Scan("A\x1b[?7hB");
  EXPECT_EQ(RowText(1), "AB");

  // Final bytes are compared exactly.
  Scan("A\x1b[5aB\x1b[2MC\x1b[3hD");
  EXPECT_EQ(RowText(1), "ABCD");
}

TEST(ScanLine, SequenceCutShortByTheLineEndIsDropped) {
  const char* tails[] = {"\x1b", "\x1b[", "\x1b[1;3", "\x1b[?"};
  for (const char* tail : tails) {
    Scan(std::string("AB") + tail + "\r\nC");
    EXPECT_EQ(RowText(1), "AB") << tail;
    EXPECT_EQ(CellAttribute(3, 1), 7) << tail;
    EXPECT_EQ(RowText(2), "C") << tail;
    EXPECT_EQ(drawState.highestRow, 3) << tail;
  }
}

TEST(ScanLine, TextOutsideTheGridIsDroppedButMovesTheCursor) {
  Scan("\x1b[1;32767Hab");
  EXPECT_EQ(drawState.cursorColumn, 1);  // reset at the line end
  // 32767 + 1 wraps to -32768, which is not past column 80: no row change.
  EXPECT_EQ(drawState.highestRow, 2);
  EXPECT_EQ(RowText(1), "");

  Scan("\x1b[;HZ");  // row 0, column 0: stored, never converted
  EXPECT_EQ(CellCharacter(0, 0), 'Z');
}

TEST(DispatchSequence, TenFinalBytesAndNothingElse) {
  InitScreen();
  drawState.cursorRow = 5;
  drawState.cursorColumn = 5;
  DispatchSequence('A', "2");
  EXPECT_EQ(drawState.cursorRow, 3);
  DispatchSequence('B', "4");
  EXPECT_EQ(drawState.cursorRow, 7);
  DispatchSequence('C', "3");
  EXPECT_EQ(drawState.cursorColumn, 8);
  DispatchSequence('D', "6");
  EXPECT_EQ(drawState.cursorColumn, 2);
  DispatchSequence('s', "");
  DispatchSequence('H', "9;9");
  EXPECT_EQ(drawState.cursorRow, 9);
  DispatchSequence('f', "4;6");
  EXPECT_EQ(drawState.cursorColumn, 6);
  DispatchSequence('u', "");
  EXPECT_EQ(drawState.cursorRow, 7);
  EXPECT_EQ(drawState.cursorColumn, 2);
  SetCell(2, 7, 0x0741);
  SetCell(2, 8, 0x0742);
  DispatchSequence('m', "1;34");
  EXPECT_EQ(drawState.currentAttribute, 0x09);
  DispatchSequence('K', "");
  EXPECT_EQ(GridCell(2, 7), 0x0920);
  EXPECT_EQ(GridCell(2, 8), 0x0742);
  DispatchSequence('J', "");
  EXPECT_EQ(GridCell(2, 8), 0x0920);
  SetCell(2, 8, 0x0742);
  const DrawState before = drawState;
  const ScreenGrid grid = screenGrid;
  for (const uint8_t final : std::vector<uint8_t>{'a', 'b', 'h', 'F', 'M', 'j', 'k', 'S', 'U', 't', '[', 0x1B}) {
    DispatchSequence(final, "2;2");
  }
  EXPECT_EQ(drawState.cursorRow, before.cursorRow);
  EXPECT_EQ(drawState.cursorColumn, before.cursorColumn);
  EXPECT_EQ(drawState.currentAttribute, before.currentAttribute);
  EXPECT_EQ(0, memcmp(&grid, &screenGrid, sizeof grid));
}

}  // namespace
}  // namespace kromatix
