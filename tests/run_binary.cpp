#include "run_binary.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kromatix_tests {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + strerror(errno));
}

}  // namespace

BinaryRun RunKromatix(const RunOptions& options) {
  int in[2], out[2], err[2];
  Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
    int inFd = in[0];
    if (!options.inputFile.empty()) inFd = open(options.inputFile.c_str(), O_RDONLY);
    int outFd = out[1];
    if (!options.outputFile.empty()) outFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0) _exit(121);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(err[1], 2);
    signal(SIGPIPE, SIG_DFL);
    execl(KROMATIX_BINARY, "kromatix", static_cast<char*>(nullptr));
    _exit(122);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (options.closeOutputEarly || !options.outputFile.empty()) {
    close(out[0]);
    out[0] = -1;
  }

  // Feed standard input and drain both outputs together, so that no pipe
  // fills up and stalls the child.
  BinaryRun run;
  size_t fed = 0;
  int inFd = in[1];
  if (!options.inputFile.empty()) {
    close(inFd);
    inFd = -1;
  }
  signal(SIGPIPE, SIG_IGN);
  while (out[0] >= 0 || err[0] >= 0 || inFd >= 0) {
    pollfd fds[3];
    int count = 0;
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (out[0] >= 0) fds[count++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[count++] = {err[0], POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      Check(false, "poll");
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const size_t chunk = std::min<size_t>(options.input.size() - fed, 65536);
        const ssize_t put = chunk == 0 ? 0 : write(inFd, options.input.data() + fed, chunk);
        if (put > 0) fed += static_cast<size_t>(put);
        if (put <= 0 || fed == options.input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out[0] ? run.output : run.console;
      if (got > 0) {
        sink.append(buffer, static_cast<size_t>(got));
      } else {
        const bool isOut = fds[i].fd == out[0];
        close(fds[i].fd);
        (isOut ? out[0] : err[0]) = -1;
      }
    }
  }
  int status = 0;
  rusage usage{};
  Check(wait4(child, &status, 0, &usage) == child, "wait4");
  run.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/kromatix-test-XXXXXX";
  Check(mkdtemp(pattern) != nullptr, "mkdtemp");
  path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  const std::string command = "rm -rf '" + path + "'";
  if (std::system(command.c_str()) != 0) {
    // Nothing to do: a leftover folder under /tmp harms no test.
  }
}

void ScratchDirectory::Put(const std::string& name, const std::string& bytes) const {
  std::ofstream(*this / name, std::ios::binary) << bytes;
}

std::string ScratchDirectory::Get(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::Exists(const std::string& name) const {
  struct stat status;
  return lstat((*this / name).c_str(), &status) == 0;
}

std::vector<std::string> ScratchDirectory::Entries() const {
  std::vector<std::string> names;
  DIR* listing = opendir(path.c_str());
  if (!listing) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kromatix_tests
