/*
 * Checks how argument lists become a CommandLine, and how PCB names are derived from art names.
 * The parser tests go through Parse, which builds an argv like the one main receives; the name
 * tests call PcbNameFor directly. Most cases sit in tables whose loops print the failing input.
 * Limits and messages are written out as literals, not taken from the constants, so a changed
 * limit or wording shows up here as a failure.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kromatix {
namespace {

// Takes the arguments without the program name and puts it in front, as getopt_long starts reading
// after argv[0]. The vector is a copy of the caller's, because getopt_long wants writable pointers
// and may reorder them.
CommandLine Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "kromatix");
  // The pointers are collected only after the insert above, which moves the strings and would
  // leave earlier pointers dangling. The null at the end is the argv[argc] that C promises; it is
  // not counted in argc.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

TEST(ParseCommandLine, ModesAndOptions) {
  const struct {
    std::vector<std::string> arguments;
    RunMode mode;
    std::vector<std::string> files;
    int16_t columns;
  } cases[] = {
      {{}, RunMode::Dialogue, {}, 80},
      {{"a.ans"}, RunMode::Convert, {"a.ans"}, 80},
      {{"a.ans", "-c", "40", "b.ans"}, RunMode::Convert, {"a.ans", "b.ans"}, 40},
      {{"--columns=80", "a.ans"}, RunMode::Convert, {"a.ans"}, 80},
      {{"-c1", "a.ans"}, RunMode::Convert, {"a.ans"}, 1},
      {{"-c", "080", "a.ans"}, RunMode::Convert, {"a.ans"}, 80},
      {{"--", "-c", "--help"}, RunMode::Convert, {"-c", "--help"}, 80},
      {{"-"}, RunMode::Convert, {"-"}, 80},
      {{"-q", "--preview", "a.ans"}, RunMode::Convert, {"a.ans"}, 80},
      {{"--show", "a.pcb", "b.pcb"}, RunMode::Show, {"a.pcb", "b.pcb"}, 80},
      {{"-q", "--show", "a.pcb"}, RunMode::Show, {"a.pcb"}, 80},
      {{"--help"}, RunMode::Help, {}, 80},
      {{"-h", "a.ans", "-c", "5"}, RunMode::Help, {"a.ans"}, 5},
      {{"--version"}, RunMode::Version, {}, 80},
      {{"-V"}, RunMode::Version, {}, 80},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    // The usage error is printed too, as it says why a line that should have been accepted was
    // refused.
    EXPECT_EQ(line.mode, c.mode) << testing::PrintToString(c.arguments) << " " << line.usageError;
    // Copied into plain strings so that the list can be compared with the expected one in a single
    // step, order included.
    EXPECT_EQ(std::vector<std::string>(line.files.begin(), line.files.end()), c.files);
    EXPECT_EQ(line.columnCount, c.columns);
  }
}

// The first case pins the default and the others both ends of the range. "0025" must give 25: a
// reader that took the leading zero for octal would give 21.
TEST(ParseCommandLine, RowsOfTheScreen) {
  const struct {
    std::vector<std::string> arguments;
    int16_t rows;
  } cases[] = {
      {{"a.ans"}, 10000},
      {{"--rows=350", "a.ans"}, 350},
      {{"a.ans", "--rows", "1"}, 1},
      {{"--rows=10000", "a.ans"}, 10000},
      {{"--rows=0025", "a.ans"}, 25},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.mode, RunMode::Convert) << testing::PrintToString(c.arguments) << " " << line.usageError;
    EXPECT_EQ(line.rows, c.rows) << testing::PrintToString(c.arguments);
  }
}

// Mixes short and long forms, with options before, between and after the files.
TEST(ParseCommandLine, OutputDirectoryPreviewAndQuiet) {
  CommandLine line = Parse({"-o", "out.pcb", "a.ans", "--quiet"});
  EXPECT_TRUE(line.hasOutput);
  EXPECT_EQ(line.output, "out.pcb");
  EXPECT_TRUE(line.quiet);
  EXPECT_FALSE(line.preview);
  // The parse before this one set quiet and an output name. Expecting quiet to be false below also
  // shows that nothing is carried over from one parse to the next.
  line = Parse({"a.ans", "--directory=pcb", "b.ans", "--preview"});
  EXPECT_TRUE(line.hasDirectory);
  EXPECT_EQ(line.directory, "pcb");
  EXPECT_TRUE(line.preview);
  EXPECT_FALSE(line.quiet);
  // The "-" is kept as typed; the parser does not turn it into anything else.
  line = Parse({"--output=-", "a.ans"});
  EXPECT_EQ(line.output, "-");
}

// Compares the whole message, so the option must come back as the user typed it: "--preview=yes"
// with its value, "-x" with its dash. The twenty nines must be refused without overflowing an int.
// Some cases depend on the order of the checks: "--show" alone lacks a FILE before it is judged as
// --show, and "-q" alone is an error, although no arguments at all would open the dialogue.
TEST(ParseCommandLine, UsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-c", "abc", "a.ans"}, "invalid number of columns 'abc' (1 to 80)"},
      {{"-c", "0", "a.ans"}, "invalid number of columns '0' (1 to 80)"},
      {{"-c", "81", "a.ans"}, "invalid number of columns '81' (1 to 80)"},
      {{"-c", "-5", "a.ans"}, "invalid number of columns '-5' (1 to 80)"},
      {{"-c", " 40", "a.ans"}, "invalid number of columns ' 40' (1 to 80)"},
      {{"-c", "40x", "a.ans"}, "invalid number of columns '40x' (1 to 80)"},
      {{"-c", "+5", "a.ans"}, "invalid number of columns '+5' (1 to 80)"},
      {{"--columns=", "a.ans"}, "invalid number of columns '' (1 to 80)"},
      {{"-c", "99999999999999999999", "a.ans"}, "invalid number of columns '99999999999999999999' (1 to 80)"},
      {{"--rows=0", "a.ans"}, "invalid number of rows '0' (1 to 10000)"},
      {{"--rows=10001", "a.ans"}, "invalid number of rows '10001' (1 to 10000)"},
      {{"--rows=", "a.ans"}, "invalid number of rows '' (1 to 10000)"},
      {{"--rows=2x", "a.ans"}, "invalid number of rows '2x' (1 to 10000)"},
      {{"--rows=99999999999999999999", "a.ans"}, "invalid number of rows '99999999999999999999' (1 to 10000)"},
      {{"a.ans", "--rows"}, "option '--rows' requires an argument"},
      {{"--show", "--rows=24", "a.pcb"}, "--show takes no option but -q"},
      {{"a.ans", "-c"}, "option '-c' requires an argument"},
      {{"a.ans", "--output"}, "option '--output' requires an argument"},
      {{"-x", "a.ans"}, "invalid option '-x'"},
      {{"--frobnicate", "a.ans"}, "invalid option '--frobnicate'"},
      {{"--preview=yes", "a.ans"}, "invalid option '--preview=yes'"},
      {{"-o", "", "a.ans"}, "option '-o' needs a name, not an empty one"},
      {{"--directory=", "a.ans"}, "option '-d' needs a name, not an empty one"},
      {{"-q"}, "no FILE given"},
      {{"-c", "40"}, "no FILE given"},
      {{"--show"}, "no FILE given"},
      {{"-o", "x.pcb", "a.ans", "b.ans"}, "-o names the PCB file of exactly one FILE"},
      {{"-o", "x.pcb", "-d", "out", "a.ans"}, "-o and -d cannot be used together"},
      {{"--show", "-c", "40", "a.pcb"}, "--show takes no option but -q"},
      {{"--show", "-o", "x", "a.pcb"}, "--show takes no option but -q"},
      {{"--show", "-r", "a.pcb"}, "--show takes no option but -q"},
      {{"--show", "-j", "2", "a.pcb"}, "--show takes no option but -q"},
      {{"-j", "x", "a.ans"}, "invalid number of jobs 'x' (0 to 256)"},
      {{"-j", "257", "a.ans"}, "invalid number of jobs '257' (0 to 256)"},
      {{"--jobs=", "a.ans"}, "invalid number of jobs '' (0 to 256)"},
      {{"--jobs=-1", "a.ans"}, "invalid number of jobs '-1' (0 to 256)"},
      {{"--files0-from=", "a.ans"}, "option '--files0-from' needs a name, not an empty one"},
      {{"a.ans", "--files0-from"}, "option '--files0-from' requires an argument"},
      {{"-o", "x.pcb", "--files0-from=list"}, "-o cannot be used with --files0-from or -r"},
      {{"-o", "x.pcb", "-r", "art"}, "-o cannot be used with --files0-from or -r"},
      {{"-r", "-j", "4"}, "no FILE given"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    // A line accepted by mistake fails here first; its empty message then fails the comparison
    // below as well.
    EXPECT_EQ(line.mode, RunMode::UsageError) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.usageError, c.message) << testing::PrintToString(c.arguments);
  }
}

// Covers the options for converting many files at once, in their short and long forms.
TEST(ParseCommandLine, ArchiveOptions) {
  CommandLine line = Parse({"-r", "--files0-from=-", "-j", "8"});
  EXPECT_EQ(line.mode, RunMode::Convert) << line.usageError;
  EXPECT_TRUE(line.recursive);
  EXPECT_TRUE(line.hasFilesFrom);
  EXPECT_EQ(line.filesFrom, "-");
  EXPECT_EQ(line.jobs, 8);
  // No FILE argument at all, and yet Convert: --files0-from is enough to pass the "no FILE given"
  // check.
  EXPECT_TRUE(line.files.empty());
  // Here the value of --files0-from is a word of its own. "names" must be taken as that value and
  // not end up among the files, which hold only "art".
  line = Parse({"--recursive", "--jobs=0", "--files0-from", "names", "art"});
  EXPECT_EQ(line.mode, RunMode::Convert) << line.usageError;
  EXPECT_EQ(line.jobs, 0);
  EXPECT_EQ(line.filesFrom, "names");
  EXPECT_EQ(std::vector<std::string>(line.files.begin(), line.files.end()), std::vector<std::string>{"art"});
  // The highest count allowed, joined to its letter; 257 is among the usage errors above.
  line = Parse({"-j256", "a.ans"});
  EXPECT_EQ(line.jobs, 256);
  // The defaults, read after parses that had set these same options.
  line = Parse({"a.ans"});
  EXPECT_EQ(line.jobs, 1);
  EXPECT_FALSE(line.recursive);
  EXPECT_FALSE(line.hasFilesFrom);
}

// A file found under a folder that -r walked keeps its path below that
// folder in the -d folder.
TEST(PcbNameFor, KeptBelowTheWalkedFolder) {
  // keptFrom is the length of the walked folder's part of the path, separator included: 4 for
  // "art/", 2 for "./", 9 for "/srv/art/". In "art/a.ans" it falls exactly on the base name, so no
  // subfolder is added. The dot in "v.1" must survive as part of a folder name. With kBaseNameOnly
  // the "2/" is lost.
  const struct {
    std::string file;
    size_t keptFrom;
    std::string pcb;
  } cases[] = {
      {"art/2/menu.ans", 4, "out/2/menu.pcb"},
      {"art/a.ans", 4, "out/a.pcb"},
      {"./x/Y.ANS", 2, "out/x/Y.PCB"},
      {"/srv/art/v.1/readme.ans", 9, "out/v.1/readme.pcb"},
      {"art/2/menu.ans", kBaseNameOnly, "out/menu.pcb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PcbNameFor(c.file, "out", c.keptFrom), c.pcb) << c.file;
  }
  // Without a directory the PCB stays beside its art.
  EXPECT_EQ(PcbNameFor("art/2/menu.ans", "", 4), "art/2/menu.pcb");
}

// The edge cases are in the dots and the letters. "e." has an extension with nothing in it, so the
// dot is replaced and not doubled. "X.A1" gives ".PCB" because digits are passed over, "X.123"
// gives ".pcb" because no letter is left to judge by, and "README" gives ".pcb" because only an
// extension decides the case. "art.pcb" gives its own name back.
TEST(PcbNameFor, ExtensionReplacedOrAdded) {
  const struct {
    std::string file;
    std::string directory;
    std::string pcb;
  } cases[] = {
      {"art.ans", "", "art.pcb"},
      {"d.e.ans", "", "d.e.pcb"},
      {".ans", "", ".ans.pcb"},
      {"e.", "", "e.pcb"},
      {"readme", "", "readme.pcb"},
      {"v.1/readme", "", "v.1/readme.pcb"},
      {"sub/.hidden", "", "sub/.hidden.pcb"},
      {"MENU.ANS", "", "MENU.PCB"},
      {"X.A1", "", "X.PCB"},
      {"f.Ans", "", "f.pcb"},
      {"X.123", "", "X.pcb"},
      {"README", "", "README.pcb"},
      {"art.pcb", "", "art.pcb"},
      {"sub/a.ans", "out", "out/a.pcb"},
      {"sub/a.ans", "out/", "out/a.pcb"},
      {"/abs/MENU.ANS", "/tmp/x", "/tmp/x/MENU.PCB"},
      {"a.b/c", "out", "out/c.pcb"},
  };
  for (const auto& c : cases) {
    // Leaves out keptFrom, so the default applies and only the base name goes into the directory:
    // "sub/a.ans" becomes "out/a.pcb".
    EXPECT_EQ(PcbNameFor(c.file, c.directory), c.pcb) << c.file << " in " << c.directory;
  }
}

}  // namespace
}  // namespace kromatix
