// Whole runs of the built binary with scripted answers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

const char kBanner[] =
    "- KROMATIX - bY VELDRUNE\n"
    "(C) 1996-2026 - ANSi tO PCB CONVERtER - VERSiON 2.00 fiNAl \n"
    "\n";
const char kColumnPrompt[] =
    "** REAdY tO CONVERt **      \n"
    "NUMbER Of COlUMNS tO CONVERt ? (ENtER=79) ";
const char kFarewell[] = "\nbY VELDRUNE . ENJOY thiS GOOd PROG !\n";

std::string Transcript(const std::string& ansiName, const std::string& pcbName, const std::string& dots,
                       const std::string& report, const std::string& columns, const std::string& preview) {
  return std::string(kBanner) + "nom de l'ansi [chemin+ext]: " + ansiName + "\n" +
         "nom du pcb [chemin+ext]: " + pcbName + "\n" + "SCAN FILE .... WAIT ...." + dots + "\n" + report + "\n" +
         kColumnPrompt + columns + "\n" + preview + kFarewell;
}

RunOptions Scripted(const std::string& answers, const std::string& directory) {
  RunOptions options;
  options.input = answers;
  options.directory = directory;
  return options;
}

std::string Padded(const std::string& text, size_t columns = 79) {
  return text + std::string(columns - text.size(), ' ');
}

// A small coloured screen: a title in bright yellow on blue, then plain text.
const char kArt[] = "\x1b[0;1;33;44mTITLE\x1b[0m\r\nplain\r\n\x1b[31mred\r\n";
// Its PCB file.
std::string ArtPcb() {
  return "@X1ETITLE@X07" + Padded("", 74) + "\r\n" + Padded("plain") + "\r\n" + "@X04red@X07" + Padded("", 76) + "\r\n";
}
// Its PCB file at the command line's 80 columns: the trailing blanks left
// out, among them the light grey space after TITLE.
const char kArtPcb80[] = "@X1ETITLE\r\n@X07plain\r\n@X04red\r\n";

TEST(Conversion, ScriptedRunWritesThePcbFileAndTheTranscript) {
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  const BinaryRun run = RunKromatix(Scripted("art.ans\nart.pcb\n\n", dir.path));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.Get("art.pcb"), ArtPcb());
  const std::string preview = Padded("TITLE") + "\n" + Padded("plain") + "\n" + Padded("red") + "\n";
  EXPECT_EQ(run.console, Transcript("art.ans", "art.pcb", "...", "3 liNES !", "", preview));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "art.pcb"}));
}

TEST(Conversion, MissingAnsiFileStopsBeforeThePcbFileExists) {
  ScratchDirectory dir;
  const BinaryRun run = RunKromatix(Scripted("missing.ans\nout.pcb\n\n", dir.path));
  EXPECT_EQ(run.status, 2);
  const std::string expected = std::string(kBanner) + "nom de l'ansi [chemin+ext]: missing.ans\n" +
                               "nom du pcb [chemin+ext]: out.pcb\n" + "SCAN FILE .... WAIT ....\n" +
                               "Runtime error 2 at open missing.ans: " + SystemMessage(2, "No such file or directory") +
                               ".\n";
  EXPECT_EQ(run.console, expected);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(Conversion, FailedRunLeavesAnExistingPcbFileUntouched) {
  ScratchDirectory dir;
  dir.Put("keep.pcb", "precious\r\n");
  const struct {
    std::string answers;
    int status;
    std::string message;
  } cases[] = {
      {"missing.ans\nkeep.pcb\n", 2,
       "Runtime error 2 at open missing.ans: " + SystemMessage(2, "No such file or directory") + ".\n"},
      {"nodir/art.ans\nkeep.pcb\n", 3,
       "Runtime error 3 at open nodir/art.ans: " + SystemMessage(3, "No such file or directory") + ".\n"},
      {"keep.pcb/x\nkeep.pcb\n", 3,
       "Runtime error 3 at open keep.pcb/x: " + SystemMessage(3, "Not a directory") + ".\n"},
      {".\nkeep.pcb\n", 5, "Runtime error 5 at open .: " + SystemMessage(5, "Is a directory") + ".\n"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = RunKromatix(Scripted(c.answers, dir.path));
    EXPECT_EQ(run.status, c.status) << c.answers;
    EXPECT_TRUE(run.console.ends_with("WAIT ....\n" + c.message)) << run.console;
    EXPECT_EQ(dir.Get("keep.pcb"), "precious\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.pcb"});
  }
}

TEST(Conversion, PcbNameErrors) {
  ScratchDirectory dir;
  dir.Put("art.ans", "x\r\n");
  const struct {
    std::string pcbName;
    int status;
    std::string message;
  } cases[] = {
      {"nodir/out.pcb", 3,
       "Runtime error 3 at create nodir/out.pcb: " + SystemMessage(3, "No such file or directory") + ".\n"},
      {"art.ans/out.pcb", 3,
       "Runtime error 3 at create art.ans/out.pcb: " + SystemMessage(3, "Not a directory") + ".\n"},
      {".", 5, "Runtime error 5 at create .: " + SystemMessage(5, "Is a directory") + ".\n"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = RunKromatix(Scripted("art.ans\n" + c.pcbName + "\n", dir.path));
    EXPECT_EQ(run.status, c.status) << c.pcbName;
    EXPECT_TRUE(run.console.ends_with("WAIT ....\n" + c.message)) << run.console;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"});
  }
}

TEST(Conversion, ArtFromStandardInputGivesTheSameFile) {
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  const BinaryRun named = RunKromatix(Scripted("art.ans\nnamed.pcb\n\n", dir.path));
  const BinaryRun piped = RunKromatix(Scripted(std::string("\npiped.pcb\n") + kArt, dir.path));
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(dir.Get("piped.pcb"), dir.Get("named.pcb"));
  // The art ends at its Ctrl-Z-less end, so the column answer reads as empty.
  EXPECT_NE(piped.console.find("(ENtER=79) \n"), std::string::npos);
}

TEST(Conversion, PipedArtOwnsTheRestOfStandardInput) {
  // What the scan leaves unread, a trailer after a Ctrl-Z or the lines past
  // the last row, must not be taken for the column answer.
  std::string tall;
  for (int i = 0; i < 360; ++i) tall += "row " + std::to_string(i) + "\r\n";
  const std::string arts[] = {
      std::string(kArt) +
          "\x1a"
          "SAUCE00 a trailer with no line end",
      std::string(kArt) +
          "\x1a"
          "\n5\n",
      tall,
  };
  for (const std::string& art : arts) {
    ScratchDirectory dir;
    dir.Put("art.ans", art);
    const BinaryRun named = RunKromatix(Scripted("art.ans\nnamed.pcb\n", dir.path));
    const BinaryRun piped = RunKromatix(Scripted("\npiped.pcb\n" + art, dir.path));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(dir.Get("piped.pcb"), dir.Get("named.pcb"));
    EXPECT_NE(dir.Get("piped.pcb").size(), 0u);
    EXPECT_NE(piped.console.find("(ENtER=79) \n"), std::string::npos);
  }
}

TEST(Conversion, EmptyPcbNameWritesToStandardOutput) {
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  const BinaryRun toFile = RunKromatix(Scripted("art.ans\nfile.pcb\n80\n", dir.path));
  const BinaryRun toOutput = RunKromatix(Scripted("art.ans\n\n80\n", dir.path));
  EXPECT_EQ(toOutput.status, 0);
  EXPECT_EQ(toOutput.output, dir.Get("file.pcb"));
  EXPECT_EQ(toOutput.output.substr(0, 9), "@X1ETITLE");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "file.pcb"}));
}

TEST(Conversion, UnixLineEndsBareCursorMovesAndOverlongArtConvertAsTheyLook) {
  // Lone LF line ends, a bare ESC[C as a one-cell space and ESC[D over a
  // letter, an 80-character row followed by a lone LF, CR LF followed by a
  // lone LF, and more lines than the screen has rows.
  ScratchDirectory dir;
  std::string art = "total\x1b[Cposts\nA\x1b[DB\r\n" + std::string(80, '=') + "\nC\r\n\nD\n";
  for (int i = 0; i < 400; ++i) art += "x\n";
  dir.Put("unix.ans", art);
  const BinaryRun run = RunKromatix(Scripted("unix.ans\nunix.pcb\n80\n", dir.path));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.console.find("\nMAXiMUM 350 liNES !!!!\n"), std::string::npos) << run.console.substr(0, 400);
  // No LF inside a row, the trailing blanks left out, and the full row of
  // "=" ended by the reader's own wrap.
  std::string expected = "total posts\r\nB\r\n" + std::string(80, '=') + "C\r\n\r\nD\r\n";
  for (int row = 7; row <= 350; ++row) expected += "x\r\n";
  EXPECT_EQ(dir.Get("unix.pcb"), expected);
}

TEST(Conversion, ColourChangeAtEveryCellGivesFull400ByteLines) {
  ScratchDirectory dir;
  std::string art;
  std::string line;
  for (int i = 0; i < 80; ++i) {
    const char shade = static_cast<char>(0xB0 + i % 3);
    art += std::string(i % 2 ? "\x1b[0;1;31m" : "\x1b[0;44m") + shade;
    line += std::string(i % 2 ? "@X0C" : "@X17") + shade;
  }
  dir.Put("wide.ans", art + "\r\n" + art + "\r\n");
  const BinaryRun run = RunKromatix(Scripted("wide.ans\nwide.pcb\n80\n", dir.path));
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(line.size(), 400u);
  // Both rows reach column 80: the reader's wrap ends each.
  EXPECT_EQ(dir.Get("wide.pcb"), line + line);
}

TEST(Conversion, ArtLinesLongerThan255BytesAreConvertedWhole) {
  ScratchDirectory dir;
  std::string art;
  for (int i = 0; i < 60; ++i) art += "\x1b[1;37;40m" + std::string(1, static_cast<char>('A' + i % 26));
  ASSERT_GT(art.size(), 255u);
  dir.Put("long.ans", art + "\r\nnext\r\n");
  const BinaryRun run = RunKromatix(Scripted("long.ans\nlong.pcb\n\n", dir.path));
  EXPECT_EQ(run.status, 0);
  std::string letters;
  for (int i = 0; i < 60; ++i) letters += static_cast<char>('A' + i % 26);
  // A reader starts in light grey, so the bright white first row opens with
  // its code, and the colour goes on into the next line.
  EXPECT_EQ(dir.Get("long.pcb"),
            "@X0F" + letters + "@X07" + Padded("", 19) + "\r\n" + "@X0Fnext@X07" + Padded("", 75) + "\r\n");
  EXPECT_NE(run.console.find("2 liNES !"), std::string::npos);
}

TEST(Conversion, LineReports) {
  std::string fourHundred;
  for (int i = 0; i < 400; ++i) fourHundred += "x\r\n";
  const std::string threeFifty = fourHundred.substr(0, 350 * 3);
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "line\r\n";
  const struct {
    std::string art;
    std::string report;
    size_t pcbLines;
    size_t codeBytes = 0;  // of the colour codes in the PCB file
  } cases[] = {
      {twelve, "\n12 liNES !\n", 12},
      // Art cut at the last row says so; art that ends there does not.
      {fourHundred, "\nMAXiMUM 350 liNES !!!!\n", 350},
      {threeFifty, "\n350 liNES !\n", 350},
      {threeFifty + "\x1a" + "SAUCE00 trailer\r\nmore\r\n", "\n350 liNES !\n", 350},
      {threeFifty + "one more", "\nMAXiMUM 350 liNES !!!!\n", 350},
      {"\x1b[400;1Htext\r\n", "\nMAXiMUM 350 liNES !!!!\n", 350},
      {"", "\n0 liNES !\n", 0},
      {"\x1b[65535Bhidden", "\n0 liNES !\n", 0},  // row 0
      // Rows that only an erase painted are not art: two lines, two rows.
      {"\x1b[0;40;32m\x1b[2J\x1b[HHello\r\nWorld\r\n", "\n2 liNES !\n", 2, 4},
      {"\x1b[44m\x1b[2J\x1b[HHello\r\nWorld\r\n", "\n2 liNES !\n", 2, 4},
      {"\x1b[5;1H\x1b[44m \x1b[H", "\n5 liNES !\n", 5, 8},  // a blank on blue shows
      {"\x1a", "\n0 liNES !\n", 0},
      // A status line drawn at row 24 before the cursor goes home is art
      // too, on the last line or before it.
      {"\x1b[24;1HSTATUS\x1b[Htop\r\n", "\n24 liNES !\n", 24},
      {"\x1b[5;40Hx\x1b[H\r\nsecond\r\n", "\n5 liNES !\n", 5},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    dir.Put("art.ans", c.art);
    const BinaryRun run = RunKromatix(Scripted("art.ans\nart.pcb\n\n", dir.path));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("...." + c.report), std::string::npos) << run.console.substr(0, 400);
    const std::string pcb = dir.Get("art.pcb");
    size_t lines = 0;
    for (size_t at = 0; (at = pcb.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, c.pcbLines);
    EXPECT_EQ(pcb.size(), c.pcbLines * 81 + c.codeBytes);
  }
}

TEST(Conversion, SameNameForArtAndResultReplacesTheArt) {
  ScratchDirectory dir;
  dir.Put("art.txt", "hello\r\n");
  const BinaryRun run = RunKromatix(Scripted("art.txt\nart.txt\n5\n", dir.path));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Get("art.txt"), "hello\r\n");
  dir.Put("art.txt", "\x1b[32mgreen\x1b[0m\r\n");
  const BinaryRun again = RunKromatix(Scripted("art.txt\nart.txt\n3\n", dir.path));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(dir.Get("art.txt"), "@X02gre\r\n");
}

TEST(Conversion, LongNamesAreUsedWhole) {
  ScratchDirectory dir;
  const std::string longName = std::string(120, 'n') + ".ans";
  const std::string cutName = longName.substr(0, 79);
  dir.Put(longName, "long\r\n");
  dir.Put(cutName, "WRONG FILE\r\n");
  const BinaryRun run = RunKromatix(Scripted(longName + "\n" + longName + ".pcb\n4\n", dir.path));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Get(longName + ".pcb"), "long\r\n");
  EXPECT_EQ(dir.Get(cutName), "WRONG FILE\r\n");
}

TEST(Conversion, EndOfInputAtEveryPromptReadsAsEmpty) {
  ScratchDirectory dir;
  // The art name is empty, so the art is standard input, which has ended.
  const BinaryRun run = RunKromatix(Scripted("", dir.path));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.console, Transcript("", "", "", "0 liNES !", "", ""));
}

TEST(Conversion, ABatchGoesOnPastEachFailureAndExitsWithTheFirst) {
  // Between the good files, one of which replaces an old PCB file: a
  // missing file, a missing folder, a folder, a PCB name that would replace
  // its own input, and an empty FILE, which is no file (not standard input,
  // and no ".pcb" made). The PCB files of the failing ones stay as they were.
  const std::string missing =
      "kromatix: missing.ans: " + SystemMessage(2, "No such file or directory") + " (error 2)\n";
  const std::string noFolder =
      "kromatix: nodir/x.ans: " + SystemMessage(3, "No such file or directory") + " (error 3)\n";
  const std::string folder = "kromatix: folder: " + SystemMessage(5, "Is a directory") + " (error 5)\n";
  const std::string own = "kromatix: art.pcb: PCB file would replace its own input (error 105)\n";
  const std::string empty = "kromatix: : " + SystemMessage(2, "No such file or directory") + " (error 2)\n";
  const struct {
    std::vector<std::string> files;
    int status;
    std::string console;
  } orders[] = {
      {{"a.ans", "missing.ans", "nodir/x.ans", "folder", "art.pcb", "MENU.ANS"}, 2, missing + noFolder + folder + own},
      {{"folder", "a.ans", "art.pcb", "MENU.ANS", "missing.ans"}, 5, folder + own + missing},
      {{"art.pcb", "missing.ans", "a.ans", "MENU.ANS", "folder", ""}, 105, own + missing + folder + empty},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.files[0]);
    ScratchDirectory dir;
    dir.Put("a.ans", kArt);
    dir.Put("a.pcb", "old\r\n");
    dir.Put("MENU.ANS", kArt);
    dir.Put("art.pcb", "precious\r\n");
    dir.Put("missing.pcb", "precious\r\n");  // an old PCB whose art has gone
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    dir.Put("folder.pcb", "precious\r\n");
    RunOptions options;
    options.directory = dir.path;
    options.arguments = order.files;
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, order.status);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, order.console);
    EXPECT_EQ(dir.Get("a.pcb"), kArtPcb80);
    EXPECT_EQ(dir.Get("MENU.PCB"), kArtPcb80);
    for (const char* kept : {"art.pcb", "missing.pcb", "folder.pcb"}) EXPECT_EQ(dir.Get(kept), "precious\r\n") << kept;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"MENU.ANS", "MENU.PCB", "a.ans", "a.pcb", "art.pcb", "folder",
                                                       "folder.pcb", "missing.pcb"}));
  }
}

// --show writes standard output through a console that holds up to 64 KiB
// before it delivers; a message about a later file waits until all of it is
// out, so that where both streams reach one terminal or pipe, the message
// never lands inside the picture (on a terminal a colour sequence cut there
// would take the message's first letter for its end).
TEST(Conversion, ShowDeliversThePictureBeforeTheNextMessage) {
  ScratchDirectory dir;
  std::string big;
  for (int row = 0; row < 2000; ++row) big += "@X1E" + std::string(40, 'x') + "@X07" + std::string(30, 'y') + "\r\n";
  dir.Put("big.pcb", big);
  RunOptions alone;
  alone.directory = dir.path;
  alone.arguments = {"--show", "big.pcb"};
  const BinaryRun picture = RunKromatix(alone);
  ASSERT_EQ(picture.status, 0);
  ASSERT_GT(picture.output.size(), 64u * 1024);

  RunOptions shared = alone;
  shared.arguments = {"--show", "big.pcb", "missing.pcb"};
  shared.consoleOnOutput = true;
  const BinaryRun run = RunKromatix(shared);
  EXPECT_EQ(run.status, 2);
  const std::string message =
      "kromatix: missing.pcb: " + SystemMessage(2, "No such file or directory") + " (error 2)\n";
  EXPECT_EQ(run.output.find(message), picture.output.size());
  EXPECT_EQ(run.output, picture.output + message);
}

// A SAUCE record as art tools append it after the art's Ctrl-Z: character
// art (data type 1), ANSi (file type 1), drawn for `width` columns.
std::string SauceRecord(int width) {
  std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20261225" + std::string(4, '\0');
  record += "\x01\x01";
  record += static_cast<char>(width & 0xFF);
  record += static_cast<char>(width >> 8);
  record += std::string(128 - record.size(), '\0');
  return record;
}

// A SAUCE record whose comment block of `lines` lines of 64 bytes stands
// before it, "COMNT" first.
std::string CommentedSauce(int width, int lines) {
  std::string record = SauceRecord(width);
  record[104] = static_cast<char>(lines);
  return "COMNT" + std::string(static_cast<size_t>(64 * lines), 'c') + record;
}

// A reader of PCB files, 80 columns wide, that either wraps as soon as
// column 80 is written (the PC's ANSI driver, PCBoard) or waits with the
// wrap until the next character comes (a terminal; a line end instead
// cancels it). Gives the rows it shows, trailing blanks cut, and in
// `colours` each row's attributes as two hexadecimal digits a cell.
std::vector<std::string> ReaderShows(const std::string& pcb, bool wrapsAtOnce, std::vector<std::string>* colours) {
  std::vector<std::string> rows(1, std::string(80, ' '));
  std::vector<std::string> attributes(1, std::string(160, '0'));
  size_t row = 0;
  size_t column = 0;
  bool wrapPending = false;
  std::string attribute = "07";
  const auto newRow = [&] {
    ++row;
    column = 0;
    if (row == rows.size()) {
      rows.emplace_back(80, ' ');
      attributes.emplace_back(160, '0');
    }
  };
  for (size_t at = 0; at < pcb.size(); ++at) {
    if (pcb.compare(at, 2, "@X") == 0 && at + 3 < pcb.size() && isxdigit(pcb[at + 2]) && isxdigit(pcb[at + 3])) {
      attribute = pcb.substr(at + 2, 2);
      at += 3;
    } else if (pcb.compare(at, 2, "\r\n") == 0) {
      wrapPending = false;
      newRow();
      ++at;
    } else {
      if (wrapPending) {
        wrapPending = false;
        newRow();
      }
      rows[row][column] = pcb[at];
      attributes[row].replace(2 * column, 2, attribute);
      if (column < 79) {
        ++column;
      } else if (wrapsAtOnce) {
        newRow();
      } else {
        wrapPending = true;
      }
    }
  }
  if (column == 0 && !wrapPending) {
    rows.pop_back();
    attributes.pop_back();
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t end = rows[i].find_last_not_of(' ');
    const size_t length = end == std::string::npos ? 0 : end + 1;
    rows[i].resize(length);
    attributes[i].resize(2 * length);
  }
  if (colours != nullptr) *colours = attributes;
  return rows;
}

// The art behind each fault the boards' art showed, with the PCB it gives
// at the command line's 80 columns and what every reader shows of that PCB
// (rows, and their attributes where they matter), whether it wraps at once
// or waits; the dialogue at 80 columns gives the same PCB.
TEST(Conversion, EachReproducerGivesThePictureEveryReaderShows) {
  const std::string eighty(80, 'a');
  const struct {
    const char* name;
    std::string art;
    std::string pcb;
    std::vector<std::string> shown;
    std::vector<std::string> colours;  // of the rows shown, when not empty
  } cases[] = {
      {"an OSC 8 hyperlink", "A\x1b]8;;http://x/\x1b\\B\x1b]8;;\x1b\\C\r\n", "ABC\r\n", {"ABC"}, {}},
      {"DEC save and restore",
       "AB\x1b"
       "7\x1b[5CX\x1b"
       "8Y\r\n",
       "ABY    X\r\n",
       {"ABY    X"},
       {}},
      {"ESC S", "A\x1bSBCD\r\n", "ABCD\r\n", {"ABCD"}, {}},
      {"an empty row", "A\x1b[;5HB\r\n", "A   B\r\n", {"A   B"}, {}},
      {"a row of 0", "A\x1b[0;5HB\r\n", "A   B\r\n", {"A   B"}, {}},
      {"an intermediate byte", "AB\x1b[0;40 DC\r\n", "ABC\r\n", {"ABC"}, {}},
      {"a colour code after moves", "AB\x1b[2D\x1b[31m\x1b[2CC\r\n", "AB@X04C\r\n", {"ABC"}, {"070704"}},
      {"a colour code before a line end", "AB\x1b[44m\r\nCD", "AB\r\n@X17CD\r\n", {"AB", "CD"}, {"0707", "1717"}},
      {"full rows, one with a colour code",
       eighty + "\r\n" + eighty + "\x1b[31m\r\nc\r\n",
       eighty + eighty + "@X04c\r\n",
       {eighty, eighty, "c"},
       {}},
      {"256 and 24-bit colours",
       "\x1b[38;5;208mX\x1b[48;2;0;0;170mY\x1b[0;170;0;0tZ\r\n",
       "@X06X@X16Y@X46Z\r\n",
       {"XYZ"},
       {"061646"}},
      {"PabloDraw's brown and red", "\x1b[1;170;85;0tB\x1b[1;170;0;0tR\r\n", "@X06B@X04R\r\n", {"BR"}, {"0604"}},
      {"a column", "A\x1b[5GB\r\n", "A   B\r\n", {"A   B"}, {}},
      {"a SAUCE record with no Ctrl-Z", "ART\r\n" + SauceRecord(80), "ART\r\n", {"ART"}, {}},
      {"one after an ESC", "ART\r\n\x1b" + SauceRecord(80), "ART\r\n\r\n", {"ART", ""}, {}},
      {"one with comments", "ART\r\n" + CommentedSauce(80, 2), "ART\r\n", {"ART"}, {}},
      {"an erase in green on black",
       "\x1b[0;40;32m\x1b[2J\x1b[HHello\r\nWorld\r\n",
       "@X02Hello" + std::string(75, ' ') + "World" + std::string(75, ' '),
       {"Hello", "World"},
       {}},
      {"an erase in blue",
       "\x1b[44m\x1b[2J\x1b[HHello\r\nWorld\r\n",
       "@X17Hello" + std::string(75, ' ') + "World" + std::string(75, ' '),
       {"Hello", "World"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.Put("art.ans", c.art);
    RunOptions options;
    options.directory = dir.path;
    options.arguments = {"-q", "-o", "-", "art.ans"};
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, c.pcb);
    for (const bool atOnce : {true, false}) {
      std::vector<std::string> colours;
      EXPECT_EQ(ReaderShows(run.output, atOnce, &colours), c.shown) << (atOnce ? "wrapping at once" : "waiting");
      if (!c.colours.empty()) {
        EXPECT_EQ(colours, c.colours) << (atOnce ? "wrapping at once" : "waiting");
      }
    }
    const BinaryRun dialogue = RunKromatix(Scripted("art.ans\nart.pcb\n80\n", dir.path));
    EXPECT_EQ(dialogue.status, 0);
    EXPECT_EQ(dir.Get("art.pcb"), c.pcb);
  }
}

// Art past the last row is read on: what a cursor move brings back into
// the screen is drawn, and the command line's screen has 10,000 rows.
TEST(Conversion, ArtPastTheLastRowIsReadToItsEnd) {
  std::string art;
  for (int i = 1; i <= 351; ++i) art += "line " + std::to_string(i) + "\r\n";
  art += "\x1b[3A\x1b[10CX\r\n";
  ScratchDirectory dir;
  dir.Put("art.ans", art);
  const auto rowsOf = [](const std::string& pcb) {
    std::vector<std::string> rows;
    for (size_t at = 0; at < pcb.size();) {
      const size_t end = pcb.find("\r\n", at);
      rows.push_back(pcb.substr(at, end - at));
      at = end + 2;
    }
    return rows;
  };
  const BinaryRun dialogue = RunKromatix(Scripted("art.ans\nart.pcb\n80\n", dir.path));
  EXPECT_NE(dialogue.console.find("\nMAXiMUM 350 liNES !!!!\n"), std::string::npos);
  std::vector<std::string> rows = rowsOf(dir.Get("art.pcb"));
  ASSERT_EQ(rows.size(), 350u);
  EXPECT_EQ(rows[348], "line 349  X");

  RunOptions options;
  options.directory = dir.path;
  options.arguments = {"-o", "-", "art.ans"};
  const BinaryRun whole = RunKromatix(options);
  EXPECT_EQ(whole.console, "");
  rows = rowsOf(whole.output);
  ASSERT_EQ(rows.size(), 351u);
  EXPECT_EQ(rows[348], "line 349  X");
  EXPECT_EQ(rows[350], "line 351");

  options.arguments = {"--rows=350", "-o", "-", "art.ans"};
  const BinaryRun cut = RunKromatix(options);
  EXPECT_EQ(cut.console, "kromatix: art.ans: cut at 350 rows\n");
  EXPECT_EQ(cut.output, dir.Get("art.pcb"));

  options.arguments = {"--rows=2", "-o", "-", "art.ans"};
  const BinaryRun two = RunKromatix(options);
  EXPECT_EQ(two.console, "kromatix: art.ans: cut at 2 rows\n");
  EXPECT_EQ(two.output, "line 1\r\nline 2\r\n");

  // 10,000 rows are kept, 10,001 are cut.
  std::string tall;
  for (int i = 1; i <= 10001; ++i) tall += std::to_string(i) + "\r\n";
  dir.Put("tall.ans", tall);
  options.arguments = {"-o", "-", "tall.ans"};
  const BinaryRun tallRun = RunKromatix(options);
  EXPECT_EQ(tallRun.console, "kromatix: tall.ans: cut at 10000 rows\n");
  rows = rowsOf(tallRun.output);
  ASSERT_EQ(rows.size(), 10000u);
  EXPECT_EQ(rows[9999], "10000");
}

// One screen with every rule of reading and writing art: the first colour,
// blink with a background, reverse with a bright colour, 256 and 24-bit
// colours, a hyperlink, save and restore (both forms) around a one-number
// position, sequences passed over, ESC S, a colour code that repaints
// nothing, erasures, an erase in colour to the end of the screen that adds
// no row, rows 0 and an empty number, ESC[nd and ESC[nG, a row filled to
// column 80 by an erasure and one by text and a colour code, an empty line
// after an ordinary row and after a full one, and a SAUCE record with no
// Ctrl-Z before it.
// clang-format off
const std::string kMixedArt = "\x1b[1;32mGREEN TITLE\x1b[0m\x1b]8;;http://board/\x1b\\ LINK\x1b]8;;\x1b\\\r\n"
                              "\r\n"
                              "\x1b[0;1;44;5mBLINK\x1b[0m \x1b[7;91mREV\x1b[27;39m \x1b[38;5;208mX\x1b[0m \x1b[1;255;255;85tY\x1b[0m\r\n"
                              "ABCDEFGH\x1b[s\x1b[9HNINE\x1b[u\x1b[3CZ\x1b[44m\x1b[K\x1b[0m\r\n" +
                              std::string(80, '=') + "\x1b[0m\r\n"
                              "\r\n"
                              "af\x1b" "7\x1b[30CX\x1b" "8t\x1bSe\x1b[0;40 Dr\x1b[?7h\r\n"
                              "LAST\x1b[1K\r\n"
                              "\x1b[5Cend\x1b[1;32m\x1b[44m\x1b[J\r\n"
                              "\x1b[;70HP\x1b[8d\x1b[70GQ\r\n"
                              "\x1b" + SauceRecord(80);
// clang-format on

TEST(Conversion, MixedArtReadsAsEveryReaderShowsIt) {
  ScratchDirectory dir;
  dir.Put("mixed.ans", kMixedArt);
  RunOptions options;
  options.directory = dir.path;
  options.arguments = {"mixed.ans"};
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "kromatix: mixed.ans: colours beyond the 16 shown as the nearest PC colour\n");
  // clang-format off
  const std::string pcb = "@X0AGREEN TITLE@X07 LINK" + std::string(53, ' ') + "@X1AP\r\n"
                          "\r\n"
                          "@X9FBLINK@X07 @XC0REV@X07 @X06X@X07 @X0EY\r\n"
                          "@X07ABCDEFGH   Z@X17" + std::string(68, ' ') +
                          "@X07" + std::string(80, '=') +
                          " \r\n"
                          "after" + std::string(27, ' ') + "X\r\n" +
                          std::string(69, ' ') + "@X1AQ\r\n"
                          "@X07NINE end@X1A" + std::string(72, ' ');
  // clang-format on
  EXPECT_EQ(dir.Get("mixed.pcb"), pcb);
  const std::vector<std::string> shown = {"GREEN TITLE LINK" + std::string(53, ' ') + "P",
                                          "",
                                          "BLINK REV X Y",
                                          "ABCDEFGH   Z",
                                          std::string(80, '='),
                                          "",
                                          "after" + std::string(27, ' ') + "X",
                                          std::string(69, ' ') + "Q",
                                          "NINE end"};
  EXPECT_EQ(ReaderShows(pcb, true, nullptr), shown);
  EXPECT_EQ(ReaderShows(pcb, false, nullptr), shown);

  // At 79 columns every row is written whole and ends with CR LF, as the
  // dialogue writes it, and the lost column 80 is reported.
  options.arguments = {"-c", "79", "-o", "79.pcb", "mixed.ans"};
  const BinaryRun narrow = RunKromatix(options);
  EXPECT_EQ(narrow.status, 0);
  EXPECT_EQ(narrow.console,
            "kromatix: mixed.ans: column 80 not converted (-c 80 keeps it)\n"
            "kromatix: mixed.ans: colours beyond the 16 shown as the nearest PC colour\n");
  const std::string narrowPcb = dir.Get("79.pcb");
  EXPECT_EQ(narrowPcb.substr(0, narrowPcb.find("\r\n")),
            "@X0AGREEN TITLE@X07 LINK" + std::string(53, ' ') + "@X1AP@X07" + std::string(9, ' '));
  EXPECT_EQ(std::count(narrowPcb.begin(), narrowPcb.end(), '\n'), 9);

  // The dialogue draws the same screen: its 80 columns give the same file.
  const BinaryRun dialogue = RunKromatix(Scripted("mixed.ans\ndialogue.pcb\n80\n", dir.path));
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_NE(dialogue.console.find("\n9 liNES !\n"), std::string::npos);
  EXPECT_EQ(dir.Get("dialogue.pcb"), pcb);
}

TEST(Conversion, CommandLineWarnsAboutWideArtAndALostColumn80) {
  const std::string wide = "wide\r\n\x1a" + SauceRecord(160);
  std::string tallWide;
  for (int i = 0; i < 400; ++i) tallWide += "row\r\n";
  tallWide += "\x1a" + SauceRecord(132);
  const std::string column80 = std::string(79, '-') + "|\r\n";
  const struct {
    const char* name;
    std::string art;
    std::vector<std::string> options;
    std::string console;
  } cases[] = {
      {"wide art", wide, {}, "kromatix: art.ans: drawn for 160 columns; columns past 80 wrap\n"},
      {"wide art, quiet", wide, {"-q"}, ""},
      {"drawn for 80", "art\r\n\x1a" + SauceRecord(80), {}, ""},
      {"no record",
       "art\r\n\x1a"
       "SAUCE00 but no record",
       {},
       ""},
      // The record ends the art with or without a Ctrl-Z before it.
      {"no Ctrl-Z before it",
       "art\r\n" + SauceRecord(160),
       {},
       "kromatix: art.ans: drawn for 160 columns; columns past 80 wrap\n"},
      {"comments before it",
       "art\r\n" + CommentedSauce(132, 3),
       {},
       "kromatix: art.ans: drawn for 132 columns; columns past 80 wrap\n"},
      {"cut at the last row",
       tallWide,
       {"--rows=350"},
       "kromatix: art.ans: drawn for 132 columns; columns past 80 wrap\nkromatix: art.ans: cut at 350 rows\n"},
      {"not cut on the command line's screen",
       tallWide,
       {},
       "kromatix: art.ans: drawn for 132 columns; columns past 80 wrap\n"},
      {"colours beyond the 16",
       "\x1b[38;5;196mred\r\n",
       {},
       "kromatix: art.ans: colours beyond the 16 shown as the nearest PC colour\n"},
      {"colours beyond the 16, quiet", "\x1b[38;5;196mred\r\n", {"-q"}, ""},
      {"colours beyond the 16 that are PC colours", "\x1b[38;5;1mred\x1b[48;2;0;0;170m\r\n", {}, ""},
      {"column 80 dropped", column80, {"-c", "79"}, "kromatix: art.ans: column 80 not converted (-c 80 keeps it)\n"},
      {"column 80 dropped, quiet", column80, {"-q", "-c", "79"}, ""},
      {"column 80 kept", column80, {}, ""},
      {"column 80 blank", std::string(79, '-') + "\r\n", {"-c", "79"}, ""},
      {"column 80 a coloured blank",
       "\x1b[44m" + std::string(80, ' ') + "\r\n",
       {"-c", "79"},
       "kromatix: art.ans: column 80 not converted (-c 80 keeps it)\n"},
      {"both",
       std::string(80, 'w') + "\r\n\x1a" + SauceRecord(81),
       {"-c", "40"},
       "kromatix: art.ans: drawn for 81 columns; columns past 80 wrap\n"
       "kromatix: art.ans: column 80 not converted (-c 80 keeps it)\n"},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    dir.Put("art.ans", c.art);
    RunOptions options;
    options.directory = dir.path;
    options.arguments = c.options;
    options.arguments.push_back("art.ans");
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
  }

  // Standard input is read to its end for the record as well.
  ScratchDirectory dir;
  RunOptions piped;
  piped.directory = dir.path;
  piped.arguments = {"-"};
  piped.input = wide;
  const BinaryRun run = RunKromatix(piped);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "wide\r\n");
  EXPECT_EQ(run.console, "kromatix: standard input: drawn for 160 columns; columns past 80 wrap\n");
  // And a record with no Ctrl-Z before it ends the art there, however long
  // the art before it: standard input is held back by the record's length.
  const std::string longArt = std::string(100000, 'x') + "\r\nwide\r\n";
  piped.input = longArt + CommentedSauce(160, 3);
  const BinaryRun noCtrlZ = RunKromatix(piped);
  EXPECT_EQ(noCtrlZ.status, 0);
  // 1,250 full rows of x, each ended by the reader's own wrap.
  EXPECT_EQ(noCtrlZ.output, std::string(100000, 'x') + "wide\r\n") << Tail(noCtrlZ.output, 40);
  EXPECT_EQ(noCtrlZ.console, "kromatix: standard input: drawn for 160 columns; columns past 80 wrap\n");

  // The dialogue's texts stay as they are.
  dir.Put("wide.ans", wide);
  const BinaryRun dialogue = RunKromatix(Scripted("wide.ans\nwide.pcb\n\n", dir.path));
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(dialogue.console.find("kromatix:"), std::string::npos) << dialogue.console;
}

TEST(Conversion, WindowsExpandsWildcardsTakesAccentedNamesAndWritesDevices) {
  // cmd.exe hands the patterns to the program; a POSIX shell expands them
  // itself, so there the program is never given one.
  if (!TestsWindowsProgram()) GTEST_SKIP() << "wildcards are the shell's on POSIX";
  ScratchDirectory dir;
  dir.Put("b.ans", kArt);
  dir.Put("caf\xC3\xA9.ans", kArt);
  dir.Put("notes.txt", "not art\r\n");
  RunOptions options;
  options.directory = dir.path;
  options.environment = {"LANG=C.UTF-8"};
  options.arguments = {"*.ans", "zz*.ans"};
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console, "kromatix: zz*.ans: " + SystemMessage(2, "") + " (error 2)\n");
  EXPECT_EQ(dir.Get("b.pcb"), kArtPcb80);
  EXPECT_EQ(dir.Get("caf\xC3\xA9.pcb"), kArtPcb80);
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"b.ans", "b.pcb", "caf\xC3\xA9.ans", "caf\xC3\xA9.pcb", "notes.txt"}));

  // An option's value is never expanded, whatever its form, as the option
  // table reads it: "*.pcb" is no name a file can have.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-qo", "*.pcb", "b.ans"}, std::vector<std::string>{"--out", "*.pcb", "b.ans"}}) {
    options.arguments = arguments;
    const BinaryRun refused = RunKromatix(options);
    EXPECT_EQ(refused.status, 123) << arguments[0] << ": " << refused.console;
    EXPECT_EQ(dir.Get("b.pcb"), kArtPcb80);
  }

  // A device name, as /dev/null is on POSIX, is written as it is.
  options.arguments = {"-o", "NUL", "b.ans"};
  const BinaryRun discarded = RunKromatix(options);
  EXPECT_EQ(discarded.status, 0);
  EXPECT_EQ(discarded.console, "");
  EXPECT_EQ(dir.Entries().size(), 5u);
}

// Windows names ignore case, so `*.ans *.ANS` matches each file twice; each
// file is converted once, and a pattern whose files were all matched before
// is no missing file.
TEST(Conversion, WindowsConvertsAFileMatchedByTwoPatternsOnce) {
  if (!TestsWindowsProgram()) GTEST_SKIP() << "wildcards are the shell's on POSIX";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"*.ans", "*.ANS"}, std::vector<std::string>{"*.ANS", "b.*", "m*"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    ScratchDirectory dir;
    dir.Put("b.ans", kArt);
    dir.Put("MENU.ANS", kArt);
    RunOptions options;
    options.directory = dir.path;
    options.arguments = arguments;
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(dir.Get("b.pcb"), kArtPcb80);
    EXPECT_EQ(dir.Get("MENU.PCB"), kArtPcb80);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"MENU.ANS", "MENU.PCB", "b.ans", "b.pcb"}));
  }
}

}  // namespace
}  // namespace kromatix_tests
