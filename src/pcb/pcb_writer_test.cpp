#include "pcb/pcb_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/memory_conversion.h"
#include "screen/draw_state.h"

namespace kromatix {
namespace {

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
    for (const std::string& line : lines) EXPECT_EQ(line.size(), c.columns);
    if (c.columns >= 6) {
      EXPECT_EQ(lines[2].substr(0, 6), "three ");
    }
    const std::string preview = result.console.substr(result.console.find(kPrompt) + sizeof kPrompt - 1);
    const std::string echo = std::string(c.answer) + "\n";
    ASSERT_EQ(preview.substr(0, echo.size()), echo);
    const std::string shown = preview.substr(echo.size());
    const size_t lineEnds = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n'));
    // At 80 columns the console wraps by itself after each row.
    EXPECT_EQ(lineEnds, c.lineEndPerRow ? 3u : 2u);
    EXPECT_EQ(shown.size(), 3 * c.columns + lineEnds);
  }
}

TEST(WritePcbFile, PlainTextHasNoCodes) {
  MemoryConversion result;
  ConvertInMemory("plain \x01\xdb\xb0 text\r\n\tand more\r\n", "", result);
  EXPECT_EQ(result.pcb.find("@X"), std::string::npos);
  EXPECT_EQ(Lines(result.pcb)[0], "plain \x01\xdb\xb0 text" + std::string(79 - 14, ' '));
  EXPECT_EQ(Lines(result.pcb)[1].substr(0, 4), "\tand");
}

TEST(WritePcbFile, FirstCodeDependsOnTheAttributeTheScanEndedWith) {
  struct Case {
    const char* art;
    const char* firstLine;  // how the first line starts
  };
  const Case cases[] = {
      // the last colour command left 0x1E, the first cell has 0x1E: no code
      {"\x1b[1;33;44mAB\r\n", "AB@X07  "},
      // the scan ended on 7, the first cell differs
      {"\x1b[1;33;44mA\x1b[0mB\r\n", "@X1EA@X07B "},
      {"\x1b[1;31mA\x1b[0m\r\n", "@X0CA@X07 "},
      // last command ESC[0m, first cell attribute 7: no code
      {"A\x1b[0mB\r\n", "AB      "},
      // the scan ended on 0x02: the first cell's 7 needs a code; the cell
      // under the cursor when ESC[32m came took its colour
      {"A\x1b[32m\x1b[C\r\n", "@X07A@X02 @X07 "},
  };
  for (const Case& c : cases) {
    MemoryConversion result;
    ConvertInMemory(c.art, "", result);
    EXPECT_EQ(result.pcb.substr(0, std::string(c.firstLine).size()), c.firstLine) << c.art;
  }
}

TEST(WritePcbFile, NoResetPerRow) {
  MemoryConversion result;
  ConvertInMemory("\x1b[1;33;44m" + std::string(160, 'x') + "\x1b[0m\r\n", "80", result);
  const std::vector<std::string> lines = Lines(result.pcb);
  // The ESC[0m after the wrap opened a third row and coloured its first cell.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "@X1E" + std::string(80, 'x'));
  EXPECT_EQ(lines[1], std::string(80, 'x'));
  EXPECT_EQ(lines[2], "@X07" + std::string(80, ' '));
}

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
  const std::vector<std::string> lines = Lines(result.pcb);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 400u);
  EXPECT_EQ(lines[0], expected);
}

TEST(WritePcbFile, EveryByteIsWrittenUnchanged) {
  std::string art;
  for (int byte = 0; byte < 256; ++byte) {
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
  ConvertInMemory("\x1b[12;1HX", "5", result);
  EXPECT_EQ(result.rowCount, 12);
  const std::vector<std::string> lines = Lines(result.pcb);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "     ");
  EXPECT_EQ(lines[11], "X    ");
}

}  // namespace
}  // namespace kromatix
