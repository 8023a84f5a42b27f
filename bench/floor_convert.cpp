// The floor of a conversion: only what any converter must do with a file,
// and nothing else, for the whole-run comparisons of compare_archive.sh.
//
//   kromatix_floor_convert FILE...    each FILE into FILE.pcb, one process
//   kromatix_floor_convert --answers  one file, its two names read from
//                                     standard input, one a line, as the
//                                     dialogue asks for them
//   kromatix_floor_convert --safe FILE...
//                                     each FILE into FILE.pcb with the
//                                     fewest calls that keep every promise
//                                     kromatix makes for a replaced file
//
// A file is read whole, written into a new temporary file beside its
// target, and that file is renamed over the target: the target ends up with
// the same bytes as the art, so its size is the art's. No allocation: one
// fixed buffer serves every file. Exit status 0 when every file was copied,
// 1 when one failed (after trying the others), 2 for bad arguments.
//
// The safe floor replaces a file of one's own as kromatix must, with no
// conversion: the art's identity taken from the open file (fstat), the
// target opened as a shell's `>` opens it (no O_TRUNC) and checked with
// fstat (not the art itself; one's own regular file with one link), its
// folder opened once for all the files in it, its extended attributes
// listed (a file without any needs no copy), then with the interrupts held
// (one sigprocmask pair) the stand-in created with the old file's mode and
// looked at once (its identity, for removal after an interrupt, and its
// group), written, closed, the name checked to hold the file opened at the
// start (fstatat) and the stand-in renamed over it.
//
// Only the C library's POSIX calls, so that the process starts as cheaply as
// a program can.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

constexpr size_t kPathBytes = 4096;
char buffer[1 << 16];

void Complain(const char* what, const char* name) {
  std::fprintf(stderr, "kromatix_floor_convert: %s %s: %s\n", what, name, strerror(errno));
}

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// The art at `art` copied to `target` through a temporary file beside it.
bool Convert(const char* art, const char* target) {
  char temporary[kPathBytes];
  const char* slash = strrchr(target, '/');
  const int folderLength = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
  if (std::snprintf(temporary, sizeof temporary, "%.*s.floor-%ld", folderLength, target, static_cast<long>(getpid())) >=
      static_cast<int>(sizeof temporary)) {
    errno = ENAMETOOLONG;
    Complain("cannot name a temporary file for", target);
    return false;
  }
  const int in = open(art, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Complain("cannot open", art);
    return false;
  }
  const int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    Complain("cannot create", temporary);
    close(in);
    return false;
  }
  bool good = true;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Complain("cannot read", art);
      good = false;
      break;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      Complain("cannot write", temporary);
      good = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0 && good) {
    Complain("cannot close", temporary);
    good = false;
  }
  if (good && rename(temporary, target) != 0) {
    Complain("cannot rename over", target);
    good = false;
  }
  if (!good) unlink(temporary);
  return good;
}

// The folder that holds the targets, opened once for as long as the
// targets stay in it.
char folderName[kPathBytes];
int folderFd = -1;

int FolderOf(const char* target, const char*& baseName) {
  const char* slash = strrchr(target, '/');
  baseName = slash == nullptr ? target : slash + 1;
  const size_t length = slash == nullptr ? 1 : static_cast<size_t>(slash - target);
  const char* folder = slash == nullptr ? "." : target;
  if (folderFd >= 0 && strlen(folderName) == length && strncmp(folderName, folder, length) == 0) return folderFd;
  if (folderFd >= 0) close(folderFd);
  std::snprintf(folderName, sizeof folderName, "%.*s", static_cast<int>(length), folder);
  folderFd = open(folderName, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return folderFd;
}

bool SafeConvert(const char* art, const char* target, const sigset_t& interrupts) {
  const int in = open(art, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Complain("cannot open", art);
    return false;
  }
  struct stat artStatus;
  size_t have = 0;
  bool good = fstat(in, &artStatus) == 0;
  while (good) {
    const ssize_t got = read(in, buffer + have, sizeof buffer - have);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Complain("cannot read", art);
      good = false;
    }
    have += static_cast<size_t>(got);
  }
  close(in);
  if (!good) return false;
  const int out = open(target, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (out < 0) {
    Complain("cannot open", target);
    return false;
  }
  static const uid_t user = geteuid();
  struct stat status;
  const char* baseName = nullptr;
  const int folder = FolderOf(target, baseName);
  if (fstat(out, &status) != 0 || folder < 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      status.st_uid != user || (status.st_dev == artStatus.st_dev && status.st_ino == artStatus.st_ino) ||
      flistxattr(out, nullptr, 0) != 0) {
    errno = EINVAL;
    Complain("not a plain file of one's own:", target);
    close(out);
    return false;
  }
  sigset_t before;
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  static char temporary[32];
  if (temporary[0] == '\0') std::snprintf(temporary, sizeof temporary, ".floor-%ld", static_cast<long>(getpid()));
  const int stand = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
  struct stat made;
  good = stand >= 0 && fstat(stand, &made) == 0 && made.st_gid == status.st_gid &&
         (made.st_mode & 07777) == (status.st_mode & 07777) && WriteAll(stand, buffer, have);
  if (stand >= 0 && close(stand) != 0) good = false;
  struct stat named;
  good = good && fstatat(folder, baseName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == status.st_ino &&
         named.st_dev == status.st_dev && renameat(folder, temporary, folder, baseName) == 0;
  if (!good) {
    Complain("cannot replace", target);
    if (stand >= 0) unlinkat(folder, temporary, 0);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(out);
  return good;
}

// The two names of the dialogue, one a line, from standard input: the art's
// and the target's, left in a buffer of its own. Returns false when either
// is missing.
bool ReadAnswers(const char*& art, const char*& target) {
  static char answers[2 * kPathBytes + 2];
  size_t have = 0;
  int lineEnds = 0;
  while (lineEnds < 2 && have < sizeof answers - 1) {
    const ssize_t got = read(0, answers + have, sizeof answers - 1 - have);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) lineEnds += answers[have + static_cast<size_t>(i)] == '\n';
    have += static_cast<size_t>(got);
  }
  answers[have] = '\0';
  char* first = answers;
  char* end = strchr(first, '\n');
  if (end == nullptr) return false;
  *end = '\0';
  char* second = end + 1;
  end = strchr(second, '\n');
  if (end == nullptr) return false;
  *end = '\0';
  art = first;
  target = second;
  return *first != '\0' && *second != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--answers") == 0) {
    const char* art = nullptr;
    const char* target = nullptr;
    if (!ReadAnswers(art, target)) {
      std::fprintf(stderr, "kromatix_floor_convert: standard input needs two names, one a line\n");
      return 2;
    }
    return Convert(art, target) ? 0 : 1;
  }
  const bool safe = argc >= 2 && strcmp(argv[1], "--safe") == 0;
  const int first = safe ? 2 : 1;
  if (argc <= first || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: %s [--safe] FILE... | %s --answers\n", argv[0], argv[0]);
    return 2;
  }
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, signalNumber);
  int status = 0;
  char target[kPathBytes];
  for (int i = first; i < argc; ++i) {
    if (std::snprintf(target, sizeof target, "%s.pcb", argv[i]) >= static_cast<int>(sizeof target)) {
      errno = ENAMETOOLONG;
      Complain("cannot name the target of", argv[i]);
      status = 1;
      continue;
    }
    if (!(safe ? SafeConvert(argv[i], target, interrupts) : Convert(argv[i], target))) status = 1;
  }
  return status;
}
