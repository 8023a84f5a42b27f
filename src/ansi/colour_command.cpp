#include "ansi/colour_command.h"

#include <cstdint>

#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {

namespace {

// ANSI colour index (code - 30 or code - 40) to PC colour number.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ApplyColourCode(int16_t code) {
  if (code == 0) {  // reset
    drawState.intensity = 1;
    drawState.background = 0;
    drawState.foreground = 7;
  } else if (code == 1) {  // bold
    drawState.intensity = 2;
  } else if (code == 5) {  // blink: ends bold, black background
    drawState.intensity = 3;
    drawState.background = 0;
  } else if (code >= 30 && code <= 37) {
    drawState.foreground = kPcColour[code - 30];
  } else if (code >= 40 && code <= 47) {
    drawState.background = kPcColour[code - 40];
  }
}

}  // namespace

void SelectColours(LineView parameters) {
  // Every ";"-separated piece is one code, an empty one included: the text
  // "1;" is bold followed by a reset. The pieces are walked, not cut out.
  size_t start = 0;
  for (;;) {
    const size_t separator = parameters.find(';', start);
    const size_t end = separator == LineView::npos ? parameters.size() : separator;
    ApplyColourCode(ParameterValue(parameters.substr(start, end - start)));
    if (separator == LineView::npos) break;
    start = separator + 1;
  }
  const int foreground = drawState.foreground + (drawState.intensity == 2 ? 8 : 0);
  drawState.currentAttribute = static_cast<uint8_t>(drawState.background * 16 + foreground);
  SetCellAttribute(drawState.cursorColumn, drawState.cursorRow, drawState.currentAttribute);
}

}  // namespace kromatix
