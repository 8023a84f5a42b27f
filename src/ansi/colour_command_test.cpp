#include "ansi/colour_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {
namespace {

struct ColourCase {
  std::vector<const char*> sequences;  // applied in order
  uint8_t attribute;
};

TEST(SelectColours, AttributeAfterSequences) {
  const ColourCase cases[] = {
      {{""}, 0x07},
      {{"0"}, 0x07},
      {{"1;33;44"}, 0x1E},
      // Bold and blink are flags of their own, in either order, and blink
      // keeps the background: it sets the attribute's blink bit.
      {{"1;5"}, 0x8F},
      {{"5;1"}, 0x8F},
      {{"0;1;44;5"}, 0x9F},
      {{"6;41"}, 0xC7},
      {{"1", "37;40"}, 0x0F},
      {{"44;5"}, 0x97},
      {{"44", "4"}, 0x17},
      {{";1"}, 0x0F},
      {{"1;"}, 0x07},  // the empty last piece is a reset
      // Reverse swaps the colours after bold and blink have brightened them.
      {{"7"}, 0x70},
      {{"1;31;44;7"}, 0xC1},
      {{"5;7;32"}, 0x28},
      {{"7;91;104"}, 0xC9},
      {{"1;5;7;33;42"}, 0xEA},
      // Each flag and colour has its own reset, which leaves the others.
      {{"1;5;7;31;44", "22"}, 0x49},
      {{"1;5;7;31;44", "25"}, 0xC1},
      {{"1;5;7;31;44", "27"}, 0x9C},
      {{"1;5;7;31;44", "39"}, 0xF9},
      {{"1;5;7;31;44", "49"}, 0xC8},
      {{"1;5;7;31;44", "22;25;27"}, 0x14},
      {{"91", "39"}, 0x07},
      {{"104", "49"}, 0x07},
      // Bright colours: 90..97 and 100..107, which bold and blink leave alone.
      {{"90"}, 0x08},
      {{"91"}, 0x0C},
      {{"93"}, 0x0E},
      {{"94"}, 0x09},
      {{"97"}, 0x0F},
      {{"100"}, 0x87},
      {{"101"}, 0xC7},
      {{"106"}, 0xB7},
      {{"107;30"}, 0xF0},
      {{"1;5;94;102"}, 0xA9},
      {{"92", "22"}, 0x0A},
      // 38 and 48 are passed over with their arguments: a 5 or a 2 there
      // is no blink or dim.
      {{"38"}, 0x07},
      {{"48"}, 0x07},
      {{"38;5;208"}, 0x07},
      {{"38;5;1;32"}, 0x02},
      {{"48;5;4;1"}, 0x0F},
      {{"38;2;5;5;5;1"}, 0x0F},
      {{"48;2;1;5;7;44"}, 0x17},
      {{"38;2;255;0"}, 0x07},  // cut short: the rest of the sequence is its argument
      {{"38;1"}, 0x0F},        // no selector: the next piece is a code of its own
      {{"38;5", "5"}, 0x87},   // arguments do not carry over into the next sequence
      {{"2"}, 0x07},
      {{"4;8;9;21;23;24;26;28;29;50;96x"}, 0x07},
      {{"30;31;32;33;34;35;36;37"}, 0x07},
      {{"40;41;42;43;44;45;46;47"}, 0x77},
      {{"31"}, 0x04},
      {{"32"}, 0x02},
      {{"33"}, 0x06},
      {{"34"}, 0x01},
      {{"35"}, 0x05},
      {{"36"}, 0x03},
      {{"41"}, 0x47},
      {{"46;1;30"}, 0x38},
      {{"1;46", "0"}, 0x07},
      {{"?1"}, 0x07},  // unreadable pieces read as 0, a reset
      {{"1;?;34"}, 0x01},
      {{"0031;$2C"}, 0x14},  // numbers are read as everywhere
      {{"65567"}, 0x04},     // reads as its low 16 bits, 31
      {{"00031"}, 0x04},     // five digits, leading zeros
      {{" 1;+31"}, 0x0C},    // leading blank, sign
      {{"1", "1 "}, 0x07},   // a trailing blank makes the piece unreadable: a reset
      {{"1", "31x;"}, 0x07},
  };
  for (const ColourCase& c : cases) {
    InitScreen();
    std::string trace;
    for (const char* sequence : c.sequences) {
      SelectColours(sequence);
      trace += std::string("ESC[") + sequence + "m ";
    }
    EXPECT_EQ(drawState.currentAttribute, c.attribute) << trace;
  }
}

TEST(SelectColours, RepaintsTheCellUnderTheCursorOnly) {
  InitScreen();
  SetCell(4, 2, 0x0741);
  drawState.cursorColumn = 4;
  drawState.cursorRow = 2;
  SelectColours("31;1");
  EXPECT_EQ(CellAttribute(4, 2), 0x0C);
  EXPECT_EQ(CellCharacter(4, 2), 'A');
  EXPECT_EQ(CellAttribute(5, 2), 0x07);
  EXPECT_EQ(CellAttribute(3, 2), 0x07);

  // No code applies, and the cell under the cursor, of another colour,
  // still takes the current one.
  SetCell(6, 2, 0x1742);
  drawState.cursorColumn = 6;
  SelectColours("4");
  EXPECT_EQ(CellAttribute(6, 2), 0x0C);
  EXPECT_EQ(CellCharacter(6, 2), 'B');
}

TEST(SelectColours, OutsideTheGridTouchesNoCell) {
  InitScreen();
  const ScreenGrid before = screenGrid;
  for (int16_t column : {-1, 81, 32767}) {
    drawState.cursorColumn = column;
    SelectColours("1;44");
  }
  EXPECT_EQ(drawState.currentAttribute, 0x1F);
  EXPECT_EQ(0, memcmp(&before, &screenGrid, sizeof before));
}

TEST(SelectColours, MillionsOfPiecesAreWalkedOnce) {
  InitScreen();
  std::string parameters;
  for (int i = 0; i < 500000; ++i) parameters += "1;44;";
  parameters += "33";
  SelectColours(parameters);
  EXPECT_EQ(drawState.currentAttribute, 0x1E);
}

}  // namespace
}  // namespace kromatix
