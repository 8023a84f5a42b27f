/*
 * Drives the console through its public calls and compares the exact bytes it produces. The
 * fixture opens a console with no descriptor, so output gathers in console.output, and answers
 * come from a string. Tests then switch the terminal and UTF-8 flags to choose between raw and
 * translated output. The last test attaches a pipe instead, to see when bytes are really
 * delivered.
 */
#include "textio/console/text_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

class ConsoleInMemory : public ::testing::Test {
 protected:
  // The flags are set last because OpenMemoryConsole replaces the whole console with a fresh one.
  // For the same reason a second Open starts with empty output, column 0 and no colours. The
  // answers are copied to a member so that their bytes outlive this call.
  void Open(const std::string& answers, bool terminal = false, bool utf8 = false) {
    input_ = answers;
    OpenInputMemory(answerInput, input_, "answers");
    OpenMemoryConsole(console, answerInput);
    console.terminal = terminal;
    console.utf8 = utf8;
  }
  InputBuffer answerInput;
  TextConsole console;

 private:
  std::string input_;
};

TEST_F(ConsoleInMemory, ReadsAnswersAndEchoesThem) {
  Open("first\nsecond\r\n\nlast");
  LineText answer;
  // "last" has no line end and is still an answer; the two empty ones after it are reads at the
  // end of input, each echoed as a bare line end.
  const char* expected[] = {"first", "second", "", "last", "", ""};
  for (const char* want : expected) {
    ReadLine(console, answer);
    EXPECT_EQ(answer, want);
  }
  EXPECT_EQ(console.output, "first\nsecond\n\nlast\n\n\n");
}

TEST_F(ConsoleInMemory, WrapsAtThe81stCharacterButALineEndedAtColumn80LeavesAnEmptyLine) {
  Open("");
  for (int i = 0; i < 80; ++i) WriteChar(console, 'a');
  EXPECT_EQ(console.output, std::string(80, 'a'));  // no line end until more comes
  WriteChar(console, 'b');
  EXPECT_EQ(console.output, std::string(80, 'a') + "\nb");

  // Ends the line that holds 'b'; clearing the output alone would leave the column at 1, and the
  // wrap below would come one character early.
  EndLine(console);
  console.output.clear();
  for (int i = 0; i < 79; ++i) WriteChar(console, 'c');
  WriteChar(console, 'c');
  EndLine(console);  // the console had moved on by itself: this is an empty line
  WriteText(console, "x");
  // EndLine writes the break still owed by the full row and then its own, hence two line ends.
  EXPECT_EQ(console.output, std::string(79, 'c') + "c\n\nx");
}

TEST_F(ConsoleInMemory, PlainOutputHasNoEscapesAndRawBytes) {
  Open("");
  SetForeground(console, 14);
  SetBackground(console, 1);
  WriteChar(console, 0xDB);
  WriteChar(console, 0x07);
  WriteChar(console, 0x1B);
  EndLine(console);
  CloseConsole(console);
  // Without a terminal, BeforeCharacter returns before it looks at the colours, so none count as
  // shown and closing has nothing to reset.
  EXPECT_EQ(console.output, "\xdb\x07\x1b\n");
}

TEST_F(ConsoleInMemory, TerminalColoursAreResetAroundLineBreaks) {
  Open("", true, true);
  SetForeground(console, 14);
  SetBackground(console, 1);
  WriteChar(console, 'A');
  WriteChar(console, 'B');
  SetForeground(console, 4);
  SetBackground(console, 6);
  WriteChar(console, 'C');
  EndLine(console);
  WriteChar(console, 'D');
  SetForeground(console, 7);
  SetBackground(console, 0);
  WriteChar(console, 'E');
  // A background of 8 or more is the bright one.
  SetBackground(console, 12);
  WriteChar(console, 'F');
  CloseConsole(console);
  // Foreground 14 is bright 6, which the colour table turns into 3, giving 93; background 1
  // becomes 4, giving 44. B repeats no sequence because its colours are already shown. The line
  // end resets them, so D needs the same sequence as C again.
  EXPECT_EQ(console.output, "\x1b[93;44mAB\x1b[31;43mC\x1b[0m\n\x1b[31;43mD\x1b[37;40mE\x1b[37;101mF\x1b[0m");
}

TEST_F(ConsoleInMemory, TerminalShowsGlyphsAndNoControls) {
  Open("", true, true);
  // 0x0A is art here, not a line end: it takes a column like the others.
  const uint8_t bytes[] = {0xDB, 0xB0, 0xB1, 0xB2, 0x01, 0x7F, 0x00, 0x1B, 0x07, 0x0A, 'a'};
  for (uint8_t byte : bytes) WriteChar(console, byte);
  EXPECT_EQ(console.output, "█░▒▓☺⌂ ←•◙a");

  Open("", true, false);
  for (uint8_t byte : bytes) WriteChar(console, byte);
  EXPECT_EQ(console.output,
            "\xdb\xb0\xb1\xb2"
            "??????a");
}

TEST_F(ConsoleInMemory, TerminalShowsNamesReadablyAndWithoutControls) {
  // Malformed input is taken one byte at a time, so the 2, 3 and 4 bad bytes of the fifth case
  // give nine marks, while a well-formed C1 control such as C2 9B gives one. That literal is split
  // before "2J" because the 2 would otherwise be read as part of the hex escape.
  const struct {
    bool terminal;
    bool utf8;
    std::string text;
    std::string shown;
  } cases[] = {
      {true, true, "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x98\x80"},
      {true, true, "a\x1b[2J\x07\x08\x7f", "a?[2J???"},
      {true, true,
       "\xc2\x9b"
       "2J \xc2\x85 \xc2\xa0",
       "?2J ? \xc2\xa0"},                                                 // UTF-8 C1 controls
      {true, true, "\x9b\xe9t\xc3", "??t?"},                              // not UTF-8 at all
      {true, true, "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", "?????????"},  // overlong, surrogate, too high
      {true, false, "caf\xe9 \x9b\x85\x1b\x07", "caf\xe9 ????"},
      {false, false, "a\x1b[2J\x9b\x07", "a\x1b[2J\x9b\x07"},
  };
  for (const auto& c : cases) {
    Open("", c.terminal, c.utf8);
    WriteText(console, c.text);
    EXPECT_EQ(console.output, c.shown) << c.text;
  }
}

TEST_F(ConsoleInMemory, TerminalCountsAUtf8CharacterAsOneColumn) {
  Open("", true, true);
  // The 78 letters and two characters fill 80 columns with 83 bytes. Counting bytes would put the
  // break after the first of the two, not before "y".
  WriteText(console, std::string(78, 'x') + "\xc3\xa9\xe2\x96\x88" + "y");
  EXPECT_EQ(console.output, std::string(78, 'x') + "\xc3\xa9\xe2\x96\x88\ny");
}

TEST_F(ConsoleInMemory, TerminalDeliversEachFlushedCharacterAtOnce) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const auto pending = [&] {
    char bytes[64];
    const ssize_t got = read(pipeEnds[0], bytes, sizeof bytes);
    return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : std::string();
  };
  // The write end stays open in this process, so a blocking read on an empty pipe would hang; this
  // way it fails and pending() gives an empty string.
  ASSERT_EQ(fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK), 0);

  Open("answer\n", true, true);
  // Set after Open, which puts the descriptor back to -1.
  console.outputFd = pipeEnds[1];
  SetForeground(console, 14);
  SetBackground(console, 1);
  WriteChar(console, 0xDB);
  Flush(console);
  EXPECT_EQ(pending(), "\x1b[93;44m\xe2\x96\x88");
  WriteChar(console, 'x');
  Flush(console);
  EXPECT_EQ(pending(), "x");

  Open("answer\n");  // elsewhere the output waits for the next question
  console.outputFd = pipeEnds[1];
  WriteChar(console, 'y');
  Flush(console);
  EXPECT_EQ(pending(), "");
  LineText answer;
  ReadLine(console, answer);
  // ReadLine delivers before it reads, so the echoed answer comes too late for this delivery and
  // stays in the buffer.
  EXPECT_EQ(pending(), "y");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
}  // namespace kromatix
