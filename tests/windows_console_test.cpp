// Ctrl-C on the console of the Windows build, run under Wine on a
// pseudo-terminal (tests/windows_run.sh); skipped for the POSIX build.

#include <stdio.h>

#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

// Three rows in colour, drawn 30 times into each file of the batch.
const char kRowArt[] =
    "\x1b[0;1;33;44mTITLE\x1b[0m\r\n"
    "\x1b[36;45mcy\x1b[1;34;43mbl\x1b[0;33mbr\r\n"
    "\x1b[31mred\r\n";

// Windows has no signals: Ctrl-C typed on the console reaches the program
// as a console event, on a thread of its own. Wine gives the program a
// console on the terminal and draws that console's screen there, so what
// the terminal receives is Wine's drawing, not kromatix's bytes; the test
// looks only at the outcome.
TEST(WindowsConsole, CtrlCInABatchKeepsEveryPcbFileWholeAndNoStandIn) {
  if (!TestsWindowsProgram()) GTEST_SKIP() << "Ctrl-C is a signal on POSIX";
  // Wine draws the progress line whole, so it can be waited for; most of
  // a file's time then goes to drawing it, before its stand-in exists, so
  // this shows the status, the end of the batch and whole files, and only
  // sometimes a stand-in left behind.
  ScratchDirectory dir;
  constexpr int kFiles = 3000;
  std::string art;
  for (int row = 0; row < 30; ++row) art += kRowArt;
  for (int i = 0; i < kFiles; ++i) {
    char stem[16];
    snprintf(stem, sizeof stem, "f%04d", i);
    dir.Put(std::string(stem) + ".ans", art);
    dir.Put(std::string(stem) + ".pcb", "old\r\n");
  }
  RunOptions options;
  options.directory = dir.path;
  options.arguments = {"*.ans"};
  options.terminal = TerminalOptions{};
  options.terminal->columns = 100;
  options.terminal->inputOnTerminal = true;
  options.terminal->steps = {{"f0200.ans", "\x03"}};
  options.deadlineSeconds = 60;
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 130);
  const std::string converted = dir.Get("f0000.pcb");
  ASSERT_NE(converted, "old\r\n");
  EXPECT_FALSE(HasTemporaryFile(dir));
  int whole = 0;
  int old = 0;
  for (const std::string& name : dir.Entries()) {
    if (!name.ends_with(".pcb")) continue;
    const std::string pcb = dir.Get(name);
    if (pcb == converted) ++whole;
    if (pcb == "old\r\n") ++old;
  }
  EXPECT_EQ(whole + old, kFiles);
  EXPECT_GE(whole, 200);
  EXPECT_GT(old, 0);
}

}  // namespace
}  // namespace kromatix_tests
