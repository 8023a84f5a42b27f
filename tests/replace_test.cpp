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

// Faults at the store: what the file and its folder are like then, and
// what the system can give then, decide. A refusal by permission or by the
// file system's nature writes in place as a redirect would; a lack of
// resources fails the file with the old one as it was; nothing ever
// appears beside the name, nor under it before it is whole.
struct StoreCase {
  const char* what;  // what went wrong before
  std::string pcbName;
  // "" when it could be arranged, or why not (the case is skipped).
  std::function<std::string(const ScratchDirectory&, RunOptions&)> arrange;
  // Done while the run waits at the column question, past the PCB file's open.
  std::function<void(LiveRun&, const ScratchDirectory&)> atColumnPrompt;
  int status;           // or, if negative, the signal that ends the run
  std::string message;  // the end of the console for a failure
  std::function<void(const ScratchDirectory&)> check;
  // Puts back what `arrange` changed outside the scratch folder (a mount)
  // or what stops the folder's removal; the Privileged cases have one.
  std::function<void(const ScratchDirectory&)> undo = nullptr;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.what; }

const std::string kRootOnly = "needs root";

// A tmpfs of `size` bytes and `inodes` inodes mounted at dir/full, holding
// keep.pcb with the old contents, and then filled: every inode taken when
// `inodesLeft` is 0, else every block.
std::string FullFileSystem(const ScratchDirectory& dir, const char* options, bool fillInodes) {
  if (geteuid() != 0) return kRootOnly + " to mount a tmpfs";
  const std::string full = dir / "full";
  if (mkdir(full.c_str(), 0755) != 0 ||
      !Shell("mount -t tmpfs -o " + std::string(options) + " kromatix-test '" + full + "' 2>/dev/null"))
    return "mounting a tmpfs was refused";
  dir.Put("full/keep.pcb", kOld);
  if (fillInodes) {
    for (int i = 0; i < 100000; ++i) {
      const int fd = open((full + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) return errno == ENOSPC ? "" : "the tmpfs did not fill up";
      close(fd);
    }
    return "the tmpfs did not fill up";
  }
  const int fd = open((full + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  const bool filled = errno == ENOSPC;
  close(fd);
  return filled ? "" : "the tmpfs did not fill up";
}

void Unmount(const ScratchDirectory& dir) { Shell("umount '" + (dir / "full") + "' 2>/dev/null"); }

// keep.pcb in a folder "w" owned by user 65534, who converts into it.
std::string UsersFolder(const ScratchDirectory& dir, RunOptions& options) {
  if (geteuid() != 0) return kRootOnly + " to run as user " + std::to_string(kNobody);
  options.user = kNobody;
  const std::string w = dir / "w";
  dir.Put("w/keep.pcb", kOld);
  if (chmod(dir.path.c_str(), 0755) != 0 || chmod((dir / "art.ans").c_str(), 0644) != 0 || !Own(w, kNobody, kNobody) ||
      !Own(w + "/keep.pcb", kNobody, kNobody))
    return "the folder could not be given to user " + std::to_string(kNobody);
  return "";
}

std::vector<StoreCase> StoreCases() {
  const auto keep = [](const ScratchDirectory& dir, RunOptions&) {
    dir.Put("keep.pcb", kOld);
    return std::string();
  };
  const auto nothing = [](const ScratchDirectory&, RunOptions&) { return std::string(); };
  const auto noAction = [](LiveRun&, const ScratchDirectory&) {};
  const auto old = [](const char* name) {
    return [name](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get(name), kOld); };
  };
  return {
      {"1. a tmpfs with no inode left: the old file written in place, left partial", "full/keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) { return FullFileSystem(dir, "size=1m,nr_inodes=16", true); },
       noAction, 101, "Runtime error 101 at write full/keep.pcb: No space left on device.\n", old("full/keep.pcb"),
       Unmount},
      {"1. a tmpfs with no block left: the same", "full/keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) { return FullFileSystem(dir, "size=64k,nr_inodes=64", false); },
       noAction, 101, "Runtime error 101 at write full/keep.pcb: No space left on device.\n", old("full/keep.pcb"),
       Unmount},
      {"1. a new name on a tmpfs with no inode left", "full/new.pcb",
       [](const ScratchDirectory& dir, RunOptions&) { return FullFileSystem(dir, "size=1m,nr_inodes=16", true); },
       noAction, 103, "Runtime error 103 at create full/new.pcb: No space left on device.\n",
       [](const ScratchDirectory& dir) { EXPECT_FALSE(dir.Exists("full/new.pcb")); }, Unmount},
      {"4. the folder made read-only by its user meanwhile: the stand-in was left", "w/keep.pcb", UsersFolder,
       [](LiveRun&, const ScratchDirectory& dir) { chmod((dir / "w").c_str(), 0555); }, 0, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("w/keep.pcb"), kPcb);
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "w"}));
       }},
      {"4. the folder made immutable by root meanwhile: the same", "w/keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) {
         dir.Put("w/keep.pcb", kOld);
         return geteuid() == 0 ? std::string() : kRootOnly + " to make a folder immutable";
       },
       [](LiveRun&, const ScratchDirectory& dir) { Shell("chattr +i '" + (dir / "w") + "' 2>/dev/null"); }, 0, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("w/keep.pcb"), kPcb);
         // Without chattr, or where the file system has no such flag, the
         // file is simply renamed over.
       },
       [](const ScratchDirectory& dir) { Shell("chattr -i '" + (dir / "w") + "' 2>/dev/null"); }},
      {"7. a hard link made meanwhile was split", "keep.pcb", keep,
       [](LiveRun&, const ScratchDirectory& dir) { link((dir / "keep.pcb").c_str(), (dir / "other.pcb").c_str()); }, 0,
       "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("keep.pcb"), kPcb);
         EXPECT_EQ(dir.Get("other.pcb"), kPcb);
       }},
      {"7. a chmod 400 made meanwhile was undone", "keep.pcb", keep,
       [](LiveRun&, const ScratchDirectory& dir) { chmod((dir / "keep.pcb").c_str(), 0400); }, 0, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("keep.pcb"), kPcb);
         EXPECT_EQ(StatusOf(dir / "keep.pcb").st_mode & 07777, 0400u);
       }},
      {"7. an extended attribute added meanwhile was dropped", "keep.pcb", keep,
       [](LiveRun&, const ScratchDirectory& dir) { setxattr((dir / "keep.pcb").c_str(), "user.note", "kept", 4, 0); },
       0, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("keep.pcb"), kPcb);
         char value[8] = {};
         EXPECT_EQ(getxattr((dir / "keep.pcb").c_str(), "user.note", value, sizeof value), 4);
         EXPECT_STREQ(value, "kept");
       }},
      {"7. a chown made meanwhile was undone", "keep.pcb",
       [](const ScratchDirectory& dir, RunOptions&) {
         dir.Put("keep.pcb", kOld);
         return geteuid() == 0 ? std::string() : kRootOnly + " to give a file to another user";
       },
       [](LiveRun&, const ScratchDirectory& dir) { Own(dir / "keep.pcb", kNobody, kNobody); }, 0, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("keep.pcb"), kPcb);
         EXPECT_EQ(StatusOf(dir / "keep.pcb").st_uid, static_cast<uid_t>(kNobody));
         EXPECT_EQ(StatusOf(dir / "keep.pcb").st_gid, static_cast<gid_t>(kNobody));
       }},
      {"8. a link's target, written by another program meanwhile, was removed by an interrupt", "dangling",
       [](const ScratchDirectory& dir, RunOptions&) {
         return symlink("made.pcb", (dir / "dangling").c_str()) == 0 ? std::string() : "no symbolic links here";
       },
       [](LiveRun& live, const ScratchDirectory& dir) {
         dir.Put("made.pcb", "theirs\r\n");
         kill(live.pid, SIGTERM);
       },
       -SIGTERM, "", [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("made.pcb"), "theirs\r\n"); }},
      {"8. a file another program made at a new name meanwhile is neither replaced nor removed", "new.pcb", nothing,
       [](LiveRun&, const ScratchDirectory& dir) { dir.Put("new.pcb", "theirs\r\n"); }, 103,
       "Runtime error 103 at create new.pcb: File exists.\n",
       [](const ScratchDirectory& dir) { EXPECT_EQ(dir.Get("new.pcb"), "theirs\r\n"); }},
      {"9. SIGKILL left an empty new PCB file", "new.pcb", nothing,
       [](LiveRun& live, const ScratchDirectory&) { kill(live.pid, SIGKILL); }, -SIGKILL, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "w"}));
       }},
      {"9. SIGKILL left the stand-in", "keep.pcb", keep,
       [](LiveRun& live, const ScratchDirectory&) { kill(live.pid, SIGKILL); }, -SIGKILL, "",
       [](const ScratchDirectory& dir) {
         EXPECT_EQ(dir.Get("keep.pcb"), kOld);
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"art.ans", "keep.pcb", "w"}));
       }},
  };
}

class StoreFaultsThroughTheBinary : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreFaultsThroughTheBinary, TheStoreDecidesWithWhatItFinds) {
  const StoreCase& c = GetParam();
  SCOPED_TRACE(c.what);
  ScratchDirectory dir;
  dir.Put("art.ans", kArt);
  ASSERT_EQ(mkdir((dir / "w").c_str(), 0755), 0);
  RunOptions options;
  options.directory = dir.path;
  const std::string impossible = c.arrange(dir, options);
  const Undo undo{c.undo ? std::function<void()>([&] { c.undo(dir); }) : nullptr};
  if (!impossible.empty()) GTEST_SKIP() << "\"" << c.what << "\" " << impossible << "; running as user " << geteuid();
  const ino_t oldInode = StatusOf(dir / c.pcbName).st_ino;
  options.input = "art.ans\n" + c.pcbName + "\n";
  LiveRun live = StartKromatix(options);
  // A failure that a redirect would meet ends the run at the open.
  if (WaitForConsole(live, "(ENtER=79) ")) {
    EXPECT_EQ(TemporaryFiles(dir.path), std::vector<std::string>{}) << "a stand-in before the store";
    c.atColumnPrompt(live, dir);
    SendInput(live, "4\n");
  }
  const BinaryRun run = FinishKromatix(live);
  if (c.status >= 0) {
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_TRUE(run.console.ends_with(c.message)) << run.console;
  } else {
    EXPECT_EQ(run.signal, -c.status);
  }
  EXPECT_EQ(TemporaryFiles(dir.path), std::vector<std::string>{});
  // A failure leaves the old file itself, never a copy of it.
  if (c.status != 0 && oldInode != 0) {
    EXPECT_EQ(StatusOf(dir / c.pcbName).st_ino, oldInode);
  }
  c.check(dir);
}

std::vector<StoreCase> StoreCasesThat(bool changeTheMachine) {
  std::vector<StoreCase> chosen;
  for (const StoreCase& c : StoreCases()) {
    if ((c.undo != nullptr) == changeTheMachine) chosen.push_back(c);
  }
  return chosen;
}

std::string StoreCaseName(const ::testing::TestParamInfo<StoreCase>& param) { return CaseName(param.param.what); }

INSTANTIATE_TEST_SUITE_P(Store, StoreFaultsThroughTheBinary, ::testing::ValuesIn(StoreCasesThat(false)), StoreCaseName);
INSTANTIATE_TEST_SUITE_P(Privileged, StoreFaultsThroughTheBinary, ::testing::ValuesIn(StoreCasesThat(true)),
                         StoreCaseName);

// Too few descriptors. At the fewest with which a batch of three converts,
// it wrote every file in place (and would have left each short had its
// write failed); with one fewer, each file fails with the old one as it was.
TEST(ReplaceThroughTheBinary, TooFewDescriptorsNeverWriteInPlace) {
  const auto batch = [](long limit, ScratchDirectory& dir, std::vector<ino_t>& inodes) {
    inodes.clear();
    for (const char* name : {"a", "b", "c"}) {
      dir.Put(std::string(name) + ".ans", kArt);
      dir.Put(std::string(name) + ".pcb", kOld);
      inodes.push_back(StatusOf(dir / name + ".pcb").st_ino);
    }
    RunOptions options;
    options.directory = dir.path;
    options.arguments = {"-c", "4", "a.ans", "b.ans", "c.ans"};
    options.openFileLimit = limit;
    return RunKromatix(options);
  };
  long fewest = 3;
  for (std::vector<ino_t> inodes; fewest < 64; ++fewest) {
    ScratchDirectory dir;
    if (batch(fewest, dir, inodes).status == 0) break;
  }
  ASSERT_LT(fewest, 64);
  for (const long limit : {fewest - 1, fewest}) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    ScratchDirectory dir;
    std::vector<ino_t> inodes;
    const BinaryRun run = batch(limit, dir, inodes);
    EXPECT_EQ(run.status, limit == fewest ? 0 : 103) << run.console;
    int at = 0;
    for (const char* name : {"a", "b", "c"}) {
      const std::string pcb = std::string(name) + ".pcb";
      if (limit == fewest) {
        EXPECT_EQ(dir.Get(pcb), kPcb);
        EXPECT_NE(StatusOf(dir / pcb).st_ino, inodes[at]) << pcb << " was written in place";
      } else {
        EXPECT_EQ(dir.Get(pcb), kOld);
        EXPECT_EQ(StatusOf(dir / pcb).st_ino, inodes[at]);
        EXPECT_NE(run.console.find("kromatix: " + pcb + ": Too many open files (error 103)"), std::string::npos)
            << run.console;
      }
      ++at;
    }
    EXPECT_EQ(TemporaryFiles(dir.path), std::vector<std::string>{});
  }
}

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
