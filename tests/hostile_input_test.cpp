// Hostile ANSI files through the built binary: each one converts normally,
// in time that grows with its size, within a bounded amount of memory. The
// large inputs are streamed into standard input, never held whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

constexpr long kMemoryBoundKilobytes = 64 * 1024;

// `count` copies of `piece`, handed out a chunk of about 1 MB at a time.
std::function<bool(std::string&)> Repeated(const std::string& piece, long count) {
  auto left = std::make_shared<long>(count);
  return [piece, left](std::string& chunk) {
    if (*left == 0) return false;
    const long copies = std::min<long>(*left, std::max<long>(1, (1 << 20) / static_cast<long>(piece.size())));
    for (long i = 0; i < copies; ++i) chunk += piece;
    *left -= copies;
    return true;
  };
}

// The art is standard input (an empty ANSI name); the column question then
// meets the end of input and converts 79 columns.
BinaryRun ConvertStreamed(const ScratchDirectory& dir, std::function<bool(std::string&)> art) {
  RunOptions options;
  options.input = "\nout.pcb\n";
  options.directory = dir.path;
  options.moreInput = std::move(art);
  return RunKromatix(options);
}

void ExpectBoundedMemory(const BinaryRun& run) {
  ::testing::Test::RecordProperty("peakKilobytes", static_cast<int>(run.peakKilobytes));
#ifndef KROMATIX_SANITIZED  // the sanitizers' own memory would swamp the figure
  EXPECT_LT(run.peakKilobytes, kMemoryBoundKilobytes);
#endif
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++count;
  return count;
}

TEST(HostileInput, TwoHundredMegabytesWithoutALineEnd) {
  ScratchDirectory dir;
  // 19 bytes, 11 million times: 209 MB in one line, with no line end at all.
  const BinaryRun run = ConvertStreamed(dir, Repeated("\x1b[1;33;44mAB\x1b[0mcde", 11 * 1000 * 1000));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.console.find("WAIT .....\nMAXiMUM 350 liNES !!!!\n"), std::string::npos);
  const std::string pcb = dir.Get("out.pcb");
  EXPECT_EQ(CountOf(pcb, "\r\n"), 350u);
  ExpectBoundedMemory(run);
}

TEST(HostileInput, AMillionShortLines) {
  ScratchDirectory dir;
  // Each line goes home first, so the cursor never leaves the top rows and
  // every line is read.
  const BinaryRun run = ConvertStreamed(dir, Repeated("\x1b[Hab\r\n", 1000 * 1000));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  const size_t dotsStart = run.console.find("WAIT ....") + 9;
  const size_t report = run.console.find("\n1 liNES !\n");
  ASSERT_NE(report, std::string::npos);
  EXPECT_EQ(CountOf(run.console.substr(dotsStart, report - dotsStart), "."), 1000u * 1000u);
  EXPECT_EQ(dir.Get("out.pcb"), "ab" + std::string(77, ' ') + "\r\n");
  ExpectBoundedMemory(run);
}

TEST(HostileInput, MillionsOfParametersInOneSequence) {
  ScratchDirectory dir;
  std::string art = "\x1b[0;";
  for (int i = 0; i < 1000 * 1000; ++i) art += "1;33;";
  art += "44mX\r\n";
  art += "\x1b[" + std::string(5 * 1000 * 1000, '7') + "HY\r\n";    // one huge number reads 0: row 1
  art += "\x1b[3;" + std::string(5 * 1000 * 1000, '9') + "HZ\r\n";  // an unreadable column: 1
  art += "\x1b[" + std::string(3 * 1000 * 1000, ';') + "mW\r\n";    // millions of resets
  RunOptions options;
  options.input = "art.ans\nout.pcb\n\n";
  options.directory = dir.path;
  dir.Put("art.ans", art);
  const BinaryRun run = RunKromatix(options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  // Y lands on row 1, column 1, over the X; Z in column 1 of row 3; W is in
  // the reset colour on row 4.
  const std::string blankRow = std::string(79, ' ') + "\r\n";
  EXPECT_EQ(dir.Get("out.pcb"), "@X1EY@X07" + std::string(78, ' ') + "\r\n" + blankRow + "@X1EZ@X07" +
                                    std::string(78, ' ') + "\r\n" + "W" + std::string(78, ' ') + "\r\n");
  ExpectBoundedMemory(run);
}

TEST(HostileInput, HugeCountsAndPositions) {
  const struct {
    std::string art;
    std::string report;
  } cases[] = {
      {"\x1b[99999;99999Hlost\r\nstill lost\r\n", "0 liNES !"},
      // 32768 reads as -32768: down moves up, unclamped, and every line
      // after it is read until the cursor is back below row 350; the lines
      // still unread then are cut off.
      {"\x1b[32768B" + std::string(34000, '\r'), "MAXiMUM 350 liNES !!!!"},
      // Up by -1 moves down; up by -32768 wraps past row 1 and is clamped.
      {"\x1b[65535A\x1b[65535A\x1b[32768A\x1b[32768Ctext\r\n", "2 liNES !"},
      {"\x1b[350;1H\x1b[65535Ax\r\n", "MAXiMUM 350 liNES !!!!"},
      {"a\x1b[65535D\x1b[2147483647C\x1b[2147483648Cb\x1b[4294967295Bc\r\n", "2 liNES !"},
      // Row 32767, then its line end wraps the cursor to row -32768.
      {"\x1b[65536;65537Hx\x1b[32767;32768Hy\r\nz\r\n", "MAXiMUM 350 liNES !!!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.art.substr(0, 40));
    ScratchDirectory dir;
    dir.Put("art.ans", c.art);
    RunOptions options;
    options.input = "art.ans\nout.pcb\n\n";
    options.directory = dir.path;
    const BinaryRun run = RunKromatix(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("\n" + c.report + "\n"), std::string::npos) << run.console.substr(0, 300);
    ExpectBoundedMemory(run);
  }
}

TEST(HostileInput, AnAnswerOfTwoHundredMegabytes) {
  ScratchDirectory dir;
  dir.Put("art.ans", "art\r\n");
  RunOptions options;
  options.input = "art.ans\n";
  options.directory = dir.path;
  options.moreInput = Repeated(std::string(1000, 'n'), 200 * 1000);  // the PCB name, no line end
  const BinaryRun run = RunKromatix(options);
  EXPECT_FALSE(run.timedOut);
  // The name is kept to its first 64 KiB, too long for any file.
  EXPECT_EQ(run.status, 103);
  EXPECT_TRUE(run.console.ends_with(": File name too long.\n")) << Tail(run.console, 100);
  EXPECT_LT(run.console.size(), 200u * 1024);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"});
  ExpectBoundedMemory(run);
}

}  // namespace
}  // namespace kromatix_tests
