#include "textio/store/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "scratch_directory.h"
#include "textio/system/failure_stop.h"
#include "textio/files/text_file.h"

namespace kromatix {
namespace {

using kromatix_tests::CaseName;
using kromatix_tests::ScratchDirectory;

const char kOld[] = "old\r\n";
const char kNew[] = "new\r\n";

// An access ACL in the kernel's form: the owner rw, user 65534 r, the
// group r, mask r, others nothing (mode 0640).
std::string SomeAcl() {
  std::string acl;
  const auto add32 = [&](uint32_t value) { acl.append(reinterpret_cast<const char*>(&value), 4); };
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&permissions), 2);
    add32(id);
  };
  add32(2);
  entry(0x01, 6, UINT32_MAX);
  entry(0x02, 4, 65534);
  entry(0x04, 4, UINT32_MAX);
  entry(0x10, 4, UINT32_MAX);
  entry(0x20, 0, UINT32_MAX);
  return acl;
}

// Every extended attribute of a file (ACLs included), as name=value lines.
std::string Attributes(const std::string& path) {
  char names[4096];
  const ssize_t size = listxattr(path.c_str(), names, sizeof names);
  std::vector<std::string> entries;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    char value[256];
    const ssize_t length = getxattr(path.c_str(), names + at, value, sizeof value);
    entries.push_back(std::string(names + at) + "=" +
                      std::string(value, static_cast<size_t>(std::max<ssize_t>(length, 0))));
  }
  std::sort(entries.begin(), entries.end());
  std::string all;
  for (const std::string& entry : entries) all += entry + "\n";
  return all;
}

struct stat Status(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

// The names in the folder and in its "sub" folder.
std::vector<std::string> AllEntries(const ScratchDirectory& dir) {
  std::vector<std::string> names = dir.Entries();
  DIR* listing = opendir((dir / "sub").c_str());
  while (listing != nullptr) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back("sub/" + name);
  }
  if (listing != nullptr) closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// Standard output sent elsewhere for the length of one call.
void WithStandardOutput(int fd, const std::function<void()>& body) {
  fflush(stdout);
  const int saved = dup(1);
  dup2(fd, 1);
  body();
  dup2(saved, 1);
  close(saved);
}

struct TargetCase {
  const char* target;
  std::string name;                                      // in the folder
  std::function<bool(const ScratchDirectory&)> arrange;  // false: not possible here, skipped
  int systemError;
  ReplaceWay way;       // as the commit stored it
  std::string written;  // where the new contents land
  bool keepsInode;      // the file written is the one that was there
  // A twin that `arrange` wrote as `> twin` would: the mode the kernel
  // leaves after a write by this user (set-ID bits dropped unless the
  // writer may keep them), which the target must have too.
  std::string redirectTwin = "";
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.target; }

// `bytes` written into an existing file the way a shell redirect writes.
bool WriteAsRedirect(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && written;
}

std::vector<TargetCase> TargetCases() {
  // clang-format off
  return {
      {"new name", "new.pcb", [](const ScratchDirectory&) { return true; }, 0, ReplaceWay::kNew,
       "new.pcb", false},
      {"own regular file, with a group, an ACL and an extended attribute", "old.pcb",
       [](const ScratchDirectory& dir) {
         dir.Put("old.pcb", kOld);
         const std::string path = dir / "old.pcb";
         const std::string acl = SomeAcl();
         return chown(path.c_str(), static_cast<uid_t>(-1), 65534) == 0 &&
                setxattr(path.c_str(), "user.note", "kept", 4, 0) == 0 &&
                setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
       },
       0, ReplaceWay::kRenamed, "old.pcb", false},
      {"own file where new files take an ACL it does not have", "sub/plain.pcb",
       [](const ScratchDirectory& dir) {
         dir.Put("sub/plain.pcb", kOld);
         const std::string acl = SomeAcl();
         return setxattr((dir / "sub").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
       },
       0, ReplaceWay::kRenamed, "sub/plain.pcb", false},
      {"relative link", "rel", [](const ScratchDirectory& dir) {
         dir.Put("sub/target.pcb", kOld);
         return symlink("sub/target.pcb", (dir / "rel").c_str()) == 0;
       },
       0, ReplaceWay::kRenamed, "sub/target.pcb", false},
      {"absolute link", "abs", [](const ScratchDirectory& dir) {
         dir.Put("sub/target.pcb", kOld);
         return symlink((dir / "sub/target.pcb").c_str(), (dir / "abs").c_str()) == 0;
       },
       0, ReplaceWay::kRenamed, "sub/target.pcb", false},
      {"dangling link", "dangling",
       [](const ScratchDirectory& dir) { return symlink("sub/made.pcb", (dir / "dangling").c_str()) == 0; }, 0,
       ReplaceWay::kRenamed, "sub/made.pcb", false},
      {"link loop", "loop", [](const ScratchDirectory& dir) {
         return symlink("loop2", (dir / "loop").c_str()) == 0 && symlink("loop", (dir / "loop2").c_str()) == 0;
       },
       ELOOP, ReplaceWay::kNone, "", false},
      {"link to a directory", "todir",
       [](const ScratchDirectory& dir) { return symlink("sub", (dir / "todir").c_str()) == 0; }, EISDIR,
       ReplaceWay::kNone, "", false},
      {"hard-linked file", "linked.pcb", [](const ScratchDirectory& dir) {
         dir.Put("linked.pcb", kOld);
         return link((dir / "linked.pcb").c_str(), (dir / "sub/other.pcb").c_str()) == 0;
       },
       0, ReplaceWay::kInPlace, "sub/other.pcb", true},
      {"another owner's file", "theirs.pcb", [](const ScratchDirectory& dir) {
         dir.Put("theirs.pcb", kOld);
         return geteuid() != 65534 && chown((dir / "theirs.pcb").c_str(), 65534, 65534) == 0 &&
                chmod((dir / "theirs.pcb").c_str(), 0666) == 0;
       },
       0, ReplaceWay::kInPlace, "theirs.pcb", true},
      {"set-user-ID file", "setid.pcb", [](const ScratchDirectory& dir) {
         dir.Put("setid.pcb", kOld);
         dir.Put("twin.pcb", kOld);
         return chmod((dir / "setid.pcb").c_str(), 04755) == 0 && chmod((dir / "twin.pcb").c_str(), 04755) == 0 &&
                WriteAsRedirect(dir / "twin.pcb", kNew);
       },
       0, ReplaceWay::kInPlace, "setid.pcb", true, "twin.pcb"},
      // Writing drops them; a copy would keep them under new contents.
      {"own file with file capabilities", "caps.pcb", [](const ScratchDirectory& dir) {
         dir.Put("caps.pcb", kOld);
         const uint32_t capabilities[5] = {0x02000000, 1u << 10, 0, 0, 0};  // revision 2, CAP_NET_BIND_SERVICE
         return setxattr((dir / "caps.pcb").c_str(), "security.capability", capabilities, sizeof capabilities, 0) == 0;
       },
       0, ReplaceWay::kInPlace, "caps.pcb", true},
      // A device made in the folder, the same as /dev/null: a regression that
      // renamed over it harms nothing outside.
      {"/dev/null", "null", [](const ScratchDirectory& dir) {
         return mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       0, ReplaceWay::kInPlace, "", true},
  };
  // clang-format on
}

class ReplaceTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ReplaceTargets, EachTargetIsReplacedAsARedirectWouldWriteIt) {
  const TargetCase& c = GetParam();
  ScratchDirectory dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  if (!c.arrange(dir)) {
    GTEST_SKIP() << "\"" << c.target << "\" cannot be arranged by user " << geteuid() << ": " << strerror(errno);
  }
  const std::string written = c.written.empty() ? "" : dir / c.written;
  const struct stat before = Status(written);
  const std::string attributes = written.empty() ? "" : Attributes(written);
  const std::string name = dir / c.name;
  const bool wasLink = S_ISLNK(Status(name).st_mode);
  std::vector<std::string> entries = AllEntries(dir);
  const bool made = !written.empty() && before.st_ino == 0;
  if (c.way == ReplaceWay::kNew) {
    EXPECT_TRUE(made);
  }

  ReplaceTarget target;
  EXPECT_EQ(OpenReplaceTarget(target, name), c.systemError);
  if (c.systemError != 0) {
    EXPECT_EQ(target.way, ReplaceWay::kNone);
    EXPECT_EQ(target.fd, -1);
    EXPECT_EQ(AllEntries(dir), entries);
    return;
  }
  // Nothing appears before the commit, but what a redirect makes through
  // a link to nothing.
  EXPECT_EQ(AllEntries(dir), made && c.way != ReplaceWay::kNew
                                 ? [&] { auto more = entries; more.push_back(c.written); std::sort(more.begin(), more.end()); return more; }()
                                 : entries);
  if (!made && !written.empty()) {
    EXPECT_EQ(dir.Get(c.written), kOld) << "replaced before the commit";
  }
  if (made) entries.push_back(c.written);
  std::sort(entries.begin(), entries.end());
  CommitReplacement(target, kNew, c.name);
  EXPECT_EQ(target.stored, c.way);
  EXPECT_EQ(AllEntries(dir), entries) << "a stand-in left, or a file made";
  if (written.empty()) return;  // a device: nothing to read back
  EXPECT_EQ(dir.Get(c.written), kNew);
  const struct stat after = Status(written);
  if (c.keepsInode) {
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  if (!made) {
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    const mode_t expectedMode = c.redirectTwin.empty() ? before.st_mode : Status(dir / c.redirectTwin).st_mode;
    EXPECT_EQ(after.st_mode, expectedMode) << std::oct << "before: " << before.st_mode;
    EXPECT_EQ(after.st_nlink, before.st_nlink);
  }
  if (wasLink) {
    EXPECT_TRUE(S_ISLNK(Status(name).st_mode)) << "the link itself is kept";
  }
  if (c.name != "caps.pcb") {
    EXPECT_EQ(Attributes(written), attributes);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ReplaceTargets, ::testing::ValuesIn(TargetCases()),
                         [](const ::testing::TestParamInfo<TargetCase>& param) {
                           return CaseName(param.param.target);
                         });

// A file system without unnamed files (as the system says by refusing
// O_TMPFILE): the stand-in is named only at the store, and a new name
// still never replaces a file made there meanwhile.
void WithoutUnnamedFiles(ReplaceTarget& target) {
  target.standIn.unnamedRefused = true;
  if (target.way == ReplaceWay::kNew) {
    close(target.fd);
    target.fd = -1;
  }
}

TEST(ReplaceTarget, WithoutUnnamedFilesTheStandInIsNamedOnlyAtTheStore) {
  ScratchDirectory dir;
  dir.Put("old.pcb", kOld);
  for (const char* name : {"old.pcb", "new.pcb"}) {
    SCOPED_TRACE(name);
    ReplaceTarget target;
    ASSERT_EQ(OpenReplaceTarget(target, dir / name), 0);
    WithoutUnnamedFiles(target);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.pcb"});
    CommitReplacement(target, kNew, name);
    EXPECT_EQ(dir.Get(name), kNew);
    EXPECT_EQ(target.stored, std::string(name) == "old.pcb" ? ReplaceWay::kRenamed : ReplaceWay::kNew);
    // Either has the mode a redirect's new file gets.
    dir.Put("twin", "");
    EXPECT_EQ(Status(dir / name).st_mode, Status(dir / "twin").st_mode);
    unlink((dir / "twin").c_str());
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"new.pcb", "old.pcb"}));

  ReplaceTarget target;
  ASSERT_EQ(OpenReplaceTarget(target, dir / "theirs.pcb"), 0);
  WithoutUnnamedFiles(target);
  dir.Put("theirs.pcb", kOld);
  bool failed = false;
  try {
    CommitReplacement(target, kNew, "theirs.pcb");
  } catch (const RunFailure& failure) {
    failed = true;
    EXPECT_EQ(failure.number, 103);
    EXPECT_EQ(failure.message, strerror(EEXIST));
  }
  AbandonReplacement(target);
  EXPECT_TRUE(failed);
  EXPECT_EQ(dir.Get("theirs.pcb"), kOld);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"new.pcb", "old.pcb", "theirs.pcb"}));
}

// /dev/stdout names the process's own standard output: written through it,
// so that a pipe works and `>> log` appends, whatever the path of the file.
TEST(ReplaceTarget, StandardOutputByNameIsWrittenThroughTheDescriptor) {
  ScratchDirectory dir;
  const std::string longFolder = dir / std::string(90, 'f');
  ASSERT_EQ(mkdir(longFolder.c_str(), 0755), 0);
  const std::string log = longFolder + "/log.pcb";
  dir.Put(std::string(90, 'f') + "/log.pcb", kOld);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int logFd = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(logFd, 0);
  for (const int fd : {pipeFds[1], logFd}) {
    TextFile file;
    WithStandardOutput(fd, [&] {
      CreateForWriting(file, "/dev/stdout");
      WriteText(file, kNew);
      CloseFile(file);
    });
    EXPECT_EQ(file.target.way, ReplaceWay::kShared);
  }
  close(pipeFds[1]);
  close(logFd);
  char got[16] = {};
  EXPECT_EQ(read(pipeFds[0], got, sizeof got), 5);
  close(pipeFds[0]);
  EXPECT_STREQ(got, kNew);
  EXPECT_EQ(dir.Get(std::string(90, 'f') + "/log.pcb"), std::string(kOld) + kNew);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{std::string(90, 'f')});
}

}  // namespace
}  // namespace kromatix
