// The floor of a conversion: only what any converter must do with a file,
// and nothing else, for the whole-run comparisons of compare_archive.sh.
//
//   kromatix_floor_convert FILE...    each FILE into FILE.pcb, one process
//   kromatix_floor_convert --answers  one file, its two names read from
//                                     standard input, one a line, as the
//                                     dialogue asks for them
//
// A file is read whole, written into a new temporary file beside its
// target, and that file is renamed over the target: the target ends up with
// the same bytes as the art, so its size is the art's. No allocation: one
// fixed buffer serves every file. Exit status 0 when every file was copied,
// 1 when one failed (after trying the others), 2 for bad arguments.
//
// Only the C library's POSIX calls, so that the process starts as cheaply as
// a program can.

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s FILE... | %s --answers\n", argv[0], argv[0]);
    return 2;
  }
  int status = 0;
  char target[kPathBytes];
  for (int i = 1; i < argc; ++i) {
    if (std::snprintf(target, sizeof target, "%s.pcb", argv[i]) >= static_cast<int>(sizeof target)) {
      errno = ENAMETOOLONG;
      Complain("cannot name the target of", argv[i]);
      status = 1;
      continue;
    }
    if (!Convert(argv[i], target)) status = 1;
  }
  return status;
}
