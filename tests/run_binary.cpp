#include "run_binary.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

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

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.push_back(*entry);
  for (const std::string& change : changes) {
    const size_t equals = change.find('=');
    const std::string prefix = change.substr(0, equals) + "=";
    std::erase_if(entries, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
    if (equals != std::string::npos) entries.push_back(change);
  }
  return entries;
}

// The pseudo-terminal's two ends, the window size set.
void OpenTerminal(const TerminalOptions& terminal, int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0, "posix_openpt");
  char name[128];
  Check(ptsname_r(master, name, sizeof name) == 0, "ptsname");
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(slave >= 0, "open terminal");
  winsize size{};
  size.ws_col = static_cast<unsigned short>(terminal.columns);
  size.ws_row = static_cast<unsigned short>(terminal.rows);
  Check(ioctl(master, TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
}

[[noreturn]] void StartOnTerminal(const RunOptions& options, const TerminalOptions& terminal, int slave,
                                  int inputPipe, int outputPipe, char* const* environment) {
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(123);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
  int inFd = terminal.inputOnTerminal ? slave : inputPipe;
  if (!terminal.inputOnTerminal && !options.inputFile.empty()) inFd = open(options.inputFile.c_str(), O_RDONLY);
  int outFd = terminal.outputOnTerminal ? slave : outputPipe;
  if (!terminal.outputOnTerminal && !options.outputFile.empty()) {
    outFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (inFd < 0 || outFd < 0) _exit(121);
  dup2(inFd, 0);
  dup2(outFd, 1);
  dup2(slave, 2);
  signal(SIGPIPE, SIG_DFL);
  char* const arguments[] = {const_cast<char*>("kromatix"), nullptr};
  execve(KROMATIX_BINARY, arguments, environment);
  _exit(122);
}

}  // namespace

BinaryRun RunKromatixOnTerminal(const RunOptions& options, const TerminalOptions& terminal) {
  std::vector<std::string> environment = ChildEnvironment(terminal.environment);
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);

  int master, slave, in[2], out[2];
  OpenTerminal(terminal, master, slave);
  Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0, "pipe");
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) StartOnTerminal(options, terminal, slave, in[0], out[1], environmentPointers.data());
  // The child holds the only other end now: reading the terminal fails
  // with EIO once it has ended and everything it wrote has been read.
  close(slave);
  close(in[0]);
  close(out[1]);
  int inFd = in[1];
  if (terminal.inputOnTerminal || !options.inputFile.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = out[0];
  if (terminal.outputOnTerminal || options.closeOutputEarly || !options.outputFile.empty()) {
    close(outFd);
    outFd = -1;
  }

  BinaryRun run;
  size_t fed = 0;
  std::string keys;  // typed, not yet delivered to the terminal
  size_t step = 0;
  size_t searchFrom = 0;
  const auto takeSteps = [&] {
    while (step < terminal.steps.size()) {
      const TerminalStep& next = terminal.steps[step];
      const size_t found = run.console.find(next.after, searchFrom);
      if (found == std::string::npos) return;
      searchFrom = found + next.after.size();
      keys += next.keys;
      if (next.signal != 0) kill(child, next.signal);
      ++step;
    }
  };
  takeSteps();
  signal(SIGPIPE, SIG_IGN);
  pollfd fds[3];
  int count = 0;
  const auto add = [&](int fd, short events) { fds[count++] = {fd, events, 0}; };
  const auto revents = [&](int fd) {
    for (int i = 0; i < count; ++i) {
      if (fds[i].fd == fd) return fds[i].revents;
    }
    return short{0};
  };
  const time_t deadline = time(nullptr) + terminal.timeoutSeconds;
  bool killed = false;
  while (master >= 0 || outFd >= 0) {
    if (inFd >= 0 && fed == options.input.size() && !terminal.keepInputOpen) {
      close(inFd);
      inFd = -1;
    }
    count = 0;
    if (master >= 0) add(master, static_cast<short>(POLLIN | (keys.empty() ? 0 : POLLOUT)));
    if (outFd >= 0) add(outFd, POLLIN);
    if (inFd >= 0 && fed < options.input.size()) add(inFd, POLLOUT);
    const int ready = poll(fds, static_cast<nfds_t>(count), 1000);
    if (ready < 0 && errno != EINTR) Check(false, "poll");
    if (!killed && time(nullptr) >= deadline) {
      kill(child, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    if (inFd >= 0 && revents(inFd) != 0) {
      const size_t chunk = std::min<size_t>(options.input.size() - fed, 65536);
      const ssize_t put = write(inFd, options.input.data() + fed, chunk);
      if (put > 0) fed += static_cast<size_t>(put);
      if (put <= 0) {
        close(inFd);
        inFd = -1;
      }
    }
    char buffer[65536];
    if (master >= 0 && (revents(master) & POLLOUT) != 0) {
      const ssize_t put = write(master, keys.data(), keys.size());
      if (put > 0) keys.erase(0, static_cast<size_t>(put));
      if (put < 0 && errno != EINTR && errno != EAGAIN) keys.clear();
    }
    if (master >= 0 && (revents(master) & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.console.append(buffer, static_cast<size_t>(got));
        takeSteps();
      } else if (got == 0 || errno != EINTR) {
        close(master);
        master = -1;
      }
    }
    if (outFd >= 0 && revents(outFd) != 0) {
      const ssize_t got = read(outFd, buffer, sizeof buffer);
      if (got > 0) {
        run.output.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(outFd);
        outFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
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
