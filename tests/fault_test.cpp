// Faults around a run, through the built binary: every one ends with its
// error number, leaves an existing PCB file byte for byte as it was and
// leaves no temporary file behind. The faults are ones that hold for root,
// as CI runs as root: FIFOs and pipes closed by their readers, a file size
// limit, an address space limit, missing and wrong kinds of paths, a
// console that takes nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

const char kKept[] = "precious\r\n\x1b[31mold\r\n";

std::string Lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

struct FaultCase {
  const char* fault;
  std::string answers;
  std::function<void(RunOptions&, const ScratchDirectory&)> arrange;
  int status;
  std::string message;  // the end of the console, when there is a console to read
  // Done while the run waits for its last answer, if set.
  std::function<void()> atColumnPrompt = nullptr;
};

TEST(Faults, EachEndsWithItsNumberAndLeavesTheFilesAsTheyWere) {
  const auto none = [](RunOptions&, const ScratchDirectory&) {};
  int fifoReader = -1;
  const FaultCase cases[] = {
      // A FIFO stands for a device that refuses writes: a run gone wrong can do
      // no harm to it.
      {"PCB a FIFO whose reader has gone", "art.ans\ngone.fifo\n\n",
       [&](RunOptions&, const ScratchDirectory& dir) { fifoReader = MakeFifoWithReader(dir / "gone.fifo"); }, 101,
       "Runtime error 101 at write gone.fifo: Broken pipe.\n", [&] { close(fifoReader); }},
      {"PCB in a missing directory", "art.ans\nnodir/keep.pcb\n\n", none, 3,
       "WAIT ....\nRuntime error 3 at create nodir/keep.pcb: No such file or directory.\n"},
      {"ANSI name a directory", "sub\nnew.pcb\n\n", none, 5,
       "WAIT ....\nRuntime error 5 at open sub: Is a directory.\n"},
      {"PCB name a directory", "art.ans\nsub\n\n", none, 5,
       "WAIT ....\nRuntime error 5 at create sub: Is a directory.\n"},
      {"ANSI file unreadable", "/proc/self/mem\nkeep.pcb\n\n", none, 100,
       "WAIT ....\nRuntime error 100 at read /proc/self/mem: Input/output error.\n"},
      {"PCB over the file size limit", "art.ans\nkeep.pcb\n\n",
       [](RunOptions& options, const ScratchDirectory&) { options.fileSizeLimit = 1000; }, 101,
       "Runtime error 101 at write keep.pcb: File too large.\n"},
      {"PCB on standard output, a pipe closed by its reader", "art.ans\n\n\n",
       [](RunOptions& options, const ScratchDirectory&) { options.closeOutputEarly = true; }, 101,
       "Runtime error 101 at write standard output: Broken pipe.\n"},
      {"console on a full device", "art.ans\nkeep.pcb\n\n",
       [](RunOptions& options, const ScratchDirectory&) { options.errorFile = "/dev/full"; }, 101, ""},
      {"console a pipe closed by its reader", "art.ans\nkeep.pcb\n\n",
       [](RunOptions& options, const ScratchDirectory&) { options.closeConsoleEarly = true; }, 101, ""},
      // The console fails at the column prompt, after the PCB file was begun.
      {"console over the file size limit", "art.ans\nkeep.pcb\n\n",
       [](RunOptions& options, const ScratchDirectory& dir) {
         options.errorFile = dir / "console.txt";
         options.fileSizeLimit = 600;
         dir.Put("art.ans", Lines("\x1b[Hx", 500));
       },
       101, ""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    ScratchDirectory dir;
    dir.Put("art.ans", Lines("\x1b[1;33;44mart\x1b[0m line", 30));
    dir.Put("keep.pcb", kKept);
    ASSERT_EQ(system(("mkdir '" + (dir / "sub") + "'").c_str()), 0);
    RunOptions options;
    options.input = c.answers;
    options.directory = dir.path;
    c.arrange(options, dir);
    std::vector<std::string> entriesBefore = dir.Entries();
    if (!options.errorFile.empty() && options.errorFile.starts_with(dir.path)) {
      entriesBefore.push_back("console.txt");
      std::sort(entriesBefore.begin(), entriesBefore.end());
    }

    BinaryRun run;
    if (c.atColumnPrompt) {
      options.input = c.answers.substr(0, c.answers.size() - 1);
      LiveRun live = StartKromatix(options);
      ASSERT_TRUE(WaitForConsole(live, "(ENtER=79) ")) << live.result.console;
      c.atColumnPrompt();
      SendInput(live, "\n");
      run = FinishKromatix(live);
    } else {
      run = RunKromatix(options);
    }
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.console.ends_with(c.message)) << run.console;
    EXPECT_EQ(dir.Get("keep.pcb"), kKept);
    EXPECT_EQ(dir.Entries(), entriesBefore);
    if (dir.Exists("console.txt")) {
      // It failed only once the scan had begun, with the PCB file under way.
      EXPECT_NE(dir.Get("console.txt").find("SCAN FILE .... WAIT ....."), std::string::npos);
    }
  }
}

// The PCB of a one-line art file of plain text.
std::string PlainPcb(const std::string& text) { return text + "\r\n"; }

// A batch never stops because its console cannot take its messages: 20
// missing files among 21 good ones, the console on a full device, closed,
// or cut off by a reader that goes after two lines (as `2>&1 | head -2`).
// The run is held at the FIFO `hold.ans` until the test writes it, so the
// reader has gone before the remaining messages come.
TEST(Faults, ABatchConvertsEveryGoodFileWhateverItsConsole) {
  const struct {
    const char* fault;
    std::function<void(RunOptions&)> arrange;
    bool cutOffAfterTwoLines;
  } cases[] = {
      {"console on a full device", [](RunOptions& options) { options.errorFile = "/dev/full"; }, false},
      {"console closed", [](RunOptions& options) { options.consoleClosed = true; }, false},
      {"console cut off after two lines", [](RunOptions&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ScratchDirectory dir;
    RunOptions options;
    options.directory = dir.path;
    for (int i = 1; i <= 20; ++i) {
      options.arguments.push_back("m" + std::to_string(i) + ".ans");
      options.arguments.push_back("g" + std::to_string(i) + ".ans");
      dir.Put("g" + std::to_string(i) + ".ans", "good " + std::to_string(i) + "\r\n");
      if (i == 2) options.arguments.push_back("hold.ans");
    }
    ASSERT_EQ(mkfifo((dir / "hold.ans").c_str(), 0600), 0);
    // The old PCB of a missing file, and one that a good file replaces.
    dir.Put("m1.pcb", kKept);
    dir.Put("g7.pcb", kKept);
    c.arrange(options);

    LiveRun live = StartKromatix(options);
    if (c.cutOffAfterTwoLines) {
      ASSERT_TRUE(WaitUntil(live, [](const BinaryRun& read) {
        return std::count(read.console.begin(), read.console.end(), '\n') >= 2;
      })) << live.result.console;
      close(live.consoleFd);
      live.consoleFd = -1;
    }
    const int hold = OpenWhenRead(dir / "hold.ans");
    ASSERT_GE(hold, 0);
    ASSERT_EQ(write(hold, "held\r\n", 6), 6);
    close(hold);
    const BinaryRun run = FinishKromatix(live);

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 2);
    for (int i = 1; i <= 20; ++i) {
      EXPECT_EQ(dir.Get("g" + std::to_string(i) + ".pcb"), PlainPcb("good " + std::to_string(i))) << i;
    }
    EXPECT_EQ(dir.Get("hold.pcb"), PlainPcb("held"));
    EXPECT_EQ(dir.Get("m1.pcb"), kKept);
    EXPECT_FALSE(HasTemporaryFile(dir));
  }
}

// Standard output is what --show is for: once it fails, the batch says so
// in its own format and stops there.
TEST(Faults, ShowOnAFullDeviceFailsInTheBatchsFormat) {
  ScratchDirectory dir;
  dir.Put("a.pcb", "@X1Fblue\r\n");
  dir.Put("b.pcb", "plain\r\n");
  RunOptions options;
  options.directory = dir.path;
  options.arguments = {"--show", "a.pcb", "b.pcb"};
  options.outputFile = "/dev/full";
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.console, "kromatix: standard output: No space left on device (error 101)\n");
}

// An address space too small for a 20 MiB art line (its 16 MiB kept) but
// large enough for the program and a small file.
const long kAddressSpaceLimit = 24L * 1024 * 1024;

TEST(Faults, OutOfMemoryFailsItsFileAndTheRestGoesOn) {
#ifdef KROMATIX_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here would leave";
#endif
  if (TestsWindowsProgram()) GTEST_SKIP() << "the emulator needs more address space than the limit leaves";
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    std::string answers;  // the dialogue's, when there are no arguments
    std::string console;  // the end of it
    bool smallConverted;
  } cases[] = {
      {"a batch", {"big.ans", "small.ans"}, "", "kromatix: big.ans: Not enough memory (error 8)\n", true},
      {"a batch under -o, a new name",
       {"-o", "new.pcb", "big.ans"},
       "",
       "kromatix: big.ans: Not enough memory (error 8)\n",
       false},
      {"the dialogue", {}, "big.ans\nbig.pcb\n\n", "\nRuntime error 8 at convert big.ans: Not enough memory.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ScratchDirectory dir;
    dir.Put("big.ans", std::string(20 * 1024 * 1024, 'x') + "\r\n");
    dir.Put("small.ans", "small\r\n");
    dir.Put("big.pcb", kKept);
    std::vector<std::string> entries = dir.Entries();
    if (c.smallConverted) entries.push_back("small.pcb");
    std::sort(entries.begin(), entries.end());
    RunOptions options;
    options.directory = dir.path;
    options.arguments = c.arguments;
    options.input = c.answers;
    options.addressSpaceLimit = kAddressSpaceLimit;
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 8);
    EXPECT_TRUE(run.console.ends_with(c.console)) << Tail(run.console, 200);
    EXPECT_EQ(dir.Get("big.pcb"), kKept);
    if (c.smallConverted) {
      EXPECT_EQ(dir.Get("small.pcb"), PlainPcb("small"));
    }
    EXPECT_EQ(dir.Entries(), entries);
  }
}

}  // namespace
}  // namespace kromatix_tests
