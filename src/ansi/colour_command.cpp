#include "ansi/colour_command.h"

#include "common/parameter_value.h"
#include "common/pc_colour.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {

namespace {

// The colour fields the codes change, worked on as a local copy while a
// sequence is read.
struct Colours {
  uint8_t foreground;
  uint8_t background;
  bool bold;
  bool blink;
  bool reverse;
  // After 38 or 48 (a colour beyond the 16): -1 while their selector is
  // awaited, otherwise how many argument pieces are still to be passed over.
  int extendedPieces;
};

inline constexpr int kAwaitSelector = -1;

// 38;5;n and 48;5;n (256 colours) take one more piece, 38;2;r;g;b and
// 48;2;r;g;b (24-bit) three; PCB has neither, so they are passed over.
// Any other selector is a code of its own.
bool PassOverExtendedColour(int16_t code, Colours& colours) {
  if (colours.extendedPieces == kAwaitSelector) {
    colours.extendedPieces = code == 5 ? 1 : code == 2 ? 3 : 0;
    return colours.extendedPieces > 0;
  }
  if (colours.extendedPieces > 0) {
    --colours.extendedPieces;
    return true;
  }
  return false;
}

// The colour codes come first, as art is made of them.
void ApplyColourCode(int16_t code, Colours& colours) {
  if (PassOverExtendedColour(code, colours)) return;
  if (code >= 30 && code <= 37) {
    colours.foreground = kPcColourOfAnsi[code - 30];
  } else if (code >= 40 && code <= 47) {
    colours.background = kPcColourOfAnsi[code - 40];
  } else if (code == 0) {  // reset
    colours.foreground = 7;
    colours.background = 0;
    colours.bold = colours.blink = colours.reverse = false;
  } else if (code == 1) {
    colours.bold = true;
  } else if (code == 5 || code == 6) {  // slow and fast blink
    colours.blink = true;
  } else if (code == 7) {
    colours.reverse = true;
  } else if (code == 22) {
    colours.bold = false;
  } else if (code == 25) {
    colours.blink = false;
  } else if (code == 27) {
    colours.reverse = false;
  } else if (code == 39) {  // default foreground
    colours.foreground = 7;
  } else if (code == 49) {  // default background
    colours.background = 0;
  } else if (code >= 90 && code <= 97) {  // bright foregrounds
    colours.foreground = static_cast<uint8_t>(8 + kPcColourOfAnsi[code - 90]);
  } else if (code >= 100 && code <= 107) {  // bright backgrounds
    colours.background = static_cast<uint8_t>(8 + kPcColourOfAnsi[code - 100]);
  } else if (code == 38 || code == 48) {
    colours.extendedPieces = kAwaitSelector;
  }
}

}  // namespace

uint8_t DrawingAttribute(uint8_t foreground, uint8_t background, bool bold, bool blink, bool reverse) {
  int f = foreground + (bold && foreground < 8 ? 8 : 0);
  int b = background + (blink && background < 8 ? 8 : 0);
  if (reverse) {
    const int swapped = f;
    f = b;
    b = swapped;
  }
  return static_cast<uint8_t>(b * 16 + f);
}

void SelectColours(LineView parameters) {
  // Every ";"-separated piece is one code, an empty one included: the text
  // "1;" is bold followed by a reset. Art is full of these sequences, so
  // each piece is read in one pass: one to four decimal digits are read
  // here, anything else by ParameterValue.
  Colours colours{drawState.foreground, drawState.background, drawState.bold, drawState.blink, drawState.reverse, 0};
  const size_t size = parameters.size();
  size_t at = 0;
  for (;;) {
    const size_t start = at;
    int value = 0;
    for (; at < size && at - start < 4; ++at) {
      const int digit = static_cast<uint8_t>(parameters[at]) - '0';
      if (digit < 0 || digit > 9) break;
      value = value * 10 + digit;
    }
    const bool shortNumber = at > start && (at == size || parameters[at] == ';');
    while (at < size && parameters[at] != ';') ++at;
    ApplyColourCode(shortNumber ? static_cast<int16_t>(value) : ParameterValue(parameters.substr(start, at - start)),
                    colours);
    if (at == size) break;
    ++at;
  }
  drawState.foreground = colours.foreground;
  drawState.background = colours.background;
  drawState.bold = colours.bold;
  drawState.blink = colours.blink;
  drawState.reverse = colours.reverse;
  drawState.currentAttribute =
      DrawingAttribute(colours.foreground, colours.background, colours.bold, colours.blink, colours.reverse);
  SetCellAttribute(drawState.cursorColumn, drawState.cursorRow, drawState.currentAttribute);
}

}  // namespace kromatix
