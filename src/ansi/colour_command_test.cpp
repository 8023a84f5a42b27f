#include "ansi/colour_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "screen/screen_grid_testing.h"

namespace kromatix {
namespace {

struct ColourCase {
  std::vector<const char*> sequences;  // applied in order
  uint8_t attribute;
};

// Applies the sequences' parameters in order on a new screen; returns them
// as a trace.
std::string ApplyInOrder(const std::vector<const char*>& sequences) {
  InitScreen();
  std::string trace;
  for (const char* sequence : sequences) {
    SelectColours(sequence);
    trace += std::string("ESC[") + sequence + "m ";
  }
  return trace;
}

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
      // 38 and 48 with their arguments select a colour (see below); a 5 or
      // a 2 there is no blink or dim.
      {{"38"}, 0x07},
      {{"48"}, 0x07},
      {{"38;5;1;32"}, 0x02},
      {{"48;5;4;1"}, 0x1F},
      {{"38;2;5;5;5;1"}, 0x08},  // black, brightened by bold
      {{"48;2;1;5;7;44"}, 0x17},
      {{"38;2;255;0"}, 0x07},  // cut short: the rest of the sequence is its argument
      {{"38;1"}, 0x0F},        // no selector: the next piece is a code of its own
      {{"38;5", "5"}, 0x87},   // arguments do not carry over into the next sequence
      {{"38;5;256;1"}, 0x0F},  // a number past 255 selects nothing, and is passed over
      {{"38;2;0;0;300;31"}, 0x04},
      {{"38;5;;1"}, 0x08},  // an empty piece reads as 0, black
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
    const std::string trace = ApplyInOrder(c.sequences);
    EXPECT_EQ(drawState.currentAttribute, c.attribute) << trace;
  }
}

// Colours beyond the 16: the nearest PC colour, the lowest on a tie, then
// bold, blink and reverse as for 30..37 and 40..47. A colour that is not
// one of the 16 as it stands is noted for the warning.
TEST(SelectColours, ColoursBeyondTheSixteenBecomeTheNearest) {
  const struct {
    std::vector<const char*> sequences;
    uint8_t attribute;
    bool nearest;
  } cases[] = {
      {{"38;5;208"}, 0x06, true},   // FF8700: brown and light red are as near; brown comes first
      {{"38;5;196"}, 0x04, true},   // FF0000
      {{"48;5;231"}, 0xF7, false},  // FFFFFF is white itself
      {{"38;5;16"}, 0x00, false},   // 000000
      {{"38;5;240"}, 0x08, true},   // grey 88: dark grey
      {{"38;5;244"}, 0x07, true},   // grey 128: light grey is nearer than dark grey
      {{"38;5;1"}, 0x04, false},    // 0..7 as 30..37
      {{"38;5;9"}, 0x0C, false},    // 8..15 as 90..97
      {{"48;5;12"}, 0x97, false},
      {{"38;2;170;85;0"}, 0x06, false},
      {{"48;2;85;85;255"}, 0x97, false},
      {{"38;2;0;0;85"}, 0x00, true},  // black and blue are as near: black
      {{"38;2;128;128;128"}, 0x07, true},
      {{"1", "38;5;4"}, 0x09, false},           // bold brightens the chosen blue
      {{"5;48;5;1"}, 0xC7, false},              // blink brightens the chosen red
      {{"7;38;5;12"}, 0x90, false},             // reverse swaps it
      {{"31", "38;2;65536;0;0"}, 0x00, false},  // 65536 reads as 0, as numbers do
      {{"38;5;300"}, 0x07, false},
      {{"38;5;196", "0"}, 0x07, true},  // the warning stays once owed
  };
  for (const auto& c : cases) {
    const std::string trace = ApplyInOrder(c.sequences);
    EXPECT_EQ(drawState.currentAttribute, c.attribute) << trace;
    EXPECT_EQ(drawState.nearestColours, c.nearest) << trace;
  }
}

TEST(SelectTrueColour, FourNumbersSelectTheNearestForeOrBackground) {
  const struct {
    const char* parameters;
    uint8_t attribute;
  } cases[] = {
      {"0;255;0;0", 0x47}, {"1;255;0;0", 0x04},   {"1;85;255;85", 0x0A}, {"0;0;0;170", 0x17},
      {"0;170;0", 0x07},   {"0;170;0;0;5", 0x07}, {"2;170;0;0", 0x07},   {"1;256;0;0", 0x07},
      {"", 0x07},          {"1;;;", 0x00},  // empty numbers read as 0: black
  };
  for (const auto& c : cases) {
    InitScreen();
    SelectTrueColour(c.parameters);
    EXPECT_EQ(drawState.currentAttribute, c.attribute) << c.parameters;
  }
  // Bold, blink and reverse go on as they were.
  InitScreen();
  SelectColours("1;5");
  SelectTrueColour("1;0;0;170");
  SelectTrueColour("0;0;170;0");
  EXPECT_EQ(drawState.currentAttribute, 0xA9);
}

TEST(SelectColours, RepaintsNoCell) {
  InitScreen();
  SetCell(4, 2, 0x0741);
  const auto before = GridSnapshot();
  for (int16_t column : {4, 5, 0, -1, 81, 32767}) {
    drawState.cursorColumn = column;
    drawState.cursorRow = 2;
    SelectColours("31;1;44");
    SelectTrueColour("0;0;170;0");
  }
  EXPECT_EQ(drawState.currentAttribute, 0x2C);
  EXPECT_EQ(GridSnapshot(), before);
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
