// Whole archives through the built binary: names from a list
// (--files0-from), folders walked (-r), -d making its folders, the 106
// refusal across every source of names, and several files converted at the
// same time (-j), with an interrupt in the middle.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace kromatix_tests {
namespace {

using namespace std::string_literals;

const char kKept[] = "precious\r\n";

BinaryRun RunIn(const ScratchDirectory& dir, const std::vector<std::string>& arguments, RunOptions options = {}) {
  options.arguments = arguments;
  options.directory = dir.path;
  return RunKromatix(options);
}

// The PCB that `art` alone gives.
std::string PcbAlone(const std::string& art) {
  ScratchDirectory alone;
  alone.Put("art.ans", art);
  const BinaryRun run = RunIn(alone, {"art.ans"});
  EXPECT_EQ(run.status, 0) << run.console;
  return alone.Get("art.pcb");
}

// "f" and a number, without GCC 12's false -Wrestrict on "f" + text.
std::string Numbered(int n) {
  std::string name = "f";
  name += std::to_string(n);
  return name;
}

std::string Art(int n) { return "\x1b[1;" + std::to_string(31 + n % 7) + "mart " + std::to_string(n) + "\r\n"; }

// Every file and link under `root`, as paths below it, sorted; folders end
// in '/'.
void ListTree(const std::string& root, const std::string& below, std::vector<std::string>& found) {
  DIR* listing = opendir((root + "/" + below).c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = below.empty() ? name : below + "/" + name;
    struct stat status;
    if (lstat((root + "/" + path).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      found.push_back(path + "/");
      ListTree(root, path, found);
    } else {
      found.push_back(path);
    }
  }
  closedir(listing);
}

std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> found;
  ListTree(root, "", found);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Archive, FilesFromAListFromAFileOrStandardInput) {
  const std::string artPcb = PcbAlone(Art(1));
  // Names that a shell or xargs would split or take for options; an empty
  // entry; the last name without its NUL.
  const std::string list = "with space.ans\0new\nline.ans\0-lead.ans\0\0sub/last.ans"s;
  const std::string emptyLine = "kromatix: : No such file or directory (error 2)\n";
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    bool listOnStandardInput;
  } cases[] = {
      {"a file", {"--files0-from=names", "cli.ans"}, false},
      {"standard input", {"cli.ans", "--files0-from", "-"}, true},
      {"a file, four at a time", {"-j", "4", "--files0-from=names", "cli.ans"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ScratchDirectory dir;
    mkdir((dir / "sub").c_str(), 0755);
    for (const char* name : {"with space.ans", "new\nline.ans", "-lead.ans", "sub/last.ans", "cli.ans"}) {
      dir.Put(name, Art(1));
    }
    RunOptions options;
    if (c.listOnStandardInput) {
      options.input = list;
    } else {
      dir.Put("names", list);
    }
    const BinaryRun run = RunIn(dir, c.arguments, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, emptyLine);
    for (const char* name : {"with space.pcb", "new\nline.pcb", "-lead.pcb", "sub/last.pcb", "cli.pcb"}) {
      EXPECT_EQ(dir.Get(name), artPcb) << name;
    }
  }
}

TEST(Archive, AListThatCannotBeReadOrThatIsAlsoTheArt) {
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string console;
    bool converted;  // a.ans
  } cases[] = {
      {{"--files0-from=missing", "a.ans"}, "", 2, "kromatix: missing: No such file or directory (error 2)\n", false},
      {{"--files0-from=."}, "", 5, "kromatix: .: Is a directory (error 5)\n", false},
      // Standard input holds the names, so it holds no art.
      {{"--files0-from=-"}, "-\0a.ans"s, 102, "kromatix: -: standard input is the list of names (error 102)\n", true},
      // No name at all converts nothing.
      {{"--files0-from=-"}, "", 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ScratchDirectory dir;
    dir.Put("a.ans", Art(2));
    RunOptions options;
    options.input = c.input;
    const BinaryRun run = RunIn(dir, c.arguments, options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(dir.Exists("a.pcb"), c.converted);
  }
}

TEST(Archive, RecursiveWalksEveryArtFileInOrderAndDirectoryKeepsTheTree) {
  const std::string artPcb = PcbAlone(Art(3));
  const std::vector<std::string> tree = {
      "art/",   "art/2/",          "art/2/menu.ans", "art/2/x/",         "art/2/x/DEEP.ANS", "art/a.ans",
      "art/b/", "art/b/Mixed.AnS", "art/b/link2",    "art/b/linked.ans", "art/readme.txt"};
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    int status;
    std::string console;
    std::vector<std::string> added;  // to the tree above
  } cases[] = {
      {"beside each file",
       {"-r", "art"},
       0,
       "",
       {"art/2/menu.pcb", "art/2/x/DEEP.PCB", "art/a.pcb", "art/b/Mixed.pcb", "art/b/linked.pcb"}},
      {"into a new tree",
       {"--recursive", "-d", "out", "art/"},
       0,
       "",
       {"out/", "out/2/", "out/2/menu.pcb", "out/2/x/", "out/2/x/DEEP.PCB", "out/a.pcb", "out/b/", "out/b/Mixed.pcb",
        "out/b/linked.pcb"}},
      // Without -r a folder is no art file; a file is converted with -r too.
      {"a folder without -r", {"art", "art/a.ans"}, 5, "kromatix: art: Is a directory (error 5)\n", {"art/a.pcb"}},
      // Two trees into one: the same names collide, and the first stays.
      {"two trees into one",
       {"-r", "-d", "out", "art/2", "art/2"},
       106,
       "kromatix: out/menu.pcb: PCB file already written by this run (error 106)\n"
       "kromatix: out/x/DEEP.PCB: PCB file already written by this run (error 106)\n",
       {"out/", "out/menu.pcb", "out/x/", "out/x/DEEP.PCB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ScratchDirectory dir;
    for (const char* folder : {"art", "art/2", "art/2/x", "art/b"}) mkdir((dir / folder).c_str(), 0755);
    for (const char* name : {"art/2/menu.ans", "art/2/x/DEEP.ANS", "art/a.ans", "art/b/Mixed.AnS"}) {
      dir.Put(name, Art(3));
    }
    dir.Put("art/readme.txt", Art(3));
    // A link to a folder is not followed; a link to an art file is art.
    ASSERT_EQ(symlink("../2", (dir / "art/b/link2").c_str()), 0);
    ASSERT_EQ(symlink("../a.ans", (dir / "art/b/linked.ans").c_str()), 0);
    const BinaryRun run = RunIn(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    std::vector<std::string> expected = tree;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(dir.path), expected);
    for (const std::string& path : c.added) {
      if (!path.ends_with("/")) {
        EXPECT_EQ(dir.Get(path), artPcb) << path;
      }
    }
  }
}

TEST(Archive, RecursiveFailuresComeInTheWalkOrder) {
  // PCB names taken by folders fail in the order the walk meets them.
  ScratchDirectory dir;
  for (const char* folder : {"art", "art/B", "art/a", "out", "out/B", "out/B/z.pcb", "out/a.pcb"}) {
    mkdir((dir / folder).c_str(), 0755);
  }
  for (const char* name : {"art/B/z.ans", "art/a.ans", "art/a/y.ans", "art/c.ans"}) dir.Put(name, Art(4));
  const BinaryRun run = RunIn(dir, {"-r", "-d", "out", "art"});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.console,
            "kromatix: out/B/z.pcb: Is a directory (error 5)\nkromatix: out/a.pcb: Is a directory (error 5)\n");
  EXPECT_TRUE(dir.Exists("out/a/y.pcb"));
  EXPECT_TRUE(dir.Exists("out/c.pcb"));
}

TEST(Archive, DirectoryIsMadeWithItsParentsBeforeTheFirstFile) {
  const mode_t mask = umask(022);
  umask(mask);
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string pcb;  // written, if not empty
    std::string console;
  } cases[] = {
      {{"-d", "new/deeper/still", "a.ans"}, 0, "new/deeper/still/a.pcb", ""},
      {{"-d", "new/", "a.ans"}, 0, "new/a.pcb", ""},
      {{"-d", "file.txt/sub", "a.ans"}, 3, "", "kromatix: file.txt/sub: Not a directory (error 3)\n"},
      // No folder is made for a file that fails before its PCB is written.
      {{"-d", "never", "missing.ans"}, 2, "", "kromatix: missing.ans: No such file or directory (error 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    ScratchDirectory dir;
    dir.Put("a.ans", Art(5));
    dir.Put("file.txt", "text");
    const BinaryRun run = RunIn(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, c.console);
    if (!c.pcb.empty()) {
      EXPECT_EQ(dir.Get(c.pcb), PcbAlone(Art(5)));
      struct stat status;
      ASSERT_EQ(stat((dir / "new").c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0777 & ~mask);
    } else {
      EXPECT_FALSE(dir.Exists("never"));
      EXPECT_EQ(Tree(dir.path), (std::vector<std::string>{"a.ans", "file.txt"}));
    }
  }
}

TEST(Archive, WrittenThisRunHoldsAcrossTheListAndTheCommandLine) {
  const std::string firstPcb = PcbAlone(Art(6));
  const std::string refused = "kromatix: out/x.pcb: PCB file already written by this run (error 106)\n";
  const struct {
    std::vector<std::string> arguments;
    std::string list;
  } cases[] = {
      {{"-d", "out", "a/x.ans", "--files0-from=names"}, "b/x.ans\0"s},
      {{"-d", "out", "--files0-from=names", "a/x.ans", "b/x.ans"}, "b/x.ans\0"s},
      {{"-j", "3", "-d", "out", "a/x.ans", "--files0-from=names"}, "b/x.ans\0"s},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    mkdir((dir / "a").c_str(), 0755);
    mkdir((dir / "b").c_str(), 0755);
    dir.Put("a/x.ans", Art(6));
    dir.Put("b/x.ans", Art(7));
    dir.Put("names", c.list);
    const BinaryRun run = RunIn(dir, c.arguments);
    EXPECT_EQ(run.status, 106);
    EXPECT_EQ(SortedLines(run.console), SortedLines(c.arguments.size() == 5 ? refused + refused : refused));
    EXPECT_EQ(dir.Get("out/x.pcb"), firstPcb);
  }
}

// A table of good and failing files: what -j 1 writes and returns, -j N
// writes and returns too.
void PutMixedBatch(const ScratchDirectory& dir, std::vector<std::string>& files) {
  mkdir((dir / "folder").c_str(), 0755);
  mkdir((dir / "other").c_str(), 0755);
  for (int n = 0; n < 60; ++n) {
    const std::string name = Numbered(n) + ".ans";
    dir.Put(name, Art(n));
    files.push_back(name);
    if (n == 10) files.push_back("missing.ans");
    if (n == 20) files.push_back("folder");
    if (n == 30) {
      // The same PCB name twice, and again from another folder.
      files.push_back("f3.ans");
      dir.Put("other/f4.ans", Art(99));
      files.push_back("other/f4.ans");
    }
    if (n == 40) {
      dir.Put("own.pcb", kKept);
      files.push_back("own.pcb");
    }
  }
  dir.Put("f7.pcb", kKept);
  dir.Put("f8.pcb", kKept);
}

TEST(Archive, JobsWriteTheSameFilesAndReturnTheSameStatusAsOne) {
  const struct { std::vector<std::string> options; } cases[] = {{{"-d", "out"}}, {{}}};
  for (const auto& c : cases) {
    std::vector<std::string> files;
    ScratchDirectory one;
    PutMixedBatch(one, files);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("-j1");
    arguments.insert(arguments.end(), files.begin(), files.end());
    const BinaryRun alone = RunIn(one, arguments);
    for (const char* jobs : {"-j4", "--jobs=0"}) {
      SCOPED_TRACE(jobs);
      ScratchDirectory many;
      std::vector<std::string> same;
      PutMixedBatch(many, same);
      arguments[c.options.size()] = jobs;
      const BinaryRun run = RunIn(many, arguments);
      EXPECT_EQ(run.status, alone.status);
      EXPECT_EQ(SortedLines(run.console), SortedLines(alone.console));
      const std::vector<std::string> tree = Tree(many.path);
      EXPECT_EQ(tree, Tree(one.path));
      for (const std::string& path : tree) {
        if (!path.ends_with("/")) {
          EXPECT_EQ(many.Get(path), one.Get(path)) << path;
        }
      }
    }
    // The first failure in argument order.
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(SortedLines(alone.console).size(), 4u);
  }
}

// Opens the FIFO for writing once the program has opened it for reading;
// -1 if it has not within 20 seconds.
int OpenWhenRead(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

size_t TemporaryFileCount(const ScratchDirectory& dir) {
  const std::vector<std::string> names = dir.Entries();
  return static_cast<size_t>(std::count_if(names.begin(), names.end(),
                                           [](const std::string& name) { return name.starts_with(".kromatix-"); }));
}

// How many of `paths` the run holds open.
size_t OpenCount(pid_t pid, const std::vector<std::string>& paths) {
  size_t count = 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 3; fd < 256; ++fd) {
    char link[4096];
    const ssize_t length = readlink((fds + std::to_string(fd)).c_str(), link, sizeof link);
    if (length <= 0) continue;
    count +=
        static_cast<size_t>(std::count(paths.begin(), paths.end(), std::string(link, static_cast<size_t>(length))));
  }
  return count;
}

TEST(Archive, AnInterruptInTheMiddleOfJobsLeavesEveryPcbOldOrWholeAndNoStandIn) {
  std::map<int, std::string> pcbOf;
  for (int n = 0; n < 5; ++n) pcbOf[n] = PcbAlone(Art(n));
  // Four FIFOs in a row hold each of the four threads in the middle of a
  // file, each with its PCB file open (and a stand-in of its own, with no
  // name yet), once every file before them is done.
  const int firstFifo = 40;
  const int fifos = 4;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ScratchDirectory dir;
    std::vector<std::string> arguments = {"-j", "4"};
    for (int n = 0; n < 200; ++n) {
      const std::string stem = Numbered(n);
      const bool fifo = n >= firstFifo && n < firstFifo + fifos;
      if (fifo) {
        ASSERT_EQ(mkfifo((dir / (stem + ".ans")).c_str(), 0600), 0);
      } else {
        dir.Put(stem + ".ans", Art(n % 5));
      }
      if (fifo || n % 2 == 0) dir.Put(stem + ".pcb", kKept);
      arguments.push_back(stem + ".ans");
    }
    RunOptions options;
    options.directory = dir.path;
    options.arguments = arguments;
    LiveRun live = StartKromatix(options);
    std::vector<int> writers;
    for (int n = firstFifo; n < firstFifo + fifos; ++n) {
      const int fifo = OpenWhenRead(dir / (Numbered(n) + ".ans"));
      ASSERT_GE(fifo, 0);
      ASSERT_EQ(write(fifo, "\x1b[44mhalf", 9), 9);
      writers.push_back(fifo);
    }
    std::vector<std::string> held;
    for (int n = firstFifo; n < firstFifo + fifos; ++n) held.push_back(dir / (Numbered(n) + ".pcb"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OpenCount(live.pid, held) < held.size() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(OpenCount(live.pid, held), held.size());
    EXPECT_EQ(TemporaryFileCount(dir), 0u);
    kill(live.pid, signal);
    const BinaryRun run = FinishKromatix(live);
    for (const int fifo : writers) close(fifo);
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(TemporaryFileCount(dir), 0u);
    for (int n = 0; n < 200; ++n) {
      const std::string pcb = Numbered(n) + ".pcb";
      const bool fifo = n >= firstFifo && n < firstFifo + fifos;
      if (fifo || n > firstFifo) {
        // Not taken yet, or in the middle: as it was.
        EXPECT_EQ(dir.Exists(pcb) ? dir.Get(pcb) : "", fifo || n % 2 == 0 ? kKept : "") << pcb;
      } else {
        EXPECT_EQ(dir.Get(pcb), pcbOf[n % 5]) << pcb;
      }
    }
  }
}

}  // namespace
}  // namespace kromatix_tests
