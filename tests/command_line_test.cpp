// The command line through the built binary: options and their statuses,
// batches with failures, PCB names, --show, the progress line, interrupts
// in the middle of a batch and --preview.

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

// Second line of each usage error as a pipe receives it. On a terminal the line end arrives as CR
// LF, so UsageErrorsShowNoControlOnATerminal spells the text out again with "\r\n".
const char kTry[] = "Try 'kromatix --help'.\n";
// Stands in for an old PCB file. The derived-name test expects it to be replaced, the interrupt
// test expects it back byte for byte.
const char kKept[] = "precious\r\n";
// Given to runs whose expected text holds UTF-8 glyphs or depends on the width of a character.
// Without it those results would hang on the locale of whoever starts the tests.
const std::vector<std::string> kUtf8Locale = {"LC_ALL=C.UTF-8"};

// Bright yellow on blue, cyan on magenta, bright blue on brown, brown on
// black and red on black.
const char kColourArt[] =
    "\x1b[0;1;33;44mTITLE\x1b[0m\r\n"
    "\x1b[36;45mcy\x1b[1;34;43mbl\x1b[0;33mbr\r\n"
    "\x1b[31mred\r\n";

// `options` is taken by value, and its arguments and directory are overwritten here, so a caller
// sets only the other members, such as input, environment or outputFile.
BinaryRun RunIn(const ScratchDirectory& dir, const std::vector<std::string>& arguments, RunOptions options = {}) {
  options.arguments = arguments;
  options.directory = dir.path;
  return RunKromatix(options);
}

// Standard error goes to a terminal of `columns` width. Standard output stays apart in
// `run.output` unless `outputOnTerminal` is set, in which case it arrives in `run.console` too.
// The terminal turns each LF into CR LF, so expected console texts end their lines in "\r\n" here
// and in "\n" with RunIn.
BinaryRun RunOnTerminal(const ScratchDirectory& dir, const std::vector<std::string>& arguments,
                        bool outputOnTerminal = false, int columns = 80) {
  RunOptions options;
  options.environment = kUtf8Locale;
  // Has to be set before the next two lines reach through it. Leaving it unset is what makes a run
  // use pipes.
  options.terminal = TerminalOptions{};
  options.terminal->outputOnTerminal = outputOnTerminal;
  options.terminal->columns = columns;
  return RunIn(dir, arguments, options);
}

// The PCB that `art` alone gives, in a folder of its own, with `arguments`
// before the file name.
std::string PcbAlone(const std::string& art, const std::vector<std::string>& arguments = {}) {
  // The separate folder keeps art.ans and art.pcb from meeting files of the same names in the
  // caller's folder, so this may be called while another ScratchDirectory is in use.
  ScratchDirectory alone;
  alone.Put("art.ans", art);
  std::vector<std::string> all = arguments;
  all.push_back("art.ans");
  const BinaryRun run = RunIn(alone, all);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns a string. After a failure the caller's comparison still runs.
  EXPECT_EQ(run.status, 0) << run.console;
  return alone.Get("art.pcb");
}

// Counts line feeds, so a last line without one is not counted: "a\nb" gives 1.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each row runs in a fresh folder that holds the same three arts, and `kind` picks the checks. A
// converting row must add exactly its one PCB file and print nothing; help, version and usage rows
// must leave the folder as it was.
TEST(CommandLine, OptionTable) {
  enum Kind { kConverts, kHelp, kVersion, kUsage };
  const struct {
    std::vector<std::string> arguments;
    Kind kind;
    std::string pcb;  // kConverts: the file written and its bytes
    std::string pcbBytes;
    std::string mentioned;  // kUsage: the first line names what was wrong
  } cases[] = {
      {{"--help"}, kHelp, "", "", ""},
      {{"-h"}, kHelp, "", "", ""},
      {{"-h", "a.ans"}, kHelp, "", "", ""},
      {{"--version"}, kVersion, "", "", ""},
      {{"-V"}, kVersion, "", "", ""},
      // 80 columns by default, written with the row's trailing blanks left out.
      {{"a.ans"}, kConverts, "a.pcb", "abcdef\r\n", ""},
      {{"a.ans", "-c", "79"}, kConverts, "a.pcb", "abcdef" + std::string(73, ' ') + "\r\n", ""},
      {{"-c", "3", "a.ans"}, kConverts, "a.pcb", "abc\r\n", ""},
      {{"-c3", "a.ans"}, kConverts, "a.pcb", "abc\r\n", ""},
      {{"-c", "0004", "a.ans"}, kConverts, "a.pcb", "abcd\r\n", ""},
      {{"--columns=1", "a.ans"}, kConverts, "a.pcb", "a\r\n", ""},
      {{"a.ans", "--columns", "80"}, kConverts, "a.pcb", "abcdef\r\n", ""},
      {{"-q", "-c", "4", "-o", "out.pcb", "a.ans"}, kConverts, "out.pcb", "abcd\r\n", ""},
      {{"--output=out.pcb", "-c2", "a.ans"}, kConverts, "out.pcb", "ab\r\n", ""},
      {{"-c2", "-d", "sub", "a.ans"}, kConverts, "sub/a.pcb", "ab\r\n", ""},
      {{"--quiet", "-c2", "--directory=sub", "--", "a.ans"}, kConverts, "sub/a.pcb", "ab\r\n", ""},
      {{"-c2", "--", "-q.ans"}, kConverts, "-q.pcb", "ab\r\n", ""},
      // Each refused column count is in ParseCommandLine's own test.
      {{"-c", "", "a.ans"}, kUsage, "", "", "''"},
      {{"-x", "a.ans"}, kUsage, "", "", "-x"},
      {{"--colour", "a.ans"}, kUsage, "", "", "--colour"},
      {{"a.ans", "-c"}, kUsage, "", "", "-c"},
      {{"-q"}, kUsage, "", "", ""},
      {{"-c", "40"}, kUsage, "", "", ""},
      {{"--preview", "-o", "out.pcb"}, kUsage, "", "", ""},
      {{"-o", "out.pcb", "a.ans", "b.ans"}, kUsage, "", "", "-o"},
      {{"-o", "-", "a.ans", "a.ans"}, kUsage, "", "", "-o"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
    SCOPED_TRACE(shown);
    ScratchDirectory dir;
    dir.Put("a.ans", "abcdef\r\n");
    dir.Put("b.ans", "b\r\n");
    dir.Put("-q.ans", "abcdef\r\n");
    mkdir((dir / "sub").c_str(), 0755);
    // Taken after the arts and "sub" are in place, so that any difference afterwards is the run's
    // own doing.
    const std::vector<std::string> before = dir.Entries();
    const BinaryRun run = RunIn(dir, c.arguments);
    if (c.kind == kConverts) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.console, "");
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(dir.Get(c.pcb), c.pcbBytes);
      // That file and no other.
      std::vector<std::string> after = before;
      // Entries() lists the top level only. "out.pcb" is therefore added to the expected list,
      // while "sub/a.pcb" lies within "sub", which is listed already; its bytes were compared just
      // above.
      if (c.pcb.find('/') == std::string::npos) after.push_back(c.pcb);
      // Entries() is compared in sorted order and push_back puts the new name last: "a.pcb" has to
      // move up between "a.ans" and "b.ans".
      std::sort(after.begin(), after.end());
      EXPECT_EQ(dir.Entries(), after);
      continue;
    }
    // Nothing else converts or writes anything.
    EXPECT_EQ(dir.Entries(), before);
    // The listing above does not look inside "sub", so a PCB file written there by mistake needs a
    // check of its own.
    EXPECT_FALSE(dir.Exists("sub/a.pcb"));
    if (c.kind == kHelp) {
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.output.starts_with("Usage: kromatix [OPTION]... FILE...\n")) << run.output;
      for (const char* option :
           {"--output", "--directory", "--columns", "--preview", "--quiet", "--show", "--help", "--version"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
      }
      EXPECT_EQ(run.console, "");
    } else if (c.kind == kVersion) {
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.output.starts_with("kromatix ")) << run.output;
      // The name and version, then the copyright and the licence.
      EXPECT_NE(run.output.find("\nCopyright (C) "), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("\nLicense MIT: "), std::string::npos) << run.output;
      EXPECT_TRUE(run.output.ends_with("There is NO WARRANTY, to the extent permitted by law.\n")) << run.output;
      EXPECT_EQ(run.console, "");
    } else {
      EXPECT_EQ(run.status, 64);
      EXPECT_EQ(run.output, "");
      // ASSERT leaves the whole test, not just this row. The checks below split the text at its
      // first line feed and look at its end, which means little unless there are exactly two
      // lines.
      ASSERT_EQ(LineCount(run.console), 2u) << run.console;
      const std::string first = run.console.substr(0, run.console.find('\n'));
      EXPECT_TRUE(first.starts_with("kromatix: ")) << first;
      EXPECT_NE(first.find(c.mentioned), std::string::npos) << first;
      EXPECT_TRUE(run.console.ends_with(kTry)) << run.console;
    }
  }
}

// Every row reaches its input file again under another name for the PCB, given by -o or derived
// from the FILE argument. The message must name the PCB as the program arrived at it: "-d ." with
// "sub/../art.pcb" keeps the base name and gives "./art.pcb".
TEST(CommandLine, APcbThatWouldReplaceItsOwnInputIsRefusedHoweverItIsNamed) {
  const std::string art = "\x1b[32mart\r\n";
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    std::string failingName;
  } spellings[] = {
      {"-o with another spelling", {"-o", "./art.ans", "art.ans"}, "./art.ans"},
      {"-o through the folder", {"--output=sub/../art.ans", "art.ans"}, "sub/../art.ans"},
      {"a link named as the PCB", {"linked.ans"}, "linked.pcb"},
      {"a hard link named as the PCB", {"hard.ans"}, "hard.pcb"},
      {"-d onto the folder itself", {"-d", ".", "sub/../art.pcb"}, "./art.pcb"},
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling.how);
    ScratchDirectory dir;
    dir.Put("art.ans", art);
    dir.Put("art.pcb", art);
    // "sub/../art.ans" only resolves if "sub" exists. Without the folder the rows that go through
    // it would fail for a different reason.
    mkdir((dir / "sub").c_str(), 0755);
    dir.Put("hard.ans", art);
    // Both names belong to one inode and neither is a link to the other, so comparing resolved
    // paths would not show that they are the same file. ASSERT, since without the link hard.ans
    // would simply convert.
    ASSERT_EQ(link((dir / "hard.ans").c_str(), (dir / "hard.pcb").c_str()), 0);
    // The target is relative to the folder that holds the link, so both links lead to this
    // folder's art.ans, whatever the working directory of the test is.
    ASSERT_EQ(symlink("art.ans", (dir / "linked.pcb").c_str()), 0);
    ASSERT_EQ(symlink("art.ans", (dir / "linked.ans").c_str()), 0);
    const std::vector<std::string> before = dir.Entries();
    const BinaryRun run = RunIn(dir, spelling.arguments);
    EXPECT_EQ(run.status, 105);
    EXPECT_EQ(run.console,
              "kromatix: " + spelling.failingName + ": PCB file would replace its own input (error 105)\n");
    // The message alone does not prove the art survived, as opening the PCB for writing could
    // already have emptied it. Reading hard.ans covers hard.pcb as well, since they share their
    // contents.
    EXPECT_EQ(dir.Get("art.ans"), art);
    EXPECT_EQ(dir.Get("art.pcb"), art);
    EXPECT_EQ(dir.Get("hard.ans"), art);
    EXPECT_EQ(dir.Entries(), before);
  }
}

// The rows fix the naming rule. The last extension is replaced, in capitals if it has no small
// letter (X.A1 gives X.PCB, f.Ans gives f.pcb). A leading dot starts no extension, so .ans gives
// .ans.pcb, and a bare final dot is used up, so e. gives e.pcb.
TEST(CommandLine, EachFileGetsItsDerivedPcbName) {
  ScratchDirectory dir;
  // The dot in the folder's name is the point: cutting "v.1/readme" at its last dot would give
  // "v.pcb" instead of "v.1/readme.pcb".
  mkdir((dir / "v.1").c_str(), 0755);
  // clang-format off
  const struct {
    const char* art;
    const char* pcb;
  } names[] = {
      {"MENU.ANS", "MENU.PCB"}, {"d.e.ans", "d.e.pcb"}, {".ans", ".ans.pcb"},    {"readme", "readme.pcb"},
      {"X.A1", "X.PCB"},        {"f.Ans", "f.pcb"},     {"e.", "e.pcb"},         {"v.1/readme", "v.1/readme.pcb"},
  };
  // clang-format on
  std::vector<std::string> files;
  // The folder counts as one entry and its contents are not listed, which is why the loop leaves
  // out names that start with "v.1/". Their PCB file is still compared at the end.
  std::vector<std::string> expected = {"v.1"};
  for (const auto& name : names) {
    // Each art contains its own name, so PCB files written under each other's names would be
    // noticed.
    dir.Put(name.art, std::string("\x1b[35m") + name.art + "\r\n");
    files.push_back(name.art);
    if (!std::string(name.art).starts_with("v.1/")) {
      expected.push_back(name.art);
      expected.push_back(name.pcb);
    }
  }
  std::sort(expected.begin(), expected.end());
  // An old PCB file from an earlier run is simply replaced.
  dir.Put("MENU.PCB", kKept);
  // All the names go into a single run, so a new row must not derive a PCB name that another row
  // already has: the second file would be refused with status 106.
  const BinaryRun run = RunIn(dir, files);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(dir.Entries(), expected);
  for (const auto& name : names) {
    EXPECT_EQ(dir.Get(name.pcb), PcbAlone(std::string("\x1b[35m") + name.art + "\r\n")) << name.pcb;
  }
}

// Whatever the route, the bytes must equal the PCB of the same art converted from a named file at
// 20 columns. The last row shows that -d does not apply to standard input: its PCB still goes to
// standard output.
TEST(CommandLine, StandardInputAndOutputAsFileAndPcb) {
  const std::string art = "\x1b[1;36mfrom a pipe\r\n";
  const std::string pcb = PcbAlone(art, {"-c", "20"});
  const struct {
    std::vector<std::string> arguments;
    bool artOnInput;
    std::string pcbFile;  // empty: the PCB is standard output
  } cases[] = {
      {{"-c", "20", "-"}, true, ""},
      {{"-c", "20", "-o", "-", "art.ans"}, false, ""},
      {{"-c", "20", "-o", "out.pcb", "-"}, true, "out.pcb"},
      {{"-c", "20", "-d", "sub", "-"}, true, ""},
  };
  for (const auto& c : cases) {
    // The last two arguments tell the rows apart. Taking them needs at least two in every row.
    SCOPED_TRACE(c.arguments[c.arguments.size() - 2] + " " + c.arguments.back());
    ScratchDirectory dir;
    // When the art comes through standard input, art.ans holds other text, so a run that read the
    // file instead would give a different PCB.
    dir.Put("art.ans", c.artOnInput ? "not this\r\n" : art);
    mkdir((dir / "sub").c_str(), 0755);
    RunOptions options;
    if (c.artOnInput) options.input = art;
    const BinaryRun run = RunIn(dir, c.arguments, options);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, "");
    std::vector<std::string> entries = {"art.ans", "sub"};
    if (c.pcbFile.empty()) {
      EXPECT_EQ(run.output, pcb);
    } else {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(dir.Get(c.pcbFile), pcb);
      entries.push_back(c.pcbFile);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(dir.Entries(), entries);
  }
}

// In each row two inputs lead to the same PCB file. The first is converted and the second refused,
// with the name derived from the second argument: "sub/../sub/a.ans" is reported as
// "sub/../sub/a.pcb" although the file written was sub/a.pcb.
TEST(CommandLine, DirectoryTakesTheBaseNameAndNeverOverwritesAPcbOfTheSameRun) {
  const std::string first = "\x1b[31mfirst\r\n";
  const std::string second = "\x1b[32msecond\r\n";
  const std::string firstPcb = PcbAlone(first);
  const struct {
    std::vector<std::string> arguments;
    std::string pcb;
    std::string refusedName;
  } cases[] = {
      {{"-d", "out", "sub/a.ans", "other/a.ans"}, "out/a.pcb", "out/a.pcb"},
      {{"--directory=out/", "sub/a.ans", "other/a.txt"}, "out/a.pcb", "out/a.pcb"},
      {{"sub/a.ans", "sub/a.txt"}, "sub/a.pcb", "sub/a.pcb"},
      {{"sub/a.ans", "sub/../sub/a.ans"}, "sub/a.pcb", "sub/../sub/a.pcb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    ScratchDirectory dir;
    for (const char* folder : {"sub", "other", "out"}) mkdir((dir / folder).c_str(), 0755);
    dir.Put("sub/a.ans", first);
    dir.Put("sub/a.txt", second);
    dir.Put("other/a.ans", second);
    dir.Put("other/a.txt", second);
    const BinaryRun run = RunIn(dir, c.arguments);
    EXPECT_EQ(run.status, 106);
    EXPECT_EQ(run.console, "kromatix: " + c.refusedName + ": PCB file already written by this run (error 106)\n");
    // The two arts differ in text and colour, so these bytes show that the PCB is the first file's
    // and was not written again by the second.
    EXPECT_EQ(dir.Get(c.pcb), firstPcb);
    EXPECT_FALSE(dir.Exists("other/a.pcb"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"other", "out", "sub"}));
  }
  // The same folder for files with different names is no refusal at all.
  ScratchDirectory dir;
  for (const char* folder : {"sub", "out"}) mkdir((dir / folder).c_str(), 0755);
  dir.Put("sub/a.ans", first);
  dir.Put("b.ans", second);
  const BinaryRun run = RunIn(dir, {"-d", "out", "sub/a.ans", "b.ans"});
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(dir.Get("out/a.pcb"), firstPcb);
  EXPECT_EQ(dir.Get("out/b.pcb"), PcbAlone(second));
  EXPECT_FALSE(dir.Exists("sub/a.pcb"));
  EXPECT_FALSE(dir.Exists("b.pcb"));
}

// Art that leaves everything changed behind it: colours, blink, the cursor
// far down and saved, and more rows than the screen holds.
std::string ArtThatLeavesStateBehind() {
  // ESC[s saves the cursor just after "state", in the first row. If that position outlived the
  // file, the ESC[u in one of the arts that follow would return there and its text would land in
  // the wrong column.
  std::string art = "\x1b[1;5;33;41mstate\x1b[s\x1b[200B\x1b[70Cfar";
  // The 400 line ends exceed the 350 rows named in the expected warning, so this art is always
  // cut.
  for (int row = 0; row < 400; ++row)
    art += "\x1b[3" + std::to_string(row % 8) + "mrow " + std::to_string(row) + "\r\n";
  // Ends in reverse video on blue with no reset, so that a next file without colours of its own
  // would show any that leaked.
  return art + "\x1b[7;44m";
}

TEST(CommandLine, EachFileIsConvertedAsIfItWereAlone) {
  const std::string before = ArtThatLeavesStateBehind();
  // Text in no colour, a restored cursor, a move up from the first row.
  const std::vector<std::string> afters = {"plain\r\n", "\x1b[uafter\x1b[Aup\r\n", "\x1b[0;32mgreen\x1b[5Bdown\r\n"};
  for (const std::string& after : afters) {
    SCOPED_TRACE(after);
    ScratchDirectory dir;
    dir.Put("a.ans", before);
    dir.Put("b.ans", after);
    const BinaryRun run = RunIn(dir, {"-c", "80", "--rows=350", "a.ans", "b.ans"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "kromatix: a.ans: cut at 350 rows\n");
    EXPECT_EQ(dir.Get("a.pcb"), PcbAlone(before, {"-c", "80", "--rows=350"}));
    EXPECT_EQ(dir.Get("b.pcb"), PcbAlone(after, {"-c", "80", "--rows=350"}));
  }
  // Quiet drops the warning; the cut art still counts as converted. The
  // command line's screen of 10,000 rows holds it whole.
  ScratchDirectory dir;
  dir.Put("a.ans", before);
  const BinaryRun quiet = RunIn(dir, {"-q", "--rows", "350", "a.ans"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.console, "");
  EXPECT_EQ(dir.Get("a.pcb"), PcbAlone(before, {"--rows=350"}));
  const BinaryRun whole = RunIn(dir, {"a.ans"});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.console, "");
  EXPECT_NE(dir.Get("a.pcb").find("row 399"), std::string::npos);
  EXPECT_EQ(PcbAlone(before, {"--rows=350"}).find("row 399"), std::string::npos);
}

TEST(CommandLine, ShowWritesThePcbInItsColoursTheSameOnATerminalAndInAFile) {
  ScratchDirectory dir;
  // A title, a block glyph, a row of exactly 80 and one that breaks at 80,
  // a code in lower case and a control byte, both shown as art, and a
  // bright background (the blink bit), shown bright as iCE-colour boards
  // show it.
  dir.Put("menu.pcb", "@X1Etitle\xdb\r\n@X07" + std::string(80, 'a') + "\r\n" + std::string(85, 'b') +
                          "\r\n@X4fno\x07\r\n@XC8ice@X07\r\n");
  const std::string shown = "\x1b[93;44mtitle█\x1b[0m\n\x1b[37;40m" + std::string(80, 'a') + "\x1b[0m\n\x1b[37;40m" +
                            std::string(80, 'b') + "\x1b[0m\n\x1b[37;40mbbbbb\x1b[0m\n" +
                            "\x1b[37;40m@X4fno•\x1b[0m\n" + "\x1b[90;101mice\x1b[0m\n";
  std::string onTerminal;
  for (size_t at = 0; at < shown.size(); ++at)
    onTerminal += shown[at] == '\n' ? std::string("\r\n") : shown.substr(at, 1);

  const BinaryRun terminal = RunOnTerminal(dir, {"--show", "menu.pcb"}, true);
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(terminal.console, onTerminal);

  RunOptions toFile;
  toFile.environment = kUtf8Locale;
  toFile.outputFile = dir / "menu.txt";
  const BinaryRun file = RunIn(dir, {"--show", "menu.pcb"}, toFile);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.console, "");
  EXPECT_EQ(dir.Get("menu.txt"), shown);

  // A missing file among others: its line, the others still shown, each
  // in the colours it would have alone.
  dir.Put("one.pcb", "@X1Eone\r\n");
  dir.Put("plain.pcb", "plain\r\n");
  RunOptions piped;
  piped.environment = kUtf8Locale;
  const BinaryRun missing = RunIn(dir, {"--show", "one.pcb", "gone.pcb", "plain.pcb", "menu.pcb"}, piped);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.console, "kromatix: gone.pcb: No such file or directory (error 2)\n");
  EXPECT_EQ(missing.output, "\x1b[93;44mone\x1b[0m\nplain\n" + shown);
}

// Each update returns to column 1 and erases the line (CR, ESC[K) before drawing. An error line
// first erases the progress line, then ends with a line feed, so it stays on screen and the next
// update starts below it. The counts and the closing summary appear only for several files: the
// row with one FILE shows its error alone.
TEST(CommandLine, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
  const std::string missingLine = "kromatix: missing.ans: No such file or directory (error 2)";
  // clang-format off
  const struct {
    std::vector<std::string> arguments;
    // At 30 columns, "1/3 files, 0 failed: " takes 21 and "missing." 8, which makes 29: the last
    // column stays free.
    int terminalColumns;  // 0: standard error is a pipe
    std::string console;
  } cases[] = {
      {{"a.ans", "missing.ans", "b.ans"},
       80,
       "\r\x1b[K0/3 files, 0 failed: a.ans"
       "\r\x1b[K1/3 files, 0 failed: missing.ans"
       "\r\x1b[K" + missingLine + "\r\n"
       "\r\x1b[K2/3 files, 1 failed: b.ans"
       "\r\x1b[K"
       "2 converted, 1 failed\r\n"},
      // Never longer than the terminal's line, or it could not be redrawn.
      {{"a.ans", "missing.ans", "b.ans"},
       30,
       "\r\x1b[K0/3 files, 0 failed: a.ans"
       "\r\x1b[K1/3 files, 0 failed: missing."
       "\r\x1b[K" + missingLine + "\r\n"
       "\r\x1b[K2/3 files, 1 failed: b.ans"
       "\r\x1b[K"
       "2 converted, 1 failed\r\n"},
      {{"-q", "a.ans", "missing.ans", "b.ans"}, 80, missingLine + "\r\n"},
      {{"a.ans", "missing.ans", "b.ans"}, 0, missingLine + "\n"},
      {{"missing.ans", "-c", "5"}, 80, missingLine + "\r\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " on a terminal of " + std::to_string(c.terminalColumns));
    ScratchDirectory dir;
    dir.Put("a.ans", "\x1b[31ma\r\n");
    dir.Put("b.ans", "\x1b[32mb\r\n");
    const BinaryRun run =
        c.terminalColumns > 0 ? RunOnTerminal(dir, c.arguments, false, c.terminalColumns) : RunIn(dir, c.arguments);
    // The status is that of the missing file, even though b.ans after it was converted.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, c.console);
    // The row for a single missing file ends with "5" and names neither a.ans nor b.ans, so no PCB
    // may appear there. In all other rows the failure in the middle must not stop the files around
    // it.
    const bool batch = c.arguments.back() == "b.ans";
    EXPECT_EQ(dir.Exists("a.pcb"), batch);
    EXPECT_EQ(dir.Exists("b.pcb"), batch);
  }
}

// Wide characters take two columns of the progress line, so a name of them
// is cut where the line would otherwise wrap and leave its start behind.
TEST(CommandLine, ProgressLineCountsTerminalColumns) {
  if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here to tell the widths";
  // The locale belongs to the whole test process, so it is put back before other tests run. The
  // binary takes its own from the environment that RunOnTerminal passes.
  setlocale(LC_CTYPE, "C");
  ScratchDirectory dir;
  const std::string wide = "\xE4\xB8\xAD";  // U+4E2D, two columns
  // Five of these characters take 10 columns but 15 bytes, so a program that counted bytes or
  // characters would cut the name at another place.
  dir.Put(wide + wide + wide + wide + wide + ".ans", "w\r\n");
  dir.Put("b.ans", "b\r\n");
  const BinaryRun run = RunOnTerminal(dir, {wide + wide + wide + wide + wide + ".ans", "b.ans"}, false, 30);
  EXPECT_EQ(run.status, 0);
  // 21 columns of counts, then four wide characters: 29 of the 30.
  EXPECT_EQ(run.console, "\r\x1b[K0/2 files, 0 failed: " + wide + wide + wide + wide +
                             "\r\x1b[K1/2 files, 0 failed: b.ans"
                             "\r\x1b[K2 converted, 0 failed\r\n");
}

// A refused option or -c value is shown as names are: its controls as "?"
// on a terminal, its bytes unchanged elsewhere. A hostile file name read as
// an option (kromatix *.ans) is the same case as a typed one.
TEST(CommandLine, UsageErrorsShowNoControlOnATerminal) {
  // Only the control itself becomes "?", and the printable rest stays readable: ESC[2J is shown as
  // "?[2J". The lone byte 9B counts as a control as well.
  const struct {
    std::vector<std::string> arguments;
    std::string onTerminal;  // the first line
    std::string elsewhere;
  } cases[] = {
      {{"--\x1b]2;owned\x07.ans", "a.ans"},
       "kromatix: invalid option '--?]2;owned?.ans'",
       "kromatix: invalid option '--\x1b]2;owned\x07.ans'"},
      {{"-c", "4\x1b[2J", "a.ans"},
       "kromatix: invalid number of columns '4?[2J' (1 to 80)",
       "kromatix: invalid number of columns '4\x1b[2J' (1 to 80)"},
      {{"-\x9b", "a.ans"}, "kromatix: invalid option '-?'", "kromatix: invalid option '-\x9b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elsewhere);
    ScratchDirectory dir;
    dir.Put("a.ans", "a\r\n");
    const BinaryRun terminal = RunOnTerminal(dir, c.arguments);
    EXPECT_EQ(terminal.status, 64);
    EXPECT_EQ(terminal.console, c.onTerminal + "\r\n" + "Try 'kromatix --help'.\r\n");
    const BinaryRun piped = RunIn(dir, c.arguments);
    EXPECT_EQ(piped.status, 64);
    EXPECT_EQ(piped.console, c.elsewhere + "\n" + kTry);
    // a.ans could be converted, yet no PCB appears: a bad option stops the run before its first
    // file.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.ans"}));
  }
}

// Whether the run holds `path` open.
bool HoldsFile(pid_t pid, const std::string& path) {
  // Linux lists a process's open descriptors here as symbolic links to the files. The links hold
  // the resolved absolute path, so `path` has to be given in that form or it will not match.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  // 0 to 2 are the standard streams and are passed over; descriptors from 64 up are not looked at.
  for (int fd = 3; fd < 64; ++fd) {
    char link[4096];
    const ssize_t length = readlink((fds + std::to_string(fd)).c_str(), link, sizeof link);
    // readlink adds no terminating zero, so the string is built from the returned length. For a
    // number that is not open it returns -1, which the test for a positive length leaves out.
    if (length > 0 && std::string(link, static_cast<size_t>(length)) == path) return true;
  }
  return false;
}

// Looks every 5 ms and gives up with false after about 20 seconds, so a run that never opens the
// file fails the test instead of hanging it. The steady clock is not moved by changes to the
// system time.
bool WaitForOpen(pid_t pid, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!HoldsFile(pid, path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The FIFO b.ans holds the run in the middle of its second file. By then a.pcb is complete, the
// old b.pcb is open but unchanged, and c.ans has not been started. The signal must leave exactly
// that state behind.
TEST(CommandLine, AnInterruptEndsTheBatchKeepingWhatIsWrittenAndTheCurrentOldPcb) {
  const std::string first = "\x1b[1;31mfirst\r\n";
  const std::string firstPcb = PcbAlone(first);
  const struct {
    int signal;
    bool terminal;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.terminal ? " on a terminal" : ""));
    ScratchDirectory dir;
    dir.Put("a.ans", first);
    dir.Put("c.ans", "third\r\n");
    dir.Put("b.pcb", kKept);
    // A read from the FIFO waits as long as the test keeps the writing end open, so the moment of
    // the signal does not depend on timing, as it would with an ordinary file.
    ASSERT_EQ(mkfifo((dir / "b.ans").c_str(), 0600), 0);
    RunOptions options;
    options.directory = dir.path;
    options.arguments = {"a.ans", "b.ans", "c.ans"};
    if (c.terminal) options.terminal = TerminalOptions{};
    LiveRun live = StartKromatix(options);
    // The progress line names the file before the run waits to open it.
    if (c.terminal) {
      EXPECT_TRUE(WaitForConsole(live, "1/3 files, 0 failed: b.ans")) << live.result.console;
    }
    // The run reads the FIFO: part of a screen of art, and then it waits.
    const int fifo = OpenWhenRead(dir / "b.ans");
    ASSERT_GE(fifo, 0);
    // Nine bytes: five for the colour code and four for "half". No line end follows, so the art is
    // plainly unfinished.
    ASSERT_EQ(write(fifo, "\x1b[44mhalf", 9), 9);
    // The signal is only worth sending once the old PCB is open, since that is when its contents
    // are at stake.
    EXPECT_TRUE(WaitForOpen(live.pid, dir / "b.pcb"));
    EXPECT_FALSE(HasTemporaryFile(dir));
    EXPECT_EQ(dir.Get("a.pcb"), firstPcb);
    kill(live.pid, c.signal);
    const BinaryRun run = FinishKromatix(live);
    // Closed only after the run has ended. Closed earlier, it would give the run an end of file,
    // and b.ans would be converted as complete art.
    close(fifo);
    // The run must die of the signal itself and not exit with a status, so that whoever started it
    // can tell it was interrupted.
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(dir.Get("a.pcb"), firstPcb);
    EXPECT_EQ(dir.Get("b.pcb"), kKept);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.ans", "a.pcb", "b.ans", "b.pcb", "c.ans"}));
  }
}

// With -c 6 each screen is padded to six columns. Without a terminal only the text appears; on
// one, colours are written as codes, so bold yellow on blue (1;33;44) becomes 93;44 and each
// coloured row ends in a reset. Text before a file's first colour, such as "wwwww", gets no code.
// Three files would normally bring a progress line and a summary, but --preview replaces both, and
// -q does not silence the preview.
TEST(CommandLine, PreviewShowsEachScreenAsTheDialogueDoesWithoutProgress) {
  ScratchDirectory dir;
  dir.Put("a.ans", kColourArt);
  dir.Put("b.ans", "\x1b[0mwwwww\x1b[1;37;41mb\x1b[0m\r\n");
  // No colour at all: shown in the console's own colours, whatever came before.
  dir.Put("c.ans", "plain\r\n");
  const std::string pcbA = PcbAlone(kColourArt, {"-c", "6"});
  const struct {
    std::vector<std::string> arguments;
    bool terminal;
    std::string console;
  } cases[] = {
      {{"--preview", "-c", "6", "a.ans", "b.ans", "c.ans"}, false, "TITLE \ncyblbr\nred   \nwwwwwb\nplain \n"},
      {{"-q", "--preview", "-c", "6", "a.ans", "b.ans", "c.ans"}, false, "TITLE \ncyblbr\nred   \nwwwwwb\nplain \n"},
      {{"--preview", "-c", "6", "a.ans", "b.ans", "c.ans"},
       true,
       "\x1b[93;44mTITLE\x1b[37;40m \x1b[0m\r\n"
       "\x1b[36;45mcy\x1b[94;43mbl\x1b[33;40mbr\x1b[0m\r\n"
       "\x1b[31;40mred\x1b[37;40m   \x1b[0m\r\n"
       "wwwww\x1b[97;41mb\x1b[0m\r\n"
       "plain \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.terminal ? " on a terminal" : ""));
    const BinaryRun run = c.terminal ? RunOnTerminal(dir, c.arguments) : RunIn(dir, c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.output, "");
    // The preview comes on top of the conversion: the PCB file has the same bytes as without it.
    EXPECT_EQ(dir.Get("a.pcb"), pcbA);
  }
  // The last file alone is shown the same way.
  const BinaryRun alone = RunOnTerminal(dir, {"--preview", "-c", "6", "c.ans"});
  EXPECT_EQ(alone.console, "plain \r\n");
}

}  // namespace
}  // namespace kromatix_tests
