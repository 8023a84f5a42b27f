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
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Takes the next chunk of input when the last one is fed; closes standard
// input once everything is fed, if the run is to end.
void RefillInput(LiveRun& run) {
  while (run.inputFd >= 0 && run.fed == run.pending.size()) {
    run.pending.clear();
    run.fed = 0;
    if (run.moreInput) {
      if (!run.moreInput(run.pending)) run.moreInput = nullptr;
      continue;
    }
    if (run.closeInputWhenFed) CloseFd(run.inputFd);
    return;
  }
}

// Feeds standard input and drains both outputs together, so that no pipe
// fills up and stalls the child, until `done` holds or everything is
// closed. False when the deadline came first.
bool Pump(LiveRun& run, const std::function<bool()>& done, Clock::time_point deadline) {
  while (!done()) {
    RefillInput(run);
    pollfd fds[3];
    int count = 0;
    if (run.inputFd >= 0 && run.fed < run.pending.size()) fds[count++] = {run.inputFd, POLLOUT, 0};
    if (run.outputFd >= 0) fds[count++] = {run.outputFd, POLLIN, 0};
    if (run.consoleFd >= 0) fds[count++] = {run.consoleFd, POLLIN, 0};
    if (count == 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Check(false, "poll");
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == run.inputFd) {
        const size_t chunk = std::min<size_t>(run.pending.size() - run.fed, 65536);
        const ssize_t put = write(run.inputFd, run.pending.data() + run.fed, chunk);
        if (put > 0) {
          run.fed += static_cast<size_t>(put);
        } else if (errno != EINTR && errno != EAGAIN) {
          // The program has stopped reading: the rest of the input is dropped.
          CloseFd(run.inputFd);
          run.moreInput = nullptr;
        }
        continue;
      }
      char buffer[65536];
      const bool isOutput = fds[i].fd == run.outputFd;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (isOutput ? run.result.output : run.result.console).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file, or EIO from a terminal whose other side has closed.
        CloseFd(isOutput ? run.outputFd : run.consoleFd);
      }
    }
  }
  return true;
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

bool BecomeUser(int id) {
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(id)) == 0 && setuid(static_cast<uid_t>(id)) == 0;
}

}  // namespace

int MakeFifoWithReader(const std::string& path) {
  Check(mkfifo(path.c_str(), 0644) == 0, "mkfifo");
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Check(reader >= 0, "open FIFO");
  return reader;
}

LiveRun StartKromatix(const RunOptions& options) {
  int in[2], out[2], err[2];
  Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
  int master = -1;
  int slave = -1;
  if (options.consoleOnTerminal) OpenTerminal(TerminalOptions{}, master, slave);
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
    int inFd = in[0];
    if (!options.inputFile.empty()) inFd = open(options.inputFile.c_str(), O_RDONLY);
    int outFd = out[1];
    if (!options.outputFile.empty()) {
      outFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC), 0644);
    }
    int errFd = options.consoleOnTerminal ? slave : err[1];
    if (!options.errorFile.empty()) errFd = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0) _exit(121);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
    }
    if (options.user >= 0 && !BecomeUser(options.user)) _exit(124);
    // No core file from a signal that dumps one (SIGQUIT) lands in the test's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The program starts with every signal as a shell would give it.
    for (const int signalNumber : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
    if (options.ignoredSignal != 0) signal(options.ignoredSignal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(KROMATIX_BINARY, "kromatix", static_cast<char*>(nullptr));
    _exit(122);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  CloseFd(slave);
  signal(SIGPIPE, SIG_IGN);

  LiveRun run;
  run.pid = child;
  run.inputFd = in[1];
  run.outputFd = out[0];
  run.consoleFd = err[0];
  if (options.inputFile.empty()) {
    run.pending = options.input;
    run.moreInput = options.moreInput;
  } else {
    CloseFd(run.inputFd);
  }
  if (options.closeOutputEarly || !options.outputFile.empty()) CloseFd(run.outputFd);
  if (options.consoleOnTerminal) {
    CloseFd(run.consoleFd);
    run.consoleFd = master;
  }
  if (options.closeConsoleEarly || !options.errorFile.empty()) CloseFd(run.consoleFd);
  run.deadlineSeconds = options.deadlineSeconds;
  return run;
}

bool WaitUntil(LiveRun& run, const std::function<bool(const BinaryRun&)>& done) {
  const auto met = [&] { return done(run.result); };
  Pump(run, met, Clock::now() + std::chrono::seconds(20));
  return met();
}

bool WaitForConsole(LiveRun& run, const std::string& text) {
  return WaitUntil(run, [&](const BinaryRun& read) { return read.console.find(text) != std::string::npos; });
}

namespace {

void NoteEnd(LiveRun& run, int status, const rusage& usage) {
  run.ended = true;
  run.result.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(status)) run.result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.result.signal = WTERMSIG(status);
}

}  // namespace

bool WaitForExit(LiveRun& run, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!run.ended) {
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(run.pid, &status, WNOHANG, &usage);
    Check(ended >= 0, "wait4");
    if (ended == run.pid) {
      NoteEnd(run, status, usage);
    } else if (Clock::now() > deadline) {
      return false;
    } else {
      usleep(10 * 1000);
    }
  }
  return true;
}

void SendInput(LiveRun& run, const std::string& bytes) {
  run.pending.erase(0, run.fed);
  run.fed = 0;
  run.pending += bytes;
  Pump(run, [&] { return run.fed == run.pending.size(); }, Clock::now() + std::chrono::seconds(20));
}

BinaryRun FinishKromatix(LiveRun& run) {
  run.closeInputWhenFed = true;
  const auto deadline = Clock::now() + std::chrono::seconds(run.deadlineSeconds);
  if (!Pump(run, [] { return false; }, deadline)) {
    kill(run.pid, SIGKILL);
    run.result.timedOut = true;
    CloseFd(run.inputFd);
    CloseFd(run.outputFd);
    CloseFd(run.consoleFd);
  }
  if (!run.ended) {
    int status = 0;
    rusage usage{};
    Check(wait4(run.pid, &status, 0, &usage) == run.pid, "wait4");
    NoteEnd(run, status, usage);
  }
  return run.result;
}

BinaryRun RunKromatix(const RunOptions& options) {
  LiveRun run = StartKromatix(options);
  return FinishKromatix(run);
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

}  // namespace kromatix_tests
