/*
 * Runs whole conversions in memory and checks the PCB text they give. Each test passes art and a
 * column answer to ConvertInMemory, then compares the resulting file, console text or row count
 * with written-out expectations. Lines cuts output whose rows end in CR LF, while ReadPcb plays
 * 80-column output back as a screen, since full rows there carry no line end. That playback is
 * compared with the screen grid, which holds the latest conversion, so the check has to come
 * before the next ConvertInMemory.
 */
#include "pcb/pcb_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/memory_conversion.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {
namespace {

// Blank rows come back as empty strings. Text after the last CR LF is not returned and fails the
// check on start, so output whose last row fills column 80 cannot be split here.
std::vector<std::string> Lines(const std::string& pcb) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = pcb.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(pcb.substr(start, end - start));
  }
  EXPECT_EQ(start, pcb.size()) << "the last line has no CR LF";
  return lines;
}

const char kPrompt[] = "** REAdY tO CONVERt **      \nNUMbER Of COlUMNS tO CONVERt ? (ENtER=79) ";

TEST(WritePcbFile, ColumnAnswers) {
  struct Case {
    const char* answer;
    size_t columns;
    bool lineEndPerRow;
  };
  // The cap and the number rules meet here: 120 is cut to 80, $50 is hexadecimal 80, and -3, abc
  // and a 12 with a trailing blank write no columns at all, which leaves three bare CR LF.
  const Case cases[] = {
      {"", 79, true}, {"80", 80, false}, {"120", 80, false}, {"$50", 80, false}, {"10", 10, true},
      {"0", 0, true}, {"-3", 0, true},   {"abc", 0, true},   {" 12", 12, true},  {"12 ", 0, true},
  };
  const std::string art = "one\r\ntwo\r\nthree\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    MemoryConversion result;
    ConvertInMemory(art, c.answer, result);
    const std::vector<std::string> lines = Lines(result.pcb);
    ASSERT_EQ(lines.size(), 3u);
    if (c.columns == 80) {
      // At 80 columns the trailing blanks are left out.
      EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    } else {
      for (const std::string& line : lines) EXPECT_EQ(line.size(), c.columns);
    }
    // Six columns are the fewest that hold the word and the blank after it; at 80 that blank is
    // not written.
    if (c.columns >= 6 && c.columns < 80) {
      EXPECT_EQ(lines[2].substr(0, 6), "three ");
    }
    // sizeof counts the closing NUL, hence the 1 taken off. After the prompt come the echoed
    // answer with its line end, then the preview.
    const std::string preview = result.console.substr(result.console.find(kPrompt) + sizeof kPrompt - 1);
    const std::string echo = std::string(c.answer) + "\n";
    ASSERT_EQ(preview.substr(0, echo.size()), echo);
    const std::string shown = preview.substr(echo.size());
    const size_t lineEnds = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n'));
    // At 80 columns the console wraps by itself after each row; the
    // preview shows every column of every row.
    EXPECT_EQ(lineEnds, c.lineEndPerRow ? 3u : 2u);
    // The art is light grey throughout, so no colour sequences add to the size: 10 columns give 3
    // * 10 + 3 = 33 bytes, 80 give 3 * 80 + 2 = 242.
    EXPECT_EQ(shown.size(), 3 * c.columns + lineEnds);
  }
}

TEST(WritePcbFile, PlainTextHasNoCodes) {
  MemoryConversion result;
  ConvertInMemory("plain \x01\xdb\xb0 text\r\n\tand more\r\n", "", result);
  EXPECT_EQ(result.pcb.find("@X"), std::string::npos);
  // The text is 14 bytes, so 65 spaces fill the row; below 80 columns trailing blanks are kept.
  EXPECT_EQ(Lines(result.pcb)[0], "plain \x01\xdb\xb0 text" + std::string(79 - 14, ' '));
  // A tab takes one cell as a character of its own and is not expanded.
  EXPECT_EQ(Lines(result.pcb)[1].substr(0, 4), "\tand");
}

TEST(WritePcbFile, FirstCodeIsWrittenWhenTheFirstCellIsNotLightGrey) {
  struct Case {
    const char* art;
    const char* firstLine;  // how the first line starts
  };
  // Digits are background, then foreground, in PC numbering: ESC[1;33;44m is blue (ANSI 4, PC 1)
  // behind yellow (ANSI 3, PC 6) made bright by adding 8, hence 1E.
  const Case cases[] = {
      // Whatever colour the scan ended on, a reader starts in light grey.
      {"\x1b[1;33;44mAB\r\n", "@X1EAB@X07  "},
      {"\x1b[1;32mGREEN\r\nsecond\r\n", "@X0AGREEN"},
      {"\x1b[1;33;44mA\x1b[0mB\r\n", "@X1EA@X07B "},
      {"\x1b[1;31mA\x1b[0m\r\n", "@X0CA@X07 "},
      // A first cell in light grey needs no code, whatever came after it.
      {"A\x1b[0mB\r\n", "AB      "},
      {"A\x1b[32mB\r\n", "A@X02B@X07 "},
      {"A\r\n\x1b[1;44mB", "A     "},
  };
  for (const Case& c : cases) {
    MemoryConversion result;
    ConvertInMemory(c.art, "", result);
    EXPECT_EQ(result.pcb.substr(0, std::string(c.firstLine).size()), c.firstLine) << c.art;
  }
}

TEST(WritePcbFile, NoResetPerRow) {
  MemoryConversion result;
  // The 160 characters fill two grid rows of 80, and 79 columns drop the last of each. The second
  // row needs no code because the attribute carries over the line end.
  ConvertInMemory("\x1b[1;33;44m" + std::string(160, 'x') + "\x1b[0m\r\n", "79", result);
  const std::vector<std::string> lines = Lines(result.pcb);
  // The ESC[0m after the wrap changes no cell and adds no row.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "@X1E" + std::string(79, 'x'));
  EXPECT_EQ(lines[1], std::string(79, 'x'));
}

// The PCB file as two kinds of reader show it, 80 columns wide: one wraps
// as soon as column 80 is written (the PC's ANSI driver, PCBoard), the
// other only when the next character comes (xterm), and a line end
// cancels that wrap. Each gives its screen rows: characters, then
// attributes as hexadecimal pairs.
struct ReadScreen {
  std::vector<std::string> characters;
  // Two digits a cell, so the pair for 0-based column k starts at 2 * k.
  std::vector<std::string> attributes;
};

// The two readers differ only after column 80. The waiting one stays on the row with pending set,
// so a CR LF there moves it down once, while the other has already moved and goes down twice.
ReadScreen ReadPcb(const std::string& pcb, bool waitsForTheNextCharacter) {
  ReadScreen screen;
  size_t column = 0;  // 0-based
  size_t row = 0;
  bool pending = false;
  uint8_t attribute = 0x07;
  auto put = [&](char c) {
    if (pending) {
      pending = false;
      column = 0;
      ++row;
    }
    while (screen.characters.size() <= row) {
      screen.characters.emplace_back(80, ' ');
      screen.attributes.emplace_back(160, '0');
      // Untouched cells read 07, the same as a blank grid cell, so rows cut short still match the
      // grid.
      for (size_t k = 0; k < 80; ++k) screen.attributes.back()[2 * k + 1] = '7';
    }
    screen.characters[row][column] = c;
    screen.attributes[row][2 * column] = "0123456789ABCDEF"[attribute / 16];
    screen.attributes[row][2 * column + 1] = "0123456789ABCDEF"[attribute % 16];
    if (column < 79) {
      ++column;
    } else if (waitsForTheNextCharacter) {
      pending = true;
    } else {
      column = 0;
      ++row;
    }
  };
  for (size_t at = 0; at < pcb.size();) {
    if (pcb.compare(at, 2, "@X") == 0 && at + 3 < pcb.size()) {
      // Needs two hexadecimal digits after each @X, as stoi throws when it finds none; the art
      // played back here has no @X of its own.
      attribute = static_cast<uint8_t>(std::stoi(pcb.substr(at + 2, 2), nullptr, 16));
      at += 4;
    } else if (pcb.compare(at, 2, "\r\n") == 0) {
      pending = false;
      column = 0;
      ++row;
      at += 2;
    } else {
      put(pcb[at++]);
    }
  }
  // Rows the reader moved to and never wrote are blank.
  while (screen.characters.size() < row + (column > 0 || pending ? 1 : 0)) {
    screen.characters.emplace_back(80, ' ');
    screen.attributes.emplace_back(160, '0');
    for (size_t k = 0; k < 80; ++k) screen.attributes.back()[2 * k + 1] = '7';
  }
  return screen;
}

TEST(WritePcbFile, RowsOf80ColumnsReadTheSameInEveryReader) {
  const std::string full(80, 'a');
  const std::string other(80, 'b');
  // In the light grey space case the first row leaves 17 current, the lone space switches to 07,
  // and the next row must switch back, so @X17 appears again before the c.
  const struct {
    const char* name;
    std::string art;
    std::string pcb;
    std::vector<std::string> rows;  // as both readers show them, trailing blanks cut
  } cases[] = {
      {"a full row ends without CR LF", full + "\r\nnext\r\n", full + "next\r\n", {full, "next"}},
      {"trailing blanks are left out", "ab  \r\ncd\r\n", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"a blank in column 80", std::string(79, 'a') + " \r\n", std::string(79, 'a') + "\r\n", {std::string(79, 'a')}},
      {"coloured blanks are kept", "\x1b[44m  \x1b[0m\r\n", "@X17  \r\n", {""}},
      {"an empty row", "x\r\n\r\ny\r\n", "x\r\n\r\ny\r\n", {"x", "", "y"}},
      {"an empty row after a full one is one space", full + "\r\n\r\nc", full + " \r\nc\r\n", {full, "", "c"}},
      {"two empty rows after a full one", full + "\n\n\nc", full + " \r\n\r\nc\r\n", {full, "", "", "c"}},
      {"the space after a full row is light grey",
       "\x1b[44m" + full + "\r\n\r\nc",
       "@X17" + full + "@X07 \r\n@X17c\r\n",
       {full, "", "c"}},
      {"two full rows", full + other, full + other, {full, other}},
      {"the last row full", "x\r\n" + full, "x\r\n" + full, {"x", full}},
      {"a full row of coloured blanks",
       "\x1b[41m" + std::string(80, ' ') + "\x1b[0mz",
       "@X47" + std::string(80, ' ') + "@X07z\r\n",
       {"", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConversion result;
    ConvertInMemory(c.art, "80", result);
    EXPECT_EQ(result.pcb, c.pcb);
    for (const bool waits : {false, true}) {
      SCOPED_TRACE(waits ? "waits for the next character" : "wraps at once");
      const ReadScreen screen = ReadPcb(result.pcb, waits);
      // Must stop the case on a mismatch, because the loop below indexes the screen by expected
      // row.
      ASSERT_EQ(screen.characters.size(), c.rows.size());
      for (size_t row = 0; row < c.rows.size(); ++row) {
        std::string shown = screen.characters[row];
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        EXPECT_EQ(shown, c.rows[row]) << "row " << row + 1;
        // Every cell, attribute included, is the grid's.
        for (int column = 1; column <= 80; ++column) {
          const int r = static_cast<int>(row) + 1;
          const size_t k = static_cast<size_t>(column - 1);
          EXPECT_EQ(static_cast<uint8_t>(screen.characters[row][k]), CellCharacter(column, r)) << r << "," << column;
          EXPECT_EQ(std::stoi(screen.attributes[row].substr(2 * k, 2), nullptr, 16), CellAttribute(column, r))
              << r << "," << column;
        }
      }
    }
  }
}

// The longest row possible: 80 cells of a 4-byte code and one character. Red and blue become 4 and
// 1 in PC numbering, and even the first cell needs a code, as 04 differs from the starting 07.
TEST(WritePcbFile, ColourChangeAtEveryCellGivesA400ByteLine) {
  std::string art;
  std::string expected;
  for (int i = 0; i < 80; ++i) {
    const int ansi = i % 2 == 0 ? 1 : 4;  // red, blue
    art += "\x1b[3" + std::to_string(ansi) + "m" + static_cast<char>('a' + i % 26);
    expected += std::string(i % 2 == 0 ? "@X04" : "@X01") + static_cast<char>('a' + i % 26);
  }
  MemoryConversion result;
  ConvertInMemory(art, "80", result);
  ASSERT_EQ(expected.size(), 400u);
  // The row reaches column 80, so the reader's wrap ends it.
  EXPECT_EQ(result.pcb, expected);
}

TEST(WritePcbFile, EveryByteIsWrittenUnchanged) {
  std::string art;
  for (int byte = 0; byte < 256; ++byte) {
    // Line ends, 0x1A and ESC are left out because they steer the conversion and are not drawn;
    // the other 252 bytes fill three rows and 12 cells of a fourth.
    if (byte != '\r' && byte != '\n' && byte != 0x1A && byte != 0x1B) art += static_cast<char>(byte);
  }
  MemoryConversion result;
  ConvertInMemory(art, "80", result);
  std::string drawn;
  for (const std::string& line : Lines(result.pcb)) drawn += line;
  EXPECT_EQ(drawn.substr(0, art.size()), art);
}

TEST(WritePcbFile, RowCountLinesIncludingBlankOnes) {
  MemoryConversion result;
  // The cursor jumps to row 12, so the eleven rows above it are written as blanks although nothing
  // was drawn there.
  ConvertInMemory("\x1b[12;1HX", "5", result);
  EXPECT_EQ(result.rowCount, 12);
  const std::vector<std::string> lines = Lines(result.pcb);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "     ");
  EXPECT_EQ(lines[11], "X    ");
}

}  // namespace
}  // namespace kromatix
