#include "ansi/colour_command.h"

#include <algorithm>
#include <array>

#include "common/parameter_value.h"
#include "common/pc_colour.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {

namespace {

// The 16 PC colours as readers show them, in PC order.
constexpr uint8_t kPcPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr NearColour Nearest(int red, int green, int blue) {
  NearColour best{0, false};
  int bestDistance = -1;
  for (int c = 0; c < 16; ++c) {
    const int r = red - kPcPalette[c][0];
    const int g = green - kPcPalette[c][1];
    const int b = blue - kPcPalette[c][2];
    const int distance = r * r + g * g + b * b;
    // The lowest colour wins a tie.
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = NearColour{static_cast<uint8_t>(c), distance == 0};
    }
  }
  return best;
}

// The 256 colours: 0..15 the 16 as 30..37 and 90..97 give them, then the
// 6 x 6 x 6 cube and 24 greys, each as its nearest PC colour.
constexpr auto kIndexedColours = [] {
  std::array<NearColour, 256> table{};
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  for (int index = 0; index < 256; ++index) {
    if (index < 8) {
      table[static_cast<size_t>(index)] = NearColour{kPcColourOfAnsi[index], true};
    } else if (index < 16) {
      table[static_cast<size_t>(index)] = NearColour{static_cast<uint8_t>(8 + kPcColourOfAnsi[index - 8]), true};
    } else if (index < 232) {
      const int cube = index - 16;
      table[static_cast<size_t>(index)] = Nearest(kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]);
    } else {
      const int grey = 8 + 10 * (index - 232);
      table[static_cast<size_t>(index)] = Nearest(grey, grey, grey);
    }
  }
  return table;
}();

// The colour fields the codes change, worked on as a local copy while a
// sequence is read.
struct Colours {
  uint8_t foreground;
  uint8_t background;
  bool bold;
  bool blink;
  bool reverse;
  bool nearest;  // a colour beyond the 16 was taken as its nearest
  // A colour beyond the 16 being read: after 38 (foreground) or 48
  // (background), its selector, then one number (5;n) or three (2;r;g;b).
  int extendedCode;     // 38 or 48 while one is read, 0 otherwise
  int extendedLeft;     // numbers still to come; kAwaitSelector before the selector
  int extendedNumbers;  // 1 or 3
  int extendedValue;    // the numbers so far, 8 bits each, the first highest; -1 once one is past 255
};

inline constexpr int kAwaitSelector = -1;

bool IsColourLevel(int value) { return value >= 0 && value <= 255; }

// 38;5;n and 48;5;n (256 colours), 38;2;r;g;b and 48;2;r;g;b (24-bit): the
// numbers are taken when all are there and each reads 0..255, and passed
// over either way. Any other selector is a code of its own.
bool ReadExtendedColour(int16_t code, Colours& colours) {
  if (colours.extendedCode == 0) return false;
  if (colours.extendedLeft == kAwaitSelector) {
    colours.extendedNumbers = code == 5 ? 1 : code == 2 ? 3 : 0;
    colours.extendedLeft = colours.extendedNumbers;
    colours.extendedValue = 0;
    if (colours.extendedLeft == 0) colours.extendedCode = 0;
    return colours.extendedLeft > 0;
  }
  if (colours.extendedValue >= 0) colours.extendedValue = IsColourLevel(code) ? colours.extendedValue << 8 | code : -1;
  if (--colours.extendedLeft > 0) return true;
  const int v = colours.extendedValue;
  if (v >= 0) {
    const NearColour colour = colours.extendedNumbers == 3 ? Nearest(v >> 16, v >> 8 & 0xFF, v & 0xFF)
                                                           : kIndexedColours[static_cast<size_t>(v)];
    if (colours.extendedCode == 38) {
      colours.foreground = colour.colour;
    } else {
      colours.background = colour.colour;
    }
    colours.nearest = colours.nearest || !colour.exact;
  }
  colours.extendedCode = 0;
  return true;
}

// The colour codes come first, as art is made of them.
void ApplyColourCode(int16_t code, Colours& colours) {
  if (ReadExtendedColour(code, colours)) return;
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
    colours.extendedCode = code;
    colours.extendedLeft = kAwaitSelector;
  }
}

// The attribute of what is drawn next, from the drawing state's colours.
void UpdateAttribute() {
  drawState.currentAttribute =
      DrawingAttribute(drawState.foreground, drawState.background, drawState.bold, drawState.blink, drawState.reverse);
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
  Colours colours;
  colours.foreground = drawState.foreground;
  colours.background = drawState.background;
  colours.bold = drawState.bold;
  colours.blink = drawState.blink;
  colours.reverse = drawState.reverse;
  colours.nearest = drawState.nearestColours;
  colours.extendedCode = colours.extendedLeft = colours.extendedNumbers = colours.extendedValue = 0;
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
  drawState.nearestColours = colours.nearest;
  // What is drawn from now on takes the colour; no cell is repainted.
  UpdateAttribute();
}

NearColour NearestPcColour(int red, int green, int blue) { return Nearest(red, green, blue); }

NearColour IndexedColour(int index) { return kIndexedColours[static_cast<size_t>(index & 0xFF)]; }

void SelectTrueColour(LineView parameters) {
  // Exactly four numbers: 0 (background) or 1 (foreground), then r;g;b.
  int values[4];
  size_t at = 0;
  for (int count = 0; count < 4; ++count) {
    if (at > parameters.size()) return;  // fewer than four
    const size_t end = std::min(parameters.find(';', at), parameters.size());
    values[count] = ParameterValue(parameters.substr(at, end - at));
    at = end + 1;
  }
  if (at <= parameters.size()) return;  // more than four
  if (values[0] != 0 && values[0] != 1) return;
  if (!IsColourLevel(values[1]) || !IsColourLevel(values[2]) || !IsColourLevel(values[3])) return;
  const NearColour colour = Nearest(values[1], values[2], values[3]);
  (values[0] == 1 ? drawState.foreground : drawState.background) = colour.colour;
  if (!colour.exact) drawState.nearestColours = true;
  UpdateAttribute();
}

}  // namespace kromatix
