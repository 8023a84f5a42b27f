// Faults around a run, through the built binary: every one ends with its
// error number, leaves an existing PCB file byte for byte as it was and
// leaves no temporary file behind. The faults are ones that hold for root,
// as CI runs as root: FIFOs and pipes closed by their readers, a file size
// limit, missing and wrong kinds of paths.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kromatix_tests
