#include "textio/system/console_device_windows.h"

#include <gtest/gtest.h>

#include "textio/system/input_buffer.h"
#include "textio/console/text_console.h"

namespace kromatix {
namespace {

// The parameters of the SGR sequence the console writes before a character
// in PC attribute `attribute`, as a terminal console does.
LineText SgrForAttribute(int attribute) {
  InputBuffer noAnswers;
  OpenInputMemory(noAnswers, "", "answers");
  TextConsole console;
  OpenMemoryConsole(console, noAnswers);
  console.terminal = true;
  console.utf8 = true;
  SetForeground(console, attribute & 15);
  SetBackground(console, attribute >> 4);
  WriteChar(console, 'x');
  // Read as the console reads what it is given.
  SequenceReader reader;
  for (const char c : console.output) {
    char final = 0;
    if (ReadSequenceByte(reader, c, final) && final == 'm') return reader.parameters;
  }
  return "(none in " + console.output + ")";
}

// Bright backgrounds (the PC's blink bit) included: the console shows them
// bright, as iCE-colour boards do.
TEST(AttributesAfterSgr, EveryPcColourComesBackAsTheSameAttribute) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const LineText sgr = SgrForAttribute(attribute);
    EXPECT_EQ(AttributesAfterSgr(sgr, 0x07, 0x07), attribute) << "SGR " << sgr << " for attribute " << attribute;
  }
}

TEST(AttributesAfterSgr, ResetsGiveTheConsolesOwnColoursBack) {
  // The console's own colours here: yellow on blue.
  constexpr WORD kOwn = 0x1E;
  const struct {
    const char* parameters;
    WORD from;
    WORD expected;
  } cases[] = {
      {"0", 0x4C, kOwn},     {"", 0x4C, kOwn},    {"39", 0x4C, 0x4E},     {"49", 0x4C, 0x1C},
      {"39;49", 0x4C, kOwn}, {"31", 0x4C, 0x44},  {"44", 0x0C, 0x1C},     {"0;94", 0x70, 0x19},
      {"95;47", 0x00, 0x7D}, {"101", 0x0E, 0xCE}, {"107;30", 0x4C, 0xF0}, {"49", 0xCE, 0x1E},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttributesAfterSgr(c.parameters, c.from, kOwn), c.expected) << c.parameters;
  }
}

// The real console, where there is one: under Wine on a pseudo-terminal
// (tests/windows_run.sh runs these there), or on Windows itself.
class ConsoleDevice : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    console_ = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console_, &mode) == 0) GTEST_SKIP() << "standard error is not a console";
    ReleaseConsoleOutput();
    PrepareConsoleOutput(console_, GetParam());
    SetConsoleCursorPosition(console_, COORD{0, 0});
  }
  void TearDown() override { ReleaseConsoleOutput(); }

  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console_, &screen);
    return screen.dwCursorPosition;
  }
  WORD AttributeAt(SHORT x, SHORT y) const {
    WORD attribute = 0;
    DWORD read = 0;
    ReadConsoleOutputAttribute(console_, &attribute, 1, COORD{x, y}, &read);
    return attribute;
  }
  wchar_t CharacterAt(SHORT x, SHORT y) const {
    wchar_t character = 0;
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console_, &character, 1, COORD{x, y}, &read);
    return character;
  }

  HANDLE console_ = nullptr;
};

TEST_P(ConsoleDevice, AFullRowAndItsLineEndGiveOneLine) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  GetConsoleScreenBufferInfo(console_, &screen);
  const SHORT width = screen.dwSize.X;
  LineText text(static_cast<size_t>(width), 'x');
  text += "\nyz\n" + LineText(static_cast<size_t>(width - 1), 'w') + "\nv";
  DWORD error = 0;
  ASSERT_TRUE(WriteConsoleBytes(console_, text, error)) << error;
  const COORD cursor = Cursor();
  EXPECT_EQ(cursor.X, 1);
  EXPECT_EQ(cursor.Y, 3);
  EXPECT_EQ(CharacterAt(0, 1), L'y');
  EXPECT_EQ(CharacterAt(0, 3), L'v');
}

// Wine's console takes ENABLE_VIRTUAL_TERMINAL_PROCESSING but keeps the
// sequences as characters (the terminal it draws on then obeys them).
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_P(ConsoleDevice, ColoursAndGlyphsLandOnTheirCells) {
  if (GetParam() && UnderWine()) GTEST_SKIP() << "Wine does not interpret virtual-terminal sequences";
  DWORD error = 0;
  // Bright yellow on blue, then a full block in red, then the console's own.
  ASSERT_TRUE(WriteConsoleBytes(console_, "\x1b[93;44mA\x1b[31;40m\xE2\x96\x88\x1b[0mz", error)) << error;
  EXPECT_EQ(AttributeAt(0, 0), 0x1E);
  EXPECT_EQ(CharacterAt(1, 0), L'\x2588');
  EXPECT_EQ(AttributeAt(1, 0), 0x04);
  EXPECT_EQ(CharacterAt(2, 0), L'z');
}

TEST_P(ConsoleDevice, AProgressLineIsDrawnOverTheLastOne) {
  if (GetParam() && UnderWine()) GTEST_SKIP() << "Wine does not interpret virtual-terminal sequences";
  DWORD error = 0;
  ASSERT_TRUE(WriteConsoleBytes(console_, "1/3 files: long-name.ans", error)) << error;
  ASSERT_TRUE(WriteConsoleBytes(console_, "\r\x1b[K2/3 files: b", error)) << error;
  EXPECT_EQ(CharacterAt(0, 0), L'2');
  EXPECT_EQ(CharacterAt(11, 0), L'b');
  EXPECT_EQ(CharacterAt(12, 0), L' ');
  EXPECT_EQ(Cursor().X, 12);
  EXPECT_EQ(Cursor().Y, 0);
}

INSTANTIATE_TEST_SUITE_P(VirtualTerminalOrNot, ConsoleDevice, testing::Bool());

}  // namespace
}  // namespace kromatix
