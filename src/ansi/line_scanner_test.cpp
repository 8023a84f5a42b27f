#include "ansi/line_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "screen/screen_grid_testing.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"
#include "textio/system/input_buffer.h"

namespace kromatix {
namespace {

using namespace std::string_literals;

// The console of the last scan, in memory: its dots.
TextConsole scanConsole;

// Scans `art` as a whole file, with the console in memory.
void Scan(const std::string& art, int rows = kDialogueRows) {
  InitScreen(rows);
  static InputBuffer noAnswers;
  OpenInputMemory(noAnswers, "", "answers");
  OpenMemoryConsole(scanConsole, noAnswers);
  TextFile file;
  OpenMemoryForReading(file, art);
  ScanAnsiFile(file, scanConsole, true);
}

// Reads 10 columns by default, so a row of 80 "e" compares as ten of them. Trailing spaces are
// cut, so a blank row reads as "".
std::string RowText(int row, int columns = 10) {
  std::string text;
  for (int column = 1; column <= columns; ++column) text += static_cast<char>(CellCharacter(column, row));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// highestRow counts the row advance after the last line too: "A", CR LF, "B" fills rows 1 and 2
// and gives 3. dots is the number of lines read.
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

// A line end adds a row unless the last character drawn wrapped and
// nothing since moved the cursor to another cell. Readers that wrap at
// once and readers that wait for the next character show both rows of a
// full row followed by a colour code on rows 1 and 2, as here; the old
// rule gave rows 1 and 3.
TEST(ScanAnsiFile, OneRuleForFullRows) {
  const std::string eighty(80, 'e');
  const struct {
    const char* name;
    std::string afterTheFullRow;  // then CR LF and Z
    int zRow;
  } cases[] = {
      {"nothing", "", 2},
      {"a colour code", "\x1b[0;31m", 2},
      {"an erase", "\x1b[K\x1b[1K\x1b[2K\x1b[J", 2},
      {"a string", "\x1b]8;;http://x/\x1b\\", 2},
      {"a sequence passed over", "\x1b[?7h\x1b[0;40 D", 2},
      {"an ESC dropped", "\x1b", 2},
      {"an ESC and one more byte",
       "\x1b(B\x1b"
       "c",
       2},
      {"a move back in column 1", "\x1b[D", 2},
      {"a move onto the same cell",
       "\x1b[s\x1b[u\x1b"
       "7\x1b"
       "8\x1b[2;1H\x1b[1G",
       2},
      {"an abandoned sequence", "\x1b[5\x1b[0m", 2},
      {"a move to the next cell", "\x1b[C", 3},
      {"a move away and back", "\x1b[A\x1b[B", 3},
      {"a row up", "\x1b[A", 2},  // the line end then adds its row from row 1
      {"home by ESC[2J", "\x1b[2J", 2},
      {"a character", "x", 3},
      {"a character that fills the next row too", std::string(80, 'f'), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(eighty + c.afterTheFullRow + "\r\nZ");
    EXPECT_EQ(CellCharacter(1, c.zRow), 'Z');
    EXPECT_EQ(drawState.highestRow, c.zRow + 1);
  }
  // Drawn beyond column 80, a character wraps as one in column 80 does.
  Scan("\x1b[1;75Habcdef\r\nZ\r\n\x1b[3;200Hx\r\nY");
  EXPECT_EQ(RowText(2), "Z");
  EXPECT_EQ(RowText(4), "Y");
  // Two full rows, the second followed by a colour code: rows 1, 2 and 3.
  Scan(eighty + "\r\n" + std::string(80, 'f') + "\x1b[31m\r\nX");
  EXPECT_EQ(CellCharacter(80, 2), 'f');
  EXPECT_EQ(RowText(3), "X");
}

// Each escape as a terminal frames it (ECMA-48), with what every reader
// shows for it. The old reading passed over one byte after ESC, whatever
// it was.
TEST(ScanLine, EscapesAreFramedAsTerminalsFrameThem) {
  const struct {
    const char* name;
    std::string art;
    std::string row1;
    std::string row2;
  } cases[] = {
      {"OSC 8 hyperlink", "A\x1b]8;;http://x/\x1b\\B\x1b]8;;\x1b\\C", "ABC", ""},
      {"a string ended by BEL",
       "A\x1b]0;title\x07"
       "B",
       "AB", ""},
      {"a string the line end cuts", "A\x1b_no end\r\nB", "A", "B"},
      {"DCS, SOS and PM strings",
       "A\x1bPq#0\x1b\\B\x1bXs\x07"
       "C\x1b^p\x07"
       "D",
       "ABCD", ""},
      {"DEC save and restore",
       "AB\x1b"
       "7\x1b[5CX\x1b"
       "8Y",
       "ABY    X", ""},
      {"ESC 7 shares the saved place with ESC[s",
       "AB\x1b"
       "7\x1b[10CX\x1b[u"
       "Y",
       "ABY" + std::string(9, ' ') + "X", ""},
      {"ESC S draws nothing", "A\x1bSBCD", "ABCD", ""},
      {"ESC and one more byte",
       "A\x1b"
       "cB\x1bMC\x1b=D\x1b~E",
       "ABCDE", ""},
      {"intermediate bytes and one more byte", "A\x1b(BB\x1b#8C\x1b )!0D", "ABCD", ""},
      {"ESC before ESC", "A\x1b\x1b[5CB", "A     B", ""},
      {"ESC before a block",
       "A\x1b\xdb"
       "B",
       "A\xdb"
       "B",
       ""},
      {"ESC before a TAB", "A\x1b\tB", "A\tB", ""},
      {"an intermediate byte in a sequence",
       "AB\x1b[0;40 D"
       "C",
       "ABC", ""},
      {"a blank among numbers", "A\x1b[1 2CB", "AB", ""},
      {"private parameters",
       "A\x1b[?7hB\x1b[=1hC\x1b[>0cD\x1b[<5C"
       "E",
       "ABCDE", ""},
      {"colons",
       "A\x1b[38:5:1mB\x1b[2:3C"
       "C",
       "ABC", ""},
      {"a final byte above 0x7E",
       "A\x1b[5\xdb"
       "B",
       "AB", ""},
      {"DEL as the final byte",
       "A\x1b[5\x7f"
       "B",
       "AB", ""},
      {"a sequence abandoned by ESC", "A\x1b[10\x1b[2CB", "A  B", ""},
      {"a sequence abandoned by a TAB", "A\x1b[10\tB", "A\tB", ""},
      {"final bytes compared exactly", "A\x1b[5aB\x1b[2MC\x1b[3hD\x1b[1;1RE", "ABCDE", ""},
      {"cut short by the line end", "AB\x1b[1;3\r\nC\x1b", "AB", "C"},
      {"ESC ( cut short", "A\x1b(\r\nB\x1b(", "A", "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(c.art);
    EXPECT_EQ(RowText(1, 20), c.row1);
    EXPECT_EQ(RowText(2, 20), c.row2);
    for (int column = 1; column <= 20; ++column) EXPECT_EQ(CellAttribute(column, 1), 7) << column;
  }
  // An ESC ends the sequence before it, and begins its own.
  Scan("\x1b[1;31\x1b[32mA\x1b\x1b[31mB\x1b]x\x1b[34mC");
  EXPECT_EQ(CellAttribute(1, 1), 0x02);
  EXPECT_EQ(CellAttribute(2, 1), 0x04);
  EXPECT_EQ(CellAttribute(3, 1), 0x01);
}

// Positions as terminals read them: 0 and an empty number are 1.
TEST(ScanLine, PositionsAsTerminalsReadThem) {
  const struct {
    std::string art;
    int column, row;  // of the B
  } cases[] = {
      {"A\x1b[;5HB", 5, 1},       {"A\x1b[0;5HB", 5, 1}, {"A\x1b[;HB", 1, 1},   {"A\x1b[0;0fB", 1, 1},
      {"A\x1b[5;HB", 1, 5},       {"A\x1b[5HB", 1, 5},   {"A\x1b[3;7fB", 7, 3}, {"A\x1b[5GB", 5, 1},
      {"A\x1b[GB", 1, 1},         {"A\x1b[0GB", 1, 1},   {"A\x1b[4dB", 2, 4},   {"A\x1b[dB", 2, 1},
      {"AB\x1b[3d\x1b[GB", 1, 3},
  };
  for (const auto& c : cases) {
    Scan(c.art);
    EXPECT_EQ(CellCharacter(c.column, c.row), 'B') << c.art.substr(1);
    EXPECT_EQ(CellCharacter(1, 1), c.column == 1 && c.row == 1 ? 'B' : 'A') << c.art.substr(1);
  }
}

// A colour code changes what is drawn after it; no reader repaints the
// cell under the cursor, as the old rule did.
TEST(ScanLine, AColourCodeRepaintsNothing) {
  Scan(
      "AB\x1b[2D\x1b[31m\x1b[2C"
      "C\r\n");
  EXPECT_EQ(CellAttribute(1, 1), 7);
  EXPECT_EQ(CellAttribute(2, 1), 7);
  EXPECT_EQ(CellAttribute(3, 1), 4);
  Scan("AB\x1b[44m\r\nCD");
  EXPECT_EQ(GridCell(3, 1), kBlankCell);
  EXPECT_EQ(GridCell(1, 2), 0x1743);
}

// The row count's part: the last row where a character that shows was
// drawn, in columns 1..80 of the screen.
TEST(ScanAnsiFile, NotesTheLastRowWhereACharacterShows) {
  const struct {
    const char* name;
    std::string art;
    int lastShown;
  } cases[] = {
      {"an erase in green on black", "\x1b[0;40;32m\x1b[2J\x1b[HHello\r\nWorld\r\n", 2},
      {"an erase in blue", "\x1b[44m\x1b[2J\x1b[HHello\r\nWorld\r\n", 2},
      {"blanks on black", "\x1b[5;1H \x1b[32m \x00\xff\x1b[8;1H "s, 0},
      {"a blank on blue", "\x1b[5;1H\x1b[44m ", 5},
      {"a blank on dark grey (the blink bit)", "\x1b[6;1H\x1b[100m\x00"s, 6},
      {"a letter later overwritten", "\x1b[7;1Hx\x1b[7;1H ", 7},
      {"a letter then a line far below it", "\x1b[9;80Hx\x1b[20;1H   ", 9},
      {"below the screen", "\x1b[400;1Hx", 0},
      {"row 0", "\x1b[65535Bx", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(c.art);
    EXPECT_EQ(drawState.lastShownRow, c.lastShown);
  }
}

TEST(ScanAnsiFile, ReadsEveryLinePastTheLastRow) {
  std::string art;
  for (int i = 0; i < 400; ++i) art += "x\r\n";
  Scan(art);
  EXPECT_EQ(drawState.cursorRow, 401);
  EXPECT_EQ(drawState.highestRow, 401);
  EXPECT_EQ(std::count(scanConsole.output.begin(), scanConsole.output.end(), '.'), 400);
  EXPECT_EQ(drawState.lastShownRow, 350);

  // A cursor move brings the cursor back into the screen: what it draws
  // there is kept.
  art.clear();
  for (int i = 1; i <= 351; ++i) art += "line " + std::to_string(i) + "\r\n";
  Scan(art + "\x1b[3A\x1b[10CX\r\n");
  EXPECT_EQ(RowText(349, 20), "line 349  X");
  EXPECT_EQ(drawState.highestRow, 352);

  // So is a line that starts on the last row and wraps below it.
  Scan("\x1b[350;1H" + std::string(170, 'q') + "\r\nnever\x1b[5Aback");
  EXPECT_EQ(CellCharacter(80, 350), 'q');
  EXPECT_EQ(RowText(348, 10), "     back");
  EXPECT_EQ(drawState.highestRow, 353);
  EXPECT_EQ(scanConsole.output, "..");

  // A screen of another height clamps and cuts at its own last row.
  Scan("\x1b[20Bdown\r\n\r\n\r\nlast", 3);
  EXPECT_EQ(RowText(3), "down");
  EXPECT_EQ(drawState.highestRow, 7);
}

TEST(ScanAnsiFile, ARowFarBelowTheScreenNeverWrapsBackIntoIt) {
  // Line ends past row 32767 leave the cursor there; before, the next one
  // wrapped it to row -32768 and, 32768 lines on, back into the screen.
  std::string art = "\x1b[32767;1H";
  for (int i = 0; i < 40000; ++i) art += "x\r\n";
  Scan(art + "\x1b[32500Ay");
  EXPECT_EQ(drawState.highestRow, 32767);
  EXPECT_EQ(CellCharacter(1, 267), 'y');
  for (int row = 1; row <= kDialogueRows; ++row) {
    if (row != 267) {
      ASSERT_EQ(RowText(row), "") << row;
    }
  }
}

TEST(ScanAnsiFile, LinesLongerThan255BytesAreDrawnWhole) {
  // Colour codes before every character make a 80-cell row ~10 times longer.
  std::string art;
  // Each cell takes 8 bytes, 640 in all. Column 80 gets i = 79 with colour 79 % 8 = 7, and column
  // 79 gets i = 78 with colour 6.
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
}

TEST(ScanLine, TextOutsideTheGridIsDroppedButMovesTheCursor) {
  Scan("\x1b[1;32767Hab");
  EXPECT_EQ(drawState.cursorColumn, 1);  // reset at the line end
  // 32767 + 1 wraps to -32768, which is not past column 80: no row change.
  EXPECT_EQ(drawState.highestRow, 2);
  EXPECT_EQ(RowText(1), "");

  Scan("\x1b[65535BZ");  // row 0: stored, never converted
  EXPECT_EQ(CellCharacter(1, 0), 'Z');
}

TEST(DispatchSequence, FinalBytesAndNothingElse) {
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
  DispatchSequence('G', "12");
  EXPECT_EQ(drawState.cursorColumn, 12);
  DispatchSequence('d', "11");
  EXPECT_EQ(drawState.cursorRow, 11);
  DispatchSequence('u', "");
  EXPECT_EQ(drawState.cursorRow, 7);
  EXPECT_EQ(drawState.cursorColumn, 2);
  SetCell(2, 7, 0x0741);
  SetCell(2, 8, 0x0742);
  DispatchSequence('m', "1;34");
  EXPECT_EQ(drawState.currentAttribute, 0x09);
  DispatchSequence('t', "0;0;170;0");
  EXPECT_EQ(drawState.currentAttribute, 0x29);
  DispatchSequence('K', "");
  EXPECT_EQ(GridCell(2, 7), 0x2920);
  EXPECT_EQ(GridCell(2, 8), 0x0742);
  DispatchSequence('J', "");
  EXPECT_EQ(GridCell(2, 8), 0x2920);
  SetCell(2, 8, 0x0742);
  const DrawState before = drawState;
  const auto grid = GridSnapshot();
  for (const uint8_t final : std::vector<uint8_t>{'a', 'b', 'h', 'F', 'M', 'j', 'k', 'S', 'U', 'g', 'e', '[', 0x1B}) {
    DispatchSequence(final, "2;2");
  }
  EXPECT_EQ(drawState.cursorRow, before.cursorRow);
  EXPECT_EQ(drawState.cursorColumn, before.cursorColumn);
  EXPECT_EQ(drawState.currentAttribute, before.currentAttribute);
  EXPECT_EQ(GridSnapshot(), grid);
}

}  // namespace
}  // namespace kromatix
