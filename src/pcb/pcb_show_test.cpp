#include "pcb/pcb_show.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

// Shows `pcb` on an in-memory console that acts as a UTF-8 terminal.
std::string Shown(const std::string& pcb, bool utf8 = true) {
  static InputBuffer noAnswers;
  OpenInputMemory(noAnswers, "", "answers");
  TextConsole shown;
  OpenMemoryConsole(shown, noAnswers);
  shown.terminal = true;
  shown.utf8 = utf8;
  TextFile file;
  OpenMemoryForReading(file, pcb);
  ShowPcbFile(file, shown);
  CloseConsole(shown);
  return shown.output;
}

TEST(ShowPcbFile, ColourCodesBecomeTheConsolesColours) {
  const struct {
    std::string pcb;
    std::string shown;
  } cases[] = {
      {"plain\r\n", "plain\n"},
      // Bright foregrounds are 90..97, backgrounds 40..47, in ANSI order.
      {"@X1Etitle\r\n", "\x1b[93;44mtitle\x1b[0m\n"},
      {"@X04r@X4Fw\r\n", "\x1b[31;40mr\x1b[97;41mw\x1b[0m\n"},
      // Backgrounds 8 to F are bright, 100..107, as iCE-colour boards show
      // them (they were shown dark, 40..47).
      {"@XC8r@X9Fb@X8Fg@XF0w\r\n", "\x1b[90;101mr\x1b[97;104mb\x1b[97;100mg\x1b[30;107mw\x1b[0m\n"},
      // The colour goes on over the line break, set again after the reset.
      {"@X02a\r\nb\r\n", "\x1b[32;40ma\x1b[0m\n\x1b[32;40mb\x1b[0m\n"},
      // Not a code: lower case, too short, cut by the line end, no X.
      {"@x1E@X1@Y12@X\r\n", "@x1E@X1@Y12@X\n"},
      {"@X1g\r\n", "@X1g\n"},
      // Every other byte is art, never a control.
      {"\x07\x1b[2J\xdb\r\n", "•←[2J█\n"},
      {"", ""},
      {"\r\n\r\n", "\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.pcb), c.shown) << c.pcb;
  EXPECT_EQ(Shown("\x07\x9b\xdb\r\n", false), "??\xdb\n");
}

TEST(ShowPcbFile, EightyCharacterRowsGetNoEmptyLineAndLongerOnesBreakAt80) {
  const std::string eighty(80, 'e');
  EXPECT_EQ(Shown(eighty + "\r\nnext\r\n"), eighty + "\nnext\n");
  EXPECT_EQ(Shown("@X07" + eighty + "\r\n"), "\x1b[37;40m" + eighty + "\x1b[0m\n");
  EXPECT_EQ(Shown(eighty + "xy\r\n"), eighty + "\nxy\n");
}

}  // namespace
}  // namespace kromatix
