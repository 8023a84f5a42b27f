#include "textio/console/terminal_text.h"

#include "textio/console/terminal_text_platform.h"

namespace kromatix {

namespace {

// The code page 437 glyph of every byte, in UTF-8. The bytes below 32 and
// 127 are shown as the pictures a PC screen gives them; 0 is a space.
// clang-format off
const char* const kGlyphs[256] = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 00
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 08
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 10
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",  // 78
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 80
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 88
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 90
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 98
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A0
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // A8
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B0
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // B8
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C0
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // C8
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D0
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // D8
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E0
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // E8
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F0
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // F8
};
// clang-format on

// Every byte as a one-byte text of its own, for showing it unchanged.
constexpr auto kSelf = [] {
  struct {
    char bytes[256];
  } table{};
  for (int byte = 0; byte < 256; ++byte) table.bytes[byte] = static_cast<char>(byte);
  return table;
}();

inline constexpr LineView kUnshowable = "?";

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t Utf8CharacterLength(LineView text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  // The range of the second byte, narrowed where the lead byte alone would
  // allow overlong forms, surrogates or values beyond U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
  }
  return length;
}

bool IsTerminalControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0); }

const char* Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

LineView ArtByteShown(uint8_t byte, bool utf8) {
  if (utf8) return Cp437Glyph(byte);
  if (IsTerminalControl(byte)) return kUnshowable;
  return LineView(&kSelf.bytes[byte], 1);
}

size_t TextCharacterShown(LineView text, bool utf8, LineView& shown) {
  const auto byte = static_cast<uint8_t>(text[0]);
  if (byte >= 0x20 && byte < 0x7F) {
    shown = text.substr(0, 1);
    return 1;
  }
  if (!utf8) {
    shown = IsTerminalControl(byte) ? kUnshowable : text.substr(0, 1);
    return 1;
  }
  const size_t length = byte >= 0x80 ? Utf8CharacterLength(text) : 0;
  // U+0080..U+009F are controls to a UTF-8 terminal, as 0x80..0x9F are to others.
  const bool control = length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0;
  if (length == 0 || control) {
    shown = kUnshowable;
    return length == 0 ? 1 : length;
  }
  shown = text.substr(0, length);
  return length;
}

int TerminalColumns(LineView shown) {
  const auto lead = static_cast<uint8_t>(shown[0]);
  if (lead < 0x80 || shown.size() < 2) return 1;
  // The lead byte of an N-byte form keeps 7 - N bits of the value.
  auto character = static_cast<char32_t>(lead & (0x7F >> shown.size()));
  for (const char c : shown.substr(1)) character = (character << 6) | (static_cast<uint8_t>(c) & 0x3F);
  return CharacterColumns(character);
}

void AppendPcbShown(LineView pcb, bool utf8, LineText& shown) {
  for (const char c : pcb) {
    if (c == '\r') {
      // Only a line end holds a CR; the terminal's own line discipline
      // makes the LF a line end.
    } else if (c == '\n') {
      shown.push_back(c);
    } else {
      shown.append(ArtByteShown(static_cast<uint8_t>(c), utf8));
    }
  }
}

bool TerminalShowsUtf8() {
  // The environment does not change while the program runs.
  static const bool utf8 = LocaleShowsUtf8();
  return utf8;
}

}  // namespace kromatix
