/*
 * Checks that AttributesAfterSgr undoes the console's colour output. One test has a console in
 * memory write a character in a PC attribute and feeds the resulting SGR parameters back; the
 * other gives it parameter strings by hand, with resets among them.
 */
#include "textio/console_device_windows.h"

#include <gtest/gtest.h>

#include "textio/input_buffer.h"
#include "textio/text_console.h"

namespace kromatix {
namespace {

// The parameters of the SGR sequence the console writes before a character
// in PC attribute `attribute`, as a terminal console does.
LineText SgrForAttribute(int attribute) {
  InputBuffer noAnswers;
  OpenInputMemory(noAnswers, "", "answers");
  OpenMemoryConsole(userConsole, noAnswers);
  userConsole.terminal = true;
  userConsole.utf8 = true;
  SetForeground(userConsole, attribute & 15);
  // The low four bits are the foreground and the rest the background: 0x1E gives 14 on 1, written
  // as "93;44".
  SetBackground(userConsole, attribute >> 4);
  WriteChar(userConsole, 'x');
  const LineText& shown = userConsole.output;
  const size_t start = shown.find("\x1b[");
  const size_t end = shown.find('m', start);
  if (start == LineText::npos || end == LineText::npos) return "(none in " + shown + ")";
  // Skips the two bytes of the introducer and drops the final 'm'.
  return shown.substr(start + 2, end - start - 2);
}

TEST(AttributesAfterSgr, EveryPcColourComesBackAsTheSameAttribute) {
  for (int attribute = 0; attribute < 128; ++attribute) {
    const LineText sgr = SgrForAttribute(attribute);
    // A fresh console has shown no colours, so its sequence sets both, and the starting 0x07 does
    // not survive in the result.
    EXPECT_EQ(AttributesAfterSgr(sgr, 0x07, 0x07), attribute) << "SGR " << sgr << " for attribute " << attribute;
  }
}

TEST(AttributesAfterSgr, ResetsGiveTheConsolesOwnColoursBack) {
  // The console's own colours here: yellow on blue.
  constexpr WORD kOwn = 0x1E;
  // Parameters apply from left to right: "0;94" first restores 0x1E, then changes only the
  // foreground, giving 0x19.
  const struct {
    const char* parameters;
    WORD from;
    WORD expected;
  } cases[] = {
      {"0", 0x4C, kOwn},  {"", 0x4C, kOwn},     {"39", 0x4C, 0x4E},
      {"49", 0x4C, 0x1C}, {"39;49", 0x4C, kOwn}, {"31", 0x4C, 0x44},
      {"44", 0x0C, 0x1C}, {"0;94", 0x70, 0x19}, {"95;47", 0x00, 0x7D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttributesAfterSgr(c.parameters, c.from, kOwn), c.expected) << c.parameters;
  }
}

}  // namespace
}  // namespace kromatix
