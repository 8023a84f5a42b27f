/*
 * Runs the text files over bytes in memory, files in a scratch folder and FIFOs, and compares the
 * lines read or the files left behind. One table of SAUCE cases serves both the memory test and
 * the disk test, through the same checking function. The writing tests look at the folder around
 * CloseFile, since that call is what stores a PCB file.
 */
#include "textio/files/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "scratch_directory.h"

namespace kromatix {
namespace {

// Asks AtEnd before each ReadLine, so a line end at the very end adds no empty line: "a\r\n" gives
// one line, and no bytes give none.
std::vector<std::string> ReadAllLines(TextFile& file) {
  std::vector<std::string> lines;
  LineText line;
  while (!AtEnd(file)) {
    ReadLine(file, line);
    lines.push_back(line);
  }
  return lines;
}

TEST(TextFileReadLine, LineEndsAndCtrlZ) {
  struct Case {
    // A std::string, so that a case can hold a NUL: the last case passes its length, 5, as the
    // literal alone would end after the "a".
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\nb", {"a", "", "b"}},  // only one LF belongs to the CR
      {"a\nb\n", {"a", "b"}},        // a lone LF ends a line too
      {"A\nB\r\nC\n\nD", {"A", "B", "C", "", "D"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {"a\n\x1a", {"a"}},
      {"\r\n\r\n", {"", ""}},
      {"a\x1a"
       "b\r\nc",
       {"a"}},
      {"a\r\n\x1a\r\nb", {"a"}},
      {"\x1a", {}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    TextFile file;
    OpenMemoryForReading(file, c.bytes);
    EXPECT_EQ(ReadAllLines(file), c.lines);
  }
}

TEST(TextFileReadLine, CtrlZIsNeverConsumed) {
  TextFile file;
  // Two literals, because a hex escape takes in every hex digit after it, and "c" and "d" are hex
  // digits.
  OpenMemoryForReading(file,
                       "ab\x1a"
                       "cd");
  LineText line;
  ReadLine(file, line);
  EXPECT_EQ(line, "ab");
  EXPECT_TRUE(AtEnd(file));
  // A read at the Ctrl-Z must also clear the "ab" that `line` still holds from the read before.
  ReadLine(file, line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(AtEnd(file));
}

TEST(TextFileReadLine, KeepsLongLinesWholeUpToTheBound) {
  std::string bytes(300000, 'x');
  bytes += "\r\n";
  // 100 bytes over the bound: these are dropped, yet the line end after them must still be found,
  // or "next" would not come out as a line of its own.
  bytes += std::string(kLongestLine + 100, 'y');
  bytes += "\r\nnext";
  TextFile file;
  OpenMemoryForReading(file, bytes);
  const std::vector<std::string> lines = ReadAllLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 300000u);
  EXPECT_EQ(lines[1], std::string(kLongestLine, 'y'));
  EXPECT_EQ(lines[2], "next");
}

// A SAUCE record: its last 128 bytes begin with "SAUCE00"; byte 104
// counts the comment lines before it.
std::string Sauce(int commentLines = 0) {
  // 7 bytes and 121 more make the 128 of a record.
  std::string record = "SAUCE00" + std::string(121, 'r');
  record[104] = static_cast<char>(commentLines);
  return record;
}

// The marker's 5 bytes and 64 for each comment line: 255 lines make 16,325 bytes, and with the
// record's 128 the 16,453 that a stream holds back.
std::string Comments(int lines) { return "COMNT" + std::string(static_cast<size_t>(64 * lines), 'c'); }

struct SauceCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::string trailer;  // the last 128 bytes after the art, where the record is read
};

// In the case counted wrong, two comment lines would need "COMNT" 133 bytes before the record, but
// only 74 bytes stand there, so the comment block stays art. In the case with a Ctrl-Z in the
// comments the record counts none, so "COMNT" is art up to the Ctrl-Z.
std::vector<SauceCase> SauceCases() {
  const std::string big(100000, 'b');  // more than one block of input
  return {
      {"a record with no Ctrl-Z", "art\r\nend" + Sauce(), {"art", "end"}, Sauce()},
      {"with comments", "art\r\n" + Comments(2) + Sauce(2), {"art"}, Sauce(2)},
      {"with 255 comment lines", "art\r\n" + Comments(255) + Sauce(255), {"art"}, Sauce(255)},
      {"comments counted wrong: only the record goes",
       "art\r\n" + Comments(1) + Sauce(2),
       {"art", Comments(1)},
       Sauce(2)},
      {"a Ctrl-Z first",
       "art\x1a"
       "more\r\n" +
           Comments(1) + Sauce(1),
       {"art"},
       Sauce(1)},
      {"a Ctrl-Z in the comments", "art\r\nCOMNT\x1a" + std::string(59, 'c') + Sauce(), {"art", "COMNT"}, Sauce()},
      {"a CR right before it", "art\r" + Sauce(), {"art"}, Sauce()},
      {"the record alone", Sauce(), {}, Sauce()},
      {"a record and a line end after it is no record", "art\r\n" + Sauce() + "\r\n", {"art", Sauce()}, ""},
      {"short of 128 bytes is no record", "art\r\nSAUCE00 short", {"art", "SAUCE00 short"}, ""},
      {"long art", big + "\r\n" + big + Sauce(), {big, big}, Sauce()},
      {"no record", big + "\r\nend\r\n", {big, "end"}, ""},
  };
}

// The order matters: the record must be found before any line is read, and the trailer is taken
// from what the reading left over.
void ExpectSauceCase(TextFile& file, const SauceCase& c) {
  EndArtAtSauceRecord(file);
  EXPECT_EQ(ReadAllLines(file), c.lines);
  LineText trailer;
  // Keeping 128 bytes leaves just the record, without comments or text between a Ctrl-Z and the
  // record.
  PassOverUnreadInput(file, 128, trailer);
  EXPECT_EQ(trailer, c.trailer);
}

TEST(TextFileReadLine, TheArtEndsAtItsSauceRecord) {
  for (const SauceCase& c : SauceCases()) {
    SCOPED_TRACE(c.name);
    TextFile file;
    OpenMemoryForReading(file, c.bytes);
    ExpectSauceCase(file, c);
  }
}

class TextFileOnDisk : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& bytes) { scratch.Put(name, bytes); }
  std::string Get(const std::string& name) { return scratch.Get(name); }
  std::vector<std::string> Entries() { return scratch.Entries(); }

  kromatix_tests::ScratchDirectory scratch;
  // Declared after `scratch`, as members are initialised in the order of their declaration and
  // this one copies its path.
  const std::string directory = scratch.path;
};

TEST_F(TextFileOnDisk, LineEndsAcrossReadBlocks) {
  // A CR that ends one block and its LF at the start of the next.
  std::string bytes(kInputBlockSize - 1, 'a');
  bytes += "\r\nb\r";
  // The LF, the "b" and the lone CR take the first 3 bytes of the second block, so these fill it
  // exactly and the next CR opens the third.
  bytes += std::string(kInputBlockSize - 3, 'c');
  bytes += "\r\nd";
  Put("blocks.ans", bytes);
  TextFile file;
  OpenForReading(file, directory + "/blocks.ans");
  const std::vector<std::string> lines = ReadAllLines(file);
  CloseFile(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), kInputBlockSize - 1);
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2].size(), kInputBlockSize - 3);
  EXPECT_EQ(lines[3], "d");
}

// Read from a file by blocks, and from a FIFO as a writer hands it over a
// few bytes at a time: the last bytes are held back until the end, and
// only then given out as art, or kept as the record.
TEST_F(TextFileOnDisk, TheArtEndsAtItsSauceRecordInFilesAndStreams) {
  for (const SauceCase& c : SauceCases()) {
    SCOPED_TRACE(c.name);
    Put("art.ans", c.bytes);
    TextFile file;
    OpenForReading(file, directory + "/art.ans");
    ExpectSauceCase(file, c);
    CloseFile(file);

    const std::string fifo = directory + "/fifo";
    // The FIFO of the case before is still there, and mkfifo fails on a name that exists.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A thread of its own, because opening a FIFO for reading waits for a writer, and the other
    // way round. The writer's close is what ends the stream for the reader.
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      for (size_t at = 0; fd >= 0 && at < c.bytes.size(); at += 1000) {
        const std::string piece = c.bytes.substr(at, 1000);
        if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
      }
      if (fd >= 0) close(fd);
    });
    TextFile stream;
    OpenForReading(stream, fifo);
    ExpectSauceCase(stream, c);
    CloseFile(stream);
    // The thread uses `fifo` and `c` by reference, so it has to finish before they go out of
    // scope.
    writer.join();
  }
}

TEST_F(TextFileOnDisk, ReplacesAnExistingFileOnlyWhenClosed) {
  Put("art.pcb", "old contents");
  // A mode unlike the usual 0644, so that the last check shows that the replaced file kept its
  // own.
  chmod((directory + "/art.pcb").c_str(), 0640);
  TextFile file;
  CreateForWriting(file, directory + "/art.pcb");
  WriteText(file, "new");
  EndLine(file);
  EXPECT_EQ(Get("art.pcb"), "old contents");
  EXPECT_EQ(Entries(), std::vector<std::string>{"art.pcb"});  // no stand-in before the store
  CloseFile(file);
  EXPECT_EQ(Get("art.pcb"), "new\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"art.pcb"});
  struct stat status;
  ASSERT_EQ(stat((directory + "/art.pcb").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(TextFileOnDisk, NewFileTakesTheUmask) {
  // The file appears only in CloseFile, so the mask has to stay set until then: 0666 without 027
  // is 0640. It belongs to the whole process and is put back before any check can leave the test.
  const mode_t old = umask(027);
  TextFile file;
  CreateForWriting(file, directory + "/new.pcb");
  CloseFile(file);
  umask(old);
  struct stat status;
  ASSERT_EQ(stat((directory + "/new.pcb").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("new.pcb"), "");
}

// The link must still be a link afterwards, with the bytes in the file it leads to. The same
// TextFile then serves a second file, which CloseFile has to leave it fit for.
TEST_F(TextFileOnDisk, FollowsSymbolicLinks) {
  ASSERT_EQ(mkdir((directory + "/real").c_str(), 0755), 0);
  Put("real/target.pcb", "old");
  ASSERT_EQ(symlink("real/target.pcb", (directory + "/link.pcb").c_str()), 0);
  // A relative link is resolved from the folder it lies in, so this one leads to real/target2.pcb.
  ASSERT_EQ(symlink("target2.pcb", (directory + "/real/dangling").c_str()), 0);
  TextFile file;
  CreateForWriting(file, directory + "/link.pcb");
  WriteText(file, "through the link");
  CloseFile(file);
  EXPECT_EQ(Get("real/target.pcb"), "through the link");
  char target[64] = {};
  // readlink writes no closing NUL: the zeroed array and the byte held back provide it.
  ASSERT_GT(readlink((directory + "/link.pcb").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real/target.pcb");

  // A link to nothing yet creates its target.
  CreateForWriting(file, directory + "/real/dangling");
  WriteChar(file, 'z');
  CloseFile(file);
  EXPECT_EQ(Get("real/target2.pcb"), "z");
}

// A FIFO in the scratch folder stands for a device: a regression that
// renamed over it would harm nothing outside the folder.
TEST_F(TextFileOnDisk, FifosAreWrittenInPlace) {
  const std::string fifo = directory + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Without O_NONBLOCK this open would wait for a writer that comes only later in the same thread.
  // With a reader present, the open for writing need not wait either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TextFile file;
  CreateForWriting(file, fifo);
  WriteText(file, "through");
  CloseFile(file);
  char got[16] = {};
  // The 7 bytes of "through" stay in the FIFO after the writer has closed, as the reader is still
  // open.
  EXPECT_EQ(read(reader, got, sizeof got), 7);
  close(reader);
  EXPECT_STREQ(got, "through");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.fifo"});
  struct stat status;
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The file read and the PCB file's target, as the kernel resolved them: a
// PCB name that leads to the ANSI file has its identity.
TEST_F(TextFileOnDisk, TellsWhichFilesItReadsAndReplaces) {
  Put("art.ans", "art");
  Put("other.pcb", "");
  ASSERT_EQ(symlink("art.ans", (directory + "/link.pcb").c_str()), 0);
  TextFile ansi, same, other;
  OpenForReading(ansi, directory + "/art.ans");
  CreateForWriting(same, directory + "/link.pcb");
  CreateForWriting(other, directory + "/other.pcb");
  struct stat status;
  ASSERT_EQ(stat((directory + "/art.ans").c_str(), &status), 0);
  EXPECT_TRUE(ansi.identity.known);
  EXPECT_EQ(ansi.identity.device, status.st_dev);
  EXPECT_EQ(ansi.identity.inode, status.st_ino);
  EXPECT_TRUE(same.identity.known);
  EXPECT_EQ(same.identity.device, status.st_dev);
  EXPECT_EQ(same.identity.inode, status.st_ino);
  // Comparing inodes alone is enough here, as both files lie in one folder and so on one device.
  EXPECT_NE(other.identity.inode, status.st_ino);
  CloseFile(ansi);
  CloseFile(same);
  CloseFile(other);
}

TEST_F(TextFileOnDisk, ManyWritesGoThroughTheBuffer) {
  TextFile file;
  CreateForWriting(file, directory + "/big.pcb");
  std::string expected;
  // The rows come to 208,890 bytes, over three times kOutputBufferSize, so a loss or a repeat at
  // that size would show.
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "row " + std::to_string(i);
    WriteText(file, line);
    EndLine(file);
    expected += line + "\r\n";
  }
  CloseFile(file);
  EXPECT_EQ(Get("big.pcb"), expected);
}

}  // namespace
}  // namespace kromatix
