/*
 * Pins down what a terminal is given for art and PCB text. The glyph table is walked over all 256
 * byte values; the other two conversions run on chosen bytes, each with UTF-8 on and off.
 */
#include "textio/console/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

TEST(Cp437Glyph, EveryByteIsAPrintableUtf8Character) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string glyph = Cp437Glyph(static_cast<uint8_t>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    for (const char c : glyph) {
      const auto u = static_cast<uint8_t>(c);
      // UTF-8 lead and continuation bytes are 0x80 or more, so this catches only a bare ASCII
      // control or DEL.
      EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << byte;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte)));
    }
  }
  EXPECT_STREQ(Cp437Glyph(0xC9), "╔");
  EXPECT_STREQ(Cp437Glyph(0xE1), "ß");
  EXPECT_STREQ(Cp437Glyph(0xFF), "\u00A0");
}

TEST(ArtByteShown, GlyphsInUtf8AndNoControlsElsewhere) {
  // 0x85 and 0x9B lie in the C1 range and become "?" without UTF-8, while 0xA0 and 0xDB lie above
  // it and pass unchanged.
  const struct {
    uint8_t byte;
    std::string utf8;
    std::string plain;
  } cases[] = {
      {'A', "A", "A"},  {0x07, "•", "?"},    {0x08, "◘", "?"},    {0x0A, "◙", "?"}, {0x0C, "♀", "?"},
      {0x0E, "♫", "?"}, {0x0F, "☼", "?"},    {0x1B, "←", "?"},    {0x7F, "⌂", "?"}, {0x9B, "¢", "?"},
      {0x85, "à", "?"}, {0xDB, "█", "\xdb"}, {0xA0, "á", "\xa0"}, {0x00, " ", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArtByteShown(c.byte, true), c.utf8) << int(c.byte);
    EXPECT_EQ(ArtByteShown(c.byte, false), c.plain) << int(c.byte);
  }
}

TEST(AppendPcbShown, LineEndsForTheTerminalAndEveryOtherByteAsArt) {
  const std::string pcb = "@X1E\x07\x08\x0c\x0e\x0f\x9b[2Jx\r\n@X07\xdb\r\n";
  LineText shown;
  AppendPcbShown(pcb, true, shown);
  EXPECT_EQ(shown, "@X1E•◘♀♫☼¢[2Jx\n@X07█\n");
  shown.clear();
  AppendPcbShown(pcb, false, shown);
  // The six marks stand for 07, 08, 0C, 0E, 0F and 9B; the CR of each line end leaves no mark.
  EXPECT_EQ(shown, "@X1E??????[2Jx\n@X07\xdb\n");
}

}  // namespace
}  // namespace kromatix
