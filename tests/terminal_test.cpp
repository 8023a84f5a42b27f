// Whole runs of the built binary with its console on a pseudo-terminal:
// what reaches the terminal, byte for byte.

#include <signal.h>
#include <stdio.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

const char kFarewell[] = "bY VELDRUNE . ENJOY thiS GOOd PROG !";
const char kColumnPrompt[] = "NUMbER Of COlUMNS tO CONVERt ? (ENtER=79) ";

const std::vector<std::string> kUtf8Locale = {"LC_ALL=C.UTF-8"};
const std::vector<std::string> kPlainLocale = {"LC_ALL=C"};

BinaryRun RunOnTerminal(const std::string& answers, const ScratchDirectory& dir,
                        const std::vector<std::string>& environment = kUtf8Locale, int columns = 80) {
  RunOptions options;
  options.input = answers;
  options.directory = dir.path;
  options.environment = environment;
  options.terminal = TerminalOptions{};
  options.terminal->columns = columns;
  return RunKromatix(options);
}

// What the terminal received after the answer to the column question.
std::string AfterColumnAnswer(const std::string& console) {
  const size_t prompt = console.find(kColumnPrompt);
  if (prompt == std::string::npos) return "(no column prompt in: " + console + ")";
  return console.substr(console.find("\r\n", prompt) + 2);
}

// The first thing in `bytes` that a terminal would act on, other than the
// console's own line ends (CR LF, as the terminal's line discipline sends
// them) and colour sequences (ESC [ digits and semicolons m); empty if
// none. In UTF-8 the C1 controls are U+0080..U+009F, elsewhere the bytes
// 0x80..0x9F.
std::string StrayControl(const std::string& bytes, bool utf8) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::string where = " at " + std::to_string(i) + " of " + std::to_string(bytes.size());
    if (byte == '\r') {
      if (bytes.compare(i, 2, "\r\n") != 0) return "lone CR" + where;
      ++i;
    } else if (byte == 0x1B) {
      size_t end = i + 1;
      if (end >= bytes.size() || bytes[end] != '[') return "ESC not starting a colour sequence" + where;
      ++end;
      while (end < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
      if (end >= bytes.size() || bytes[end] != 'm') return "escape sequence other than SGR" + where;
      i = end;
    } else if (byte < 0x20 || byte == 0x7F) {
      return "control byte " + std::to_string(byte) + where;
    } else if (utf8 ? byte == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xA0
                    : byte >= 0x80 && byte < 0xA0) {
      return "C1 control" + where;
    }
  }
  return "";
}

std::string Repeated(char c, size_t count) { return std::string(count, c); }

// Bright yellow on blue, cyan on magenta, bright blue on brown, brown on
// black, red on black and light grey on bright red (the blink bit, shown
// bright as iCE-colour boards show it): one of each kind of colour mapping.
const char kColourArt[] =
    "\x1b[0;1;33;44mTITLE\x1b[0m\r\n"
    "\x1b[36;45mcy\x1b[1;34;43mbl\x1b[0;33mbr\r\n"
    "\x1b[31mred\r\n"
    "\x1b[0;5;41mice\r\n";

TEST(Terminal, ColoursAreSgrCodesResetAtEveryLineBreakAndAtTheEnd) {
  ScratchDirectory dir;
  dir.Put("art.ans", kColourArt);
  const BinaryRun run = RunOnTerminal("art.ans\nart.pcb\n6\n", dir);
  EXPECT_EQ(run.status, 0);
  const std::string preview =
      "\x1b[93;44mTITLE\x1b[37;40m \x1b[0m\r\n"
      "\x1b[36;45mcy\x1b[94;43mbl\x1b[33;40mbr\x1b[0m\r\n"
      "\x1b[31;40mred\x1b[37;40m   \x1b[0m\r\n"
      "\x1b[37;101mice\x1b[37;40m   \x1b[0m\r\n";
  // The farewell keeps the last colours, then the terminal gets its own back.
  const std::string ending = "\r\n\x1b[37;40m" + std::string(kFarewell) + "\x1b[0m\r\n";
  EXPECT_EQ(AfterColumnAnswer(run.console), preview + ending);
  // Banner, prompts, answers and report come in the terminal's colours.
  EXPECT_EQ(run.console.find('\x1b'), run.console.find("\x1b[93;44mTITLE"));
  EXPECT_EQ(dir.Get("art.pcb"), "@X1ETITLE@X07 \r\n@X53cy@X69bl@X06br\r\n@X04red@X07   \r\n@XC7ice@X07   \r\n");

  // Elsewhere the same run has no escape sequences and no CR.
  RunOptions plain;
  plain.input = "art.ans\nart.pcb\n6\n";
  plain.directory = dir.path;
  const BinaryRun piped = RunKromatix(plain);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.console.find_first_of("\x1b\r"), std::string::npos) << piped.console;
  EXPECT_NE(piped.console.find("(ENtER=79) 6\nTITLE \ncyblbr\nred   \nice   \n\n"), std::string::npos) << piped.console;
}

TEST(Terminal, ArtBytesShowAsPcGlyphsInUtf8AndAsThemselvesOtherwise) {
  ScratchDirectory dir;
  const std::string art =
      "\xdb\xb0\xb1\xb2\xc9\xcd\xbb\x01\x03\x07\x08\x09\x0c\x7f" + std::string(1, '\0') + "\x9b\x85\xe1\xff";
  dir.Put("art.ans", art + "\r\n");
  const std::string answers = "art.ans\nart.pcb\n19\n";
  const std::string glyphs = "█░▒▓╔═╗☺♥•◘○♀⌂ ¢àß\u00a0";
  const std::string asTheyAre =
      "\xdb\xb0\xb1\xb2\xc9\xcd\xbb"
      "????????"
      "??"
      "\xe1\xff";
  const struct {
    std::vector<std::string> environment;
    std::string shown;
  } cases[] = {
      {kUtf8Locale, glyphs},
      {{"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"}, glyphs},
      {{"LC_ALL=xx_XX.UTF-8"}, glyphs},  // named UTF-8 but not installed
      {kPlainLocale, asTheyAre},
      {{"LC_ALL", "LC_CTYPE", "LANG"}, asTheyAre},
  };
  for (const auto& c : cases) {
    const BinaryRun run = RunOnTerminal(answers, dir, c.environment);
    EXPECT_EQ(run.status, 0);
    // No colour command, so no colour code and no colour on the terminal.
    EXPECT_EQ(AfterColumnAnswer(run.console), c.shown + "\r\n\r\n" + kFarewell + "\r\n") << c.environment[0];
    EXPECT_EQ(dir.Get("art.pcb"), art + "\r\n");
  }

  RunOptions plain;
  plain.input = answers;
  plain.directory = dir.path;
  const BinaryRun piped = RunKromatix(plain);
  EXPECT_NE(piped.console.find("(ENtER=79) 19\n" + art + "\n\n"), std::string::npos) << piped.console;
}

TEST(Terminal, PcbLinesOnAStandardOutputTerminalAreShownNotObeyed) {
  // BEL, BS, FF, SO, SI and 0x9B in the art reach the PCB lines; with no PCB
  // name and standard output on the terminal, they must not act there.
  ScratchDirectory dir;
  dir.Put("art.ans",
          "A\x1b[1;33;44mB\x07\x08\x0c\x0e\x0f\x9b"
          "2J\r\n");
  const std::string answers = "art.ans\n\n10\n";
  const struct {
    std::vector<std::string> environment;
    bool utf8;
    std::string pcbShown;
  } cases[] = {
      {kUtf8Locale, true, "A@X1EB•◘♀♫☼¢2J\r\n"},
      {kPlainLocale, false, "A@X1EB??????2J\r\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.input = answers;
    options.directory = dir.path;
    options.environment = c.environment;
    options.terminal = TerminalOptions{};
    options.terminal->outputOnTerminal = true;
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(StrayControl(run.console, c.utf8), "") << c.environment[0];
    EXPECT_NE(run.console.find(c.pcbShown), std::string::npos) << run.console;
  }
  // Anywhere else the PCB bytes stay exactly as they are.
  RunOptions piped;
  piped.input = answers;
  piped.directory = dir.path;
  EXPECT_EQ(RunKromatix(piped).output,
            "A@X1EB\x07\x08\x0c\x0e\x0f\x9b"
            "2J\r\n");
}

TEST(Terminal, EightyColumnRowsBreakOnceAndSeventyNineColumnRowsToo) {
  ScratchDirectory dir;
  dir.Put("art.ans", "\x1b[44m" + Repeated('a', 80) + "\r\n\x1b[41m" + Repeated('b', 80) + "\r\n");
  const std::string farewell = "\r\n\x1b[37;41m" + std::string(kFarewell) + "\x1b[0m\r\n";
  const struct {
    std::string columns;
    std::string preview;
  } cases[] = {
      // The break is written only when the 81st character comes: a terminal
      // 80 columns wide holds its cursor at the edge until then.
      {"80", "\x1b[37;44m" + Repeated('a', 80) + "\x1b[0m\r\n\x1b[37;41m" + Repeated('b', 80) + "\x1b[0m\r\n"},
      {"", "\x1b[37;44m" + Repeated('a', 79) + "\x1b[0m\r\n\x1b[37;41m" + Repeated('b', 79) + "\x1b[0m\r\n"},
  };
  for (const auto& c : cases) {
    for (const int width : {80, 132}) {
      const BinaryRun run = RunOnTerminal("art.ans\nart.pcb\n" + c.columns + "\n", dir, kUtf8Locale, width);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(AfterColumnAnswer(run.console), c.preview + farewell) << c.columns << " on " << width;
    }
  }
}

TEST(Terminal, NoByteOfTheArtOrOfANameActsOnTheTerminal) {
  ScratchDirectory dir;
  std::string art;  // every byte but the line end, Ctrl-Z and ESC, which the art cannot draw
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\r' && byte != 0x1A && byte != 0x1B) art += static_cast<char>(byte);
  }
  const std::string name =
      "a\x1b]0;owned\x07\x08\xc2\x9b"
      "2J.ans";
  dir.Put(name, "\x1b[1;37;41m" + art.substr(0, 200) + "\r\n\x1b[0;34;47m" + art.substr(200) + "\r\n");
  const struct {
    std::vector<std::string> environment;
    bool utf8;
    std::string nameShown;
  } cases[] = {
      {kUtf8Locale, true, "a?]0;owned???2J.ans"},
      {kPlainLocale, false, "a?]0;owned??\xc2?2J.ans"},
  };
  for (const auto& c : cases) {
    for (const std::string columns : {"80", ""}) {
      const BinaryRun run = RunOnTerminal(name + "\nout\x1b[2J.pcb\n" + columns + "\n", dir, c.environment);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(StrayControl(run.console, c.utf8), "") << columns;
      EXPECT_NE(run.console.find("nom de l'ansi [chemin+ext]: " + c.nameShown + "\r\n"), std::string::npos);
      EXPECT_NE(run.console.find("nom du pcb [chemin+ext]: out?[2J.pcb\r\n"), std::string::npos);
    }
    const BinaryRun missing = RunOnTerminal("missing" + name + "\nx.pcb\n", dir, c.environment);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(StrayControl(missing.console, c.utf8), "");
    EXPECT_NE(
        missing.console.find("\r\nRuntime error 2 at open missing" + c.nameShown + ": No such file or directory.\r\n"),
        std::string::npos)
        << missing.console;
  }
}

TEST(Terminal, FailureStopShowsTheMessageInTheTerminalsColoursAndResets) {
  ScratchDirectory dir;
  // The PCB file fails when it is stored, after the whole preview.
  std::string row;
  for (int i = 0; i < 36; ++i) row += "\x1b[3" + std::to_string(i % 8) + "mab";
  std::string art;
  for (int i = 0; i < 350; ++i) art += row + "\r\n";
  dir.Put("art.ans", art);
  // The same device as /dev/full, made in the folder: a run gone wrong can
  // do no harm to it.
  if (mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device here";
  const BinaryRun run = RunOnTerminal("art.ans\nfull\n\n", dir);
  EXPECT_EQ(run.status, 101);
  // The colours are reset and the line ended before the message.
  const std::string ending = "\x1b[0m\r\n\r\nRuntime error 101 at write full: No space left on device.\r\n";
  EXPECT_EQ(Tail(run.console, ending.size()), ending);
  EXPECT_NE(AfterColumnAnswer(run.console).find("\x1b[31;40mab"), std::string::npos);
}

TEST(Terminal, TypedAnswersAreEchoedOnceByTheTerminalItself) {
  ScratchDirectory dir;
  dir.Put("art.ans", "hi\r\n");
  RunOptions options;
  options.directory = dir.path;
  options.environment = kUtf8Locale;
  TerminalOptions terminal;
  terminal.inputOnTerminal = true;
  terminal.steps = {
      {"nom de l'ansi [chemin+ext]: ", "art.ans\r", 0},
      {"nom du pcb [chemin+ext]: ", "art.pcb\r", 0},
      {kColumnPrompt, "\x04", 0},  // Ctrl-D: the end of input, an empty answer
  };
  options.terminal = terminal;
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.console.find("nom de l'ansi [chemin+ext]: art.ans\r\nnom du pcb [chemin+ext]: art.pcb\r\n"
                             "SCAN FILE .... WAIT .....\r\n1 liNES !\r\n"),
            std::string::npos)
      << run.console;
  // After Ctrl-D the cursor is still on the prompt line: the console ends it.
  EXPECT_EQ(AfterColumnAnswer(run.console), "hi" + Repeated(' ', 77) + "\r\n\r\n" + kFarewell + "\r\n");
  EXPECT_EQ(dir.Get("art.pcb"), "hi" + Repeated(' ', 77) + "\r\n");
}

TEST(Terminal, InterruptAtAPromptEndsTheRunAndKeepsNoFile) {
  ScratchDirectory dir;
  dir.Put("art.ans", kColourArt);
  RunOptions options;
  options.input = "art.ans\nart.pcb\n";
  options.directory = dir.path;
  options.keepInputOpen = true;  // the run waits at the column question
  options.terminal = TerminalOptions{};
  options.terminal->steps = {{kColumnPrompt, "", SIGINT}};
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"});
  EXPECT_EQ(StrayControl(run.console, false), "");
}

}  // namespace
}  // namespace kromatix_tests
