// Interrupts in the middle of a run, through the built binary: the run dies
// by the signal itself (a shell's status 128 + the signal), the temporary
// PCB file is gone, an existing PCB file is untouched, and colours shown on
// a terminal are reset.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

const char kKept[] = "precious\r\n";
// Every signal whose default action ends the program.
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
// The ones a user sends most, for the slower runs on a terminal.
const int kCommonInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

bool TerminalsAvailable() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  close(master);
  return true;
}

// 350 rows whose colour changes at every cell, so that the preview is far
// larger than what a terminal buffers.
std::string ColourfulArt() {
  std::string row;
  for (int column = 0; column < 80; ++column) {
    row += "\x1b[" + std::to_string(30 + column % 8) + ";" + std::to_string(40 + (column / 8) % 8) + "m#";
  }
  std::string art;
  for (int i = 0; i < 350; ++i) art += row;
  return art;
}

TEST(Interrupts, AtAPromptEndTheRunAndLeaveTheFilesAsTheyWere) {
  const struct {
    const char* prompt;
    std::string answers;
  } stops[] = {
      {"nom du pcb [chemin+ext]: ", "art.ans\n"},
      {"(ENtER=79) ", "art.ans\nkeep.pcb\n"},
  };
  for (const auto& stop : stops) {
    for (const int signalNumber : kInterrupts) {
      SCOPED_TRACE(std::string(stop.prompt) + " signal " + std::to_string(signalNumber));
      ScratchDirectory dir;
      dir.Put("art.ans", "\x1b[1;31mred\r\n");
      dir.Put("keep.pcb", kKept);
      RunOptions options;
      options.input = stop.answers;
      options.directory = dir.path;
      LiveRun live = StartKromatix(options);
      ASSERT_TRUE(WaitForConsole(live, stop.prompt)) << live.result.console;
      // A stand-in is made only at the store.
      EXPECT_FALSE(HasTemporaryFile(dir));
      kill(live.pid, signalNumber);
      const BinaryRun run = FinishKromatix(live);
      EXPECT_EQ(run.signal, signalNumber);
      EXPECT_EQ(dir.Get("keep.pcb"), kKept);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "keep.pcb"}));
    }
  }
}

TEST(Interrupts, SignalIgnoredAtTheStartStaysIgnored) {
  ScratchDirectory dir;
  dir.Put("art.ans", "text\r\n");
  dir.Put("keep.pcb", kKept);
  RunOptions options;
  options.input = "art.ans\nkeep.pcb\n";
  options.directory = dir.path;
  options.ignoredSignal = SIGHUP;
  LiveRun live = StartKromatix(options);
  ASSERT_TRUE(WaitForConsole(live, "(ENtER=79) "));
  kill(live.pid, SIGHUP);
  SendInput(live, "4\n");
  const BinaryRun run = FinishKromatix(live);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Get("keep.pcb"), "text\r\n");
}

// The console is a terminal, and the test stops reading it once the preview
// is under way, so the program is caught writing the preview. Read again
// after the signal, the terminal gets its colours back last of all; left
// unread, it keeps the program from ending only for a moment.
TEST(Interrupts, DuringThePreviewOnATerminal) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  for (const bool readAgain : {true, false}) {
    for (const int signalNumber : kCommonInterrupts) {
      SCOPED_TRACE(std::string(readAgain ? "read again" : "left unread") + ", signal " + std::to_string(signalNumber));
      ScratchDirectory dir;
      dir.Put("art.ans", ColourfulArt());
      dir.Put("keep.pcb", kKept);
      RunOptions options;
      options.input = "art.ans\nkeep.pcb\n80\n";
      options.directory = dir.path;
      options.terminal = TerminalOptions{};
      LiveRun live = StartKromatix(options);
      ASSERT_TRUE(WaitForConsole(live, "(ENtER=79) 80"));
      // Some thousands of bytes of coloured cells: the preview is under way.
      const size_t promptEnd = live.result.console.size();
      ASSERT_TRUE(WaitUntil(live, [&](const BinaryRun& read) { return read.console.size() > promptEnd + 4000; }));
      EXPECT_FALSE(HasTemporaryFile(dir));
      if (!readAgain) usleep(200 * 1000);  // it fills the terminal and waits there
      kill(live.pid, signalNumber);
      if (!readAgain) {
        EXPECT_TRUE(WaitForExit(live, 10));
        if (!live.ended) kill(live.pid, SIGKILL);
      }
      const BinaryRun run = FinishKromatix(live);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.signal, signalNumber);
      if (readAgain) {
        EXPECT_TRUE(run.console.ends_with("\x1b[0m")) << Tail(run.console, 40);
      }
      EXPECT_EQ(dir.Get("keep.pcb"), kKept);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "keep.pcb"}));
    }
  }
}

// Once the last PCB file of a run is stored, the run has done its work: an
// interrupt then waits for the exit, and the status is the run's own. The
// console is a terminal stopped with Ctrl-S while the run waits at the FIFO
// b.ans, so that the run is caught after the store, writing its summary.
TEST(Interrupts, AfterTheLastStoreWaitForTheExit) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const struct {
    std::string first;
    int status;
  } cases[] = {{"a.ans", 0}, {"missing.ans", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ScratchDirectory dir;
    dir.Put("a.ans", "first\r\n");
    dir.Put("b.pcb", kKept);
    ASSERT_EQ(mkfifo((dir / "b.ans").c_str(), 0600), 0);
    RunOptions options;
    options.directory = dir.path;
    options.arguments = {c.first, "b.ans"};
    options.terminal = TerminalOptions{};
    LiveRun live = StartKromatix(options);
    ASSERT_TRUE(WaitForConsole(live, "1/2 files, " + std::to_string(c.status == 0 ? 0 : 1) + " failed: b.ans"))
        << live.result.console;
    live.keys = "\x13";  // Ctrl-S: the terminal takes no more output
    ASSERT_TRUE(WaitUntil(live, [&](const BinaryRun&) { return live.keys.empty(); }));
    usleep(100 * 1000);  // the line discipline takes typed keys a moment later
    const int fifo = OpenWhenRead(dir / "b.ans");
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "second\r\n", 8), 8);
    close(fifo);
    const std::string stored = "second\r\n";
    for (int wait = 0; wait < 2000 && dir.Get("b.pcb") != stored; ++wait) usleep(10 * 1000);
    ASSERT_EQ(dir.Get("b.pcb"), stored);
    // Still there, held by the stopped terminal after the store.
    siginfo_t state{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(live.pid), &state, WEXITED | WNOHANG | WNOWAIT), 0);
    ASSERT_EQ(state.si_pid, 0) << "the run ended before the terminal was stopped";
    kill(live.pid, SIGTERM);
    live.keys = "\x11";  // Ctrl-Q
    const BinaryRun run = FinishKromatix(live);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.Get("b.pcb"), stored);
    EXPECT_FALSE(HasTemporaryFile(dir));
  }
}

}  // namespace
}  // namespace kromatix_tests
