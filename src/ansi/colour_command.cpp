#include "ansi/colour_command.h"

#include <cstdint>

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
  uint8_t intensity;
};

// The colour codes come first, as art is made of them.
void ApplyColourCode(int16_t code, Colours& colours) {
  if (code >= 30 && code <= 37) {
    colours.foreground = kPcColourOfAnsi[code - 30];
  } else if (code >= 40 && code <= 47) {
    colours.background = kPcColourOfAnsi[code - 40];
  } else if (code == 0) {  // reset
    colours.intensity = 1;
    colours.background = 0;
    colours.foreground = 7;
  } else if (code == 1) {  // bold
    colours.intensity = 2;
  } else if (code == 5) {  // blink: ends bold, black background
    colours.intensity = 3;
    colours.background = 0;
  }
}

}  // namespace

void SelectColours(LineView parameters) {
  // Every ";"-separated piece is one code, an empty one included: the text
  // "1;" is bold followed by a reset. Art is full of these sequences, so
  // each piece is read in one pass: one to four decimal digits are read
  // here, anything else by ParameterValue.
  Colours colours{drawState.foreground, drawState.background, drawState.intensity};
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
  drawState.intensity = colours.intensity;
  const int foreground = colours.foreground + (colours.intensity == 2 ? 8 : 0);
  drawState.currentAttribute = static_cast<uint8_t>(colours.background * 16 + foreground);
  SetCellAttribute(drawState.cursorColumn, drawState.cursorRow, drawState.currentAttribute);
}

}  // namespace kromatix
