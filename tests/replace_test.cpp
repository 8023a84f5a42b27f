// How the built binary replaces a PCB file: never less safely than the
// shell's `> name` would write it. One table of targets, one of faults;
// each ends with the status a redirect would give, leaves every file that
// was not to change byte for byte as it was and leaves no temporary file.
// Cases that need a second user switch to user 65534 (from root); cases
// that set /proc/sys/fs/protected_* for the run and put it back, or mount,
// are the Privileged ones (ctest label "privileged"). Each case that is not
// possible for the running user is skipped with a message.

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "run_binary.h"

namespace kromatix_tests {
namespace {

const char kArt[] = "NEW!\r\nart\r\n";
const char kPcb[] = "NEW!\r\nart \r\n";  // converted at 4 columns
const char kOld[] = "precious\r\n";
constexpr int kNobody = 65534;    // the user who converts, where one is needed
constexpr int kStranger = 65533;  // another local user, who plants things

std::string FileAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

// Every name under `path` that is a temporary stand-in.
std::vector<std::string> temporaryFound;
int NoteTemporary(const char* path, const struct stat*, int, FTW*) {
  if (std::string(path).find("/.kromatix-") != std::string::npos) temporaryFound.push_back(path);
  return 0;
}
std::vector<std::string> TemporaryFiles(const std::string& path) {
  temporaryFound.clear();
  nftw(path.c_str(), NoteTemporary, 16, FTW_PHYS);
  return temporaryFound;
}

// One of /proc/sys/fs/protected_*, set for the length of a case.
struct KernelSetting {
  std::string path;
  std::string before;
  bool set = false;
  KernelSetting(const std::string& name, const std::string& value) : path("/proc/sys/fs/" + name) {
    before = FileAt(path);
    std::ofstream out(path);
    out << value;
    out.close();
    set = !before.empty() && out.good() && FileAt(path) == value + "\n";
  }
  ~KernelSetting() {
    if (!before.empty()) std::ofstream(path) << before;
  }
};

struct Arrangement {
  ScratchDirectory& dir;
  RunOptions& options;
};

bool Shell(const std::string& command) { return system(command.c_str()) == 0; }

// chown as root; false (the case is skipped) for anyone else.
bool Own(const std::string& path, int user, int group) {
  return geteuid() == 0 && lchown(path.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0;
}

// A folder every user may enter, a world-writable sticky folder "shared"
// in it, as /tmp is, and a home folder of user 65534 with its .profile.
bool SharedFolders(const Arrangement& s) {
  s.dir.Put("art.ans", kArt);
  const std::string home = s.dir / "home";
  return chmod(s.dir.path.c_str(), 0755) == 0 && chmod((s.dir / "art.ans").c_str(), 0644) == 0 &&
         mkdir((s.dir / "shared").c_str(), 0777) == 0 && chmod((s.dir / "shared").c_str(), 01777) == 0 &&
         mkdir(home.c_str(), 0755) == 0 && Own(home, kNobody, kNobody) &&
         (s.dir.Put("home/.profile", kOld), Own(home + "/.profile", kNobody, kNobody));
}

// The innermost of 16 nested folders of 254-byte names, made if asked: the
// whole path is too long to make or open in one call.
int OpenLongFolder(const ScratchDirectory& dir, bool make) {
  int folder = open(dir.path.c_str(), O_PATH | O_DIRECTORY);
  for (int i = 0; i < 16; ++i) {
    const std::string name(254, static_cast<char>('a' + i));
    if (make) mkdirat(folder, name.c_str(), 0755);
    const int inner = openat(folder, name.c_str(), O_PATH | O_DIRECTORY);
    close(folder);
    folder = inner;
  }
  return folder;
}

struct TargetCase {
  const char* what;  // what went wrong before
  std::string pcbName;
  std::function<bool(const Arrangement&)> arrange;  // false: not possible here, skipped
  std::vector<std::pair<const char*, const char*>> settings;
  int status;
  std::string message;  // the end of the console for a failure
  // Checked after the run: the new PCB where it belongs, the rest as it was.
  std::function<void(const ScratchDirectory&, const BinaryRun&)> check;
  std::function<void(const ScratchDirectory&)> atFirstPrompt = nullptr;
  // Puts back what `arrange` changed outside the scratch folder (a mount),
  // whether or not the run got as far as the check.
  std::function<void(const ScratchDirectory&)> undo = nullptr;
};

// What a test listing shows for a case.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.what; }

// A case that changes the machine for its length: a kernel setting or a mount.
bool ChangesMachine(const TargetCase& c) { return !c.settings.empty() || c.undo != nullptr; }

void ExpectUnchangedProfile(const ScratchDirectory& dir, const BinaryRun&) {
  EXPECT_EQ(dir.Get("home/.profile"), kOld);
}

std::vector<TargetCase> TargetCases() {
  const std::string longFolder(100, 'L');
  // 16 folders of 254 bytes and a name of 10: 4,090 bytes in all, a valid
  // name, whose folder's name leaves no room for a longer file name.
  std::string longName;
  for (int i = 0; i < 16; ++i) longName += std::string(254, static_cast<char>('a' + i)) + "/";
  longName += std::string(10, 'n');
  // clang-format off
  return {
      {"1. a planted link to the victim's .profile was followed by kromatix", "shared/report.pcb",
       [](const Arrangement& s) {
         s.options.user = kNobody;
         return SharedFolders(s) && symlink((s.dir / "home/.profile").c_str(), (s.dir / "shared/report.pcb").c_str()) == 0 &&
                Own(s.dir / "shared/report.pcb", kStranger, kStranger);
       },
       {{"protected_symlinks", "1"}}, 5, "Runtime error 5 at create shared/report.pcb: Permission denied.\n",
       ExpectUnchangedProfile},
      {"1. root followed a planted dangling link and created its target", "shared/report.pcb",
       [](const Arrangement& s) {
         return SharedFolders(s) && symlink((s.dir / "home/made").c_str(), (s.dir / "shared/report.pcb").c_str()) == 0 &&
                Own(s.dir / "shared/report.pcb", kStranger, kStranger);
       },
       {{"protected_symlinks", "1"}}, 5, "Permission denied.\n",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_FALSE(dir.Exists("home/made")); }},
      {"1. a planted FIFO was written into", "shared/report.pcb",
       [](const Arrangement& s) { return SharedFolders(s) && mkfifo((s.dir / "shared/report.pcb").c_str(), 0666) == 0 &&
                                   Own(s.dir / "shared/report.pcb", kStranger, kStranger); },
       {{"protected_fifos", "1"}}, 5, "Permission denied.\n",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_TRUE(S_ISFIFO(StatusOf(dir / "shared/report.pcb").st_mode)); }},
      {"2. /dev/stdout on a file with a long path wrote a file named by the cut path", "/dev/stdout",
       [=](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.options.outputFile = s.dir / longFolder + "/out.pcb";
         return mkdir((s.dir / longFolder).c_str(), 0755) == 0;
       },
       {}, 0, "",
       [=](const ScratchDirectory& dir, const BinaryRun&) {
         EXPECT_EQ(FileAt(dir / longFolder + "/out.pcb"), kPcb);
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{longFolder, "art.ans"}));
       }},
      {"2. /dev/stdout on a pipe failed with error 3", "/dev/stdout",
       [](const Arrangement& s) { s.dir.Put("art.ans", kArt); return true; }, {}, 0, "",
       [](const ScratchDirectory&, const BinaryRun& run) { EXPECT_EQ(run.output, kPcb); }},
      {"2. /dev/stdout on `>> log.pcb` replaced the log", "/dev/stdout",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.dir.Put("log.pcb", kOld);
         s.options.outputFile = s.dir / "log.pcb";
         s.options.appendOutput = true;
         return true;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Get("log.pcb"), std::string(kOld) + kPcb); }},
      {"2. /dev/stdout on a deleted file made a file named '... (deleted)'", "/dev/stdout",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.options.outputFile = s.dir / "gone.pcb";
         return true;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"}); },
       [](const ScratchDirectory& dir) { unlink((dir / "gone.pcb").c_str()); }},
      {"3. another user's group-writable file took the converting user's owner and group", "theirs.pcb",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.dir.Put("theirs.pcb", kOld);
         return Own(s.dir / "theirs.pcb", kNobody, kNobody) && chmod((s.dir / "theirs.pcb").c_str(), 0664) == 0;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) {
         EXPECT_EQ(dir.Get("theirs.pcb"), kPcb);
         const struct stat status = StatusOf(dir / "theirs.pcb");
         EXPECT_EQ(status.st_uid, static_cast<uid_t>(kNobody));
         EXPECT_EQ(status.st_gid, static_cast<gid_t>(kNobody));
         EXPECT_EQ(status.st_mode & 07777, 0664u);
       }},
      {"3. a hard link was split, an extended attribute dropped", "linked.pcb",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.dir.Put("linked.pcb", kOld);
         return link((s.dir / "linked.pcb").c_str(), (s.dir / "other.pcb").c_str()) == 0 &&
                setxattr((s.dir / "linked.pcb").c_str(), "user.note", "kept", 4, 0) == 0;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) {
         EXPECT_EQ(dir.Get("other.pcb"), kPcb);
         char value[8] = {};
         EXPECT_EQ(getxattr((dir / "linked.pcb").c_str(), "user.note", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
       }},
      {"3. root converting into another user's 6777 file made a set-user-ID root file", "setid.pcb",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.dir.Put("setid.pcb", kOld);
         return Own(s.dir / "setid.pcb", kNobody, kNobody) && chmod((s.dir / "setid.pcb").c_str(), 06777) == 0;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) {
         EXPECT_EQ(dir.Get("setid.pcb"), kPcb);
         EXPECT_EQ(StatusOf(dir / "setid.pcb").st_uid, static_cast<uid_t>(kNobody));
       }},
      {"4. a 0666 file in a 0755 folder gave error 5", "open.pcb",
       [](const Arrangement& s) {
         s.options.user = kNobody;
         s.dir.Put("art.ans", kArt);
         s.dir.Put("open.pcb", kOld);
         return geteuid() == 0 && chmod(s.dir.path.c_str(), 0755) == 0 && chmod((s.dir / "art.ans").c_str(), 0644) == 0 &&
                chmod((s.dir / "open.pcb").c_str(), 0666) == 0;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) {
         EXPECT_EQ(dir.Get("open.pcb"), kPcb);
         EXPECT_EQ(StatusOf(dir / "open.pcb").st_uid, 0u);
       }},
      {"4. another user's world-writable file in a sticky folder gave error 5 at close", "shared/theirs.pcb",
       [](const Arrangement& s) {
         s.options.user = kNobody;
         return SharedFolders(s) && (s.dir.Put("shared/theirs.pcb", kOld), true) && Own(s.dir / "shared/theirs.pcb", kStranger, kStranger) &&
                chmod((s.dir / "shared/theirs.pcb").c_str(), 0666) == 0;
       },
       {{"protected_regular", "0"}}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Get("shared/theirs.pcb"), kPcb); }},
      {"(and what a redirect may not write, kromatix does not either)", "shared/theirs.pcb",
       [](const Arrangement& s) {
         s.options.user = kNobody;
         return SharedFolders(s) && (s.dir.Put("shared/theirs.pcb", kOld), true) && Own(s.dir / "shared/theirs.pcb", kStranger, kStranger) &&
                chmod((s.dir / "shared/theirs.pcb").c_str(), 0666) == 0;
       },
       {{"protected_regular", "1"}}, 5, "Runtime error 5 at create shared/theirs.pcb: Permission denied.\n",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Get("shared/theirs.pcb"), kOld); }},
      {"4. a file mounted on itself gave error 104 at close", "mounted.pcb",
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         s.dir.Put("mounted.pcb", kOld);
         const std::string path = s.dir / "mounted.pcb";
         return geteuid() == 0 && Shell("mount --bind '" + path + "' '" + path + "' 2>/dev/null");
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Get("mounted.pcb"), kPcb); },
       nullptr, [](const ScratchDirectory& dir) { Shell("umount '" + (dir / "mounted.pcb") + "' 2>/dev/null"); }},
      {"7. a valid name of 4,090 bytes gave error 103", longName,
       [](const Arrangement& s) {
         s.dir.Put("art.ans", kArt);
         const int folder = OpenLongFolder(s.dir, true);
         const int file = openat(folder, std::string(10, 'n').c_str(), O_WRONLY | O_CREAT, 0644);
         const bool made = file >= 0 && write(file, kOld, sizeof kOld - 1) == sizeof kOld - 1;
         close(file);
         close(folder);
         return made;
       },
       {}, 0, "",
       [](const ScratchDirectory& dir, const BinaryRun&) {
         const int folder = OpenLongFolder(dir, false);
         const int file = openat(folder, std::string(10, 'n').c_str(), O_RDONLY);
         char bytes[64] = {};
         EXPECT_EQ(read(file, bytes, sizeof bytes), static_cast<ssize_t>(sizeof kPcb - 1));
         EXPECT_STREQ(bytes, kPcb);
         close(file);
         close(folder);
       }},
      {"7. a name holding a NUL byte created the part before it", std::string("made\0.pcb", 9),
       [](const Arrangement& s) { s.dir.Put("art.ans", kArt); return true; }, {}, 123,
       std::string("Runtime error 123 at create made\0.pcb: Invalid file name.\n", 58),
       [](const ScratchDirectory& dir, const BinaryRun&) { EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"}); }},
  };
  // clang-format on
}

// Runs whatever it is given when it goes out of scope.
struct Undo {
  std::function<void()> action;
  ~Undo() {
    if (action) action();
  }
};

class TargetsThroughTheBinary : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetsThroughTheBinary, EachTargetAsAShellRedirectWouldWriteIt) {
  const TargetCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ScratchDirectory dir;
  RunOptions options;
  options.directory = dir.path;
  bool possible = c.arrange(Arrangement{dir, options});
  const Undo undo{c.undo && possible ? std::function<void()>([&] { c.undo(dir); }) : nullptr};
  std::vector<std::unique_ptr<KernelSetting>> settings;
  for (const auto& [name, value] : c.settings) {
    settings.push_back(std::make_unique<KernelSetting>(name, value));
    possible = possible && settings.back()->set;
  }
  if (!possible) {
    GTEST_SKIP() << "\"" << c.what << "\" needs root (to own files as other users, run as user " << kNobody
                 << ", mount or set /proc/sys/fs/protected_*); running as user " << geteuid();
  }
  LiveRun live = StartKromatix(options);
  ASSERT_TRUE(WaitForConsole(live, "nom de l'ansi [chemin+ext]: ")) << live.result.console;
  if (c.atFirstPrompt) c.atFirstPrompt(dir);
  SendInput(live, "art.ans\n" + c.pcbName + "\n4\n");
  const BinaryRun run = FinishKromatix(live);
  EXPECT_EQ(run.status, c.status) << run.console;
  if (c.status != 0) {
    EXPECT_TRUE(run.console.ends_with(c.message)) << run.console;
  }
  EXPECT_EQ(TemporaryFiles(dir.path), std::vector<std::string>{});
  c.check(dir, run);
}

std::vector<TargetCase> TargetCasesThat(bool changeTheMachine) {
  std::vector<TargetCase> chosen;
  for (const TargetCase& c : TargetCases()) {
    if (ChangesMachine(c) == changeTheMachine) chosen.push_back(c);
  }
  return chosen;
}

std::string TargetCaseName(const ::testing::TestParamInfo<TargetCase>& param) { return CaseName(param.param.what); }

INSTANTIATE_TEST_SUITE_P(Targets, TargetsThroughTheBinary, ::testing::ValuesIn(TargetCasesThat(false)), TargetCaseName);
// Run by ctest one at a time, under the label "privileged".
INSTANTIATE_TEST_SUITE_P(Privileged, TargetsThroughTheBinary, ::testing::ValuesIn(TargetCasesThat(true)),
                         TargetCaseName);

struct FaultCase {
  const char* what;  // what went wrong before
  std::string pcbName;
  std::function<bool(const ScratchDirectory&, RunOptions&)> arrange;  // false: not possible here, skipped
  // Done while the run waits at the column question; then the answer goes in.
  std::function<void(LiveRun&, const ScratchDirectory&)> atColumnPrompt;
  int status;  // or, if negative, the signal that ends the run
  std::function<void(const ScratchDirectory&)> check;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

void CloseConsole(LiveRun& live, const ScratchDirectory&) {
  close(live.consoleFd);
  live.consoleFd = -1;
}

std::vector<FaultCase> FaultCases() {
  const auto keep = [](const char* name) {
    return [name](const ScratchDirectory& dir, RunOptions&) {
      dir.Put(name, kOld);
      return true;
    };
  };
  const auto nothing = [](const ScratchDirectory&, RunOptions&) { return true; };
  return {
      {"5. the console failed after the rename: 101 with the new file in place", "keep.pcb", keep("keep.pcb"),
       CloseConsole, 101, [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("keep.pcb"), kOld); }},
      {"5. the same for a file written in place", "theirs.pcb",
       [](const ScratchDirectory& dir, RunOptions&) {
         dir.Put("theirs.pcb", kOld);
         return Own(dir / "theirs.pcb", kNobody, kNobody);
       },
       CloseConsole, 101, [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("theirs.pcb"), kOld); }},
      {"a new name is not left behind, empty, by a failure", "new.pcb", nothing, CloseConsole, 101,
       [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"}); }},
      {"a new name is not left behind by an interrupt", "new.pcb", nothing,
       [](LiveRun& live, const ScratchDirectory&) { kill(live.pid, SIGTERM); }, -SIGTERM,
       [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Entries(), std::vector<std::string>{"art.ans"}); }},
      {"6. the folder renamed at the column question: the temporary file was left", "sub/keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) {
         return mkdir((dir / "sub").c_str(), 0755) == 0 && (dir.Put("sub/keep.pcb", kOld), true);
       },
       [](LiveRun& live, const ScratchDirectory& dir) {
         rename((dir / "sub").c_str(), (dir / "moved").c_str());
         kill(live.pid, SIGINT);
       },
       -SIGINT, [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("moved/keep.pcb"), kOld); }},
      {"6. the folder renamed at the column question: the run failed", "sub/keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) {
         return mkdir((dir / "sub").c_str(), 0755) == 0 && (dir.Put("sub/keep.pcb", kOld), true);
       },
       [](LiveRun&, const ScratchDirectory& dir) { rename((dir / "sub").c_str(), (dir / "moved").c_str()); }, 0,
       [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("moved/keep.pcb"), kPcb); }},
      {"another file put at the name meanwhile is not renamed over", "keep.pcb", keep("keep.pcb"),
       [](LiveRun&, const ScratchDirectory& dir) {
         dir.Put("intruder", "theirs\r\n");
         rename((dir / "intruder").c_str(), (dir / "keep.pcb").c_str());
       },
       0, [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("keep.pcb"), "theirs\r\n"); }},
      // The one window: the in-place write itself fails (here over the file
      // size limit), and the file is left short.
      {"a failing in-place write leaves the file short, with error 101", "theirs.pcb",
       [](const ScratchDirectory& dir, RunOptions& options) {
         dir.Put("theirs.pcb", kOld);
         options.fileSizeLimit = 5;
         return Own(dir / "theirs.pcb", kNobody, kNobody);
       },
       [](LiveRun&, const ScratchDirectory&) {}, 101,
       [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("theirs.pcb"), "NEW!\r"); }},
  };
}

class FaultsThroughTheBinary : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultsThroughTheBinary, AFailedRunLeavesEveryFileAsItWas) {
  const FaultCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  RunOptions options;
  options.directory = dir.path;
  if (!c.arrange(dir, options)) {
    GTEST_SKIP() << "\"" << c.what << "\" needs root, to give a file to user " << kNobody << "; running as user "
                 << geteuid();
  }
  options.input = "art.ans\n" + c.pcbName + "\n";
  LiveRun live = StartKromatix(options);
  ASSERT_TRUE(WaitForConsole(live, "(ENtER=79) ")) << live.result.console;
  c.atColumnPrompt(live, dir);
  SendInput(live, "4\n");
  const BinaryRun run = FinishKromatix(live);
  if (c.status >= 0) {
    EXPECT_EQ(run.status, c.status);
  } else {
    EXPECT_EQ(run.signal, -c.status);
  }
  EXPECT_EQ(TemporaryFiles(dir.path), std::vector<std::string>{});
  c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsThroughTheBinary, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return CaseName(param.param.what); });

// Ctrl-C on a terminal reaches the whole job: kromatix waiting at a prompt
// and the shell running it in a loop. A shell stops the loop only when the
// program died by the signal.
TEST(ReplaceThroughTheBinary, AnInterruptStopsTheShellLoopItCameIn) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash here";
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  int input[2], output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    setpgid(0, 0);
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/bash", "bash", "-c", "for i in 1 2 3; do \"$0\"; echo \"after $i\"; done", KROMATIX_BINARY,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(shell, shell);
  close(input[0]);
  close(output[1]);
  std::string seen;
  const auto readUntil = [&](const std::function<bool()>& done) {
    char buffer[4096];
    pollfd ready{output[0], POLLIN, 0};
    while (!done() && poll(&ready, 1, 20000) == 1) {
      const ssize_t got = read(output[0], buffer, sizeof buffer);
      if (got <= 0) return;
      seen.append(buffer, static_cast<size_t>(got));
    }
  };
  readUntil([&] { return seen.find("nom de l'ansi") != std::string::npos; });
  ASSERT_NE(seen.find("nom de l'ansi"), std::string::npos) << seen;
  kill(-shell, SIGINT);
  readUntil([] { return false; });
  close(input[1]);
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  EXPECT_EQ(seen.find("after"), std::string::npos) << seen;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// Once the PCB file is stored, an interrupt can no longer turn the run into
// a failure: it is held to the end. The console here is a pipe of one page
// that nobody reads, so the farewell after the store waits for it (a
// second at most), and the interrupt comes in that second.
TEST(ReplaceThroughTheBinary, AnInterruptAfterTheStoreLeavesTheRunASuccess) {
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  dir.Put("keep.pcb", kOld);
  dir.Put("answers", "art.ans\nkeep.pcb\n4\n");
  RunOptions options;
  options.directory = dir.path;
  options.inputFile = dir / "answers";
  LiveRun live = StartKromatix(options);
  ASSERT_GE(fcntl(live.consoleFd, F_SETPIPE_SZ, 4096), 0);
  for (int waited = 0; waited < 2000 && dir.Get("keep.pcb") != kPcb; ++waited) usleep(5 * 1000);
  ASSERT_EQ(dir.Get("keep.pcb"), kPcb);
  kill(live.pid, SIGINT);
  const BinaryRun run = FinishKromatix(live);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
}

// /dev/stdin as the ANSI name is standard input itself: the art owns the
// rest of it, and the column question takes no line of the art.
TEST(ReplaceThroughTheBinary, StandardInputByNameIsReadLikeAnEmptyName) {
  ScratchDirectory dir;
  RunOptions options;
  options.directory = dir.path;
  options.input = std::string("/dev/stdin\nout.pcb\n") + kArt;
  const BinaryRun run = RunKromatix(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.console.find("2 liNES !"), std::string::npos) << run.console;
  EXPECT_EQ(dir.Get("out.pcb"), "NEW!" + std::string(75, ' ') + "\r\nart" + std::string(76, ' ') + "\r\n");
}

}  // namespace
}  // namespace kromatix_tests
