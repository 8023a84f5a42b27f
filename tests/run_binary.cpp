#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kromatix_tests {

namespace {

using Clock = std::chrono::steady_clock;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + strerror(errno));
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// ---- Setting up the child

// The test's own environment with `changes` made: "NAME=value" sets, "NAME"
// removes.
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

// What the child's standard input, output and error are before any file
// named in the options takes their place: pipe ends or the terminal.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
  int terminal = -1;  // becomes the controlling terminal, if not -1
};

bool BecomeUser(int id) {
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(id)) == 0 && setuid(static_cast<uid_t>(id)) == 0;
}

// In the child: `file` opened (after the change of folder, so that a
// relative name is the program's), or `otherwise` when no file is named.
int OpenOr(const std::string& file, int flags, int otherwise) {
  if (file.empty()) return otherwise;
  return open(file.c_str(), flags | O_CLOEXEC, 0644);
}

// In the child, between fork and exec: the streams in place, the limits and
// signals as a shell would leave them, then the program. Any failure here
// ends the child with a status from 120 up, which no run of the program has.
[[noreturn]] void ExecChild(const RunOptions& options, const ChildStreams& streams, char* const* environment) {
  if (streams.terminal >= 0 && (setsid() < 0 || ioctl(streams.terminal, TIOCSCTTY, 0) != 0)) _exit(123);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
  int fds[3] = {
      OpenOr(options.inputFile, O_RDONLY, streams.input),
      OpenOr(options.outputFile, O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC), streams.output),
      OpenOr(options.errorFile, O_WRONLY | O_CREAT | O_TRUNC, streams.error)};
  // Moved above 2 first, so that no dup2 below overwrites one still to come.
  for (int& fd : fds) {
    if (fd < 0 || (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) _exit(121);
  }
  for (int target = 0; target < 3; ++target) {
    if (dup2(fds[target], target) != target) _exit(121);
  }
  if (options.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
  }
  if (options.openFileLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(121);
  }
  if (options.addressSpaceLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
  }
  if (options.consoleClosed) close(2);
  if (options.user >= 0 && !BecomeUser(options.user)) _exit(124);
  // No core file from a signal that dumps one (SIGQUIT) lands in the test's folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (const int signalNumber :
       {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    signal(signalNumber, SIG_DFL);
  }
  if (options.ignoredSignal != 0) signal(options.ignoredSignal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> arguments{const_cast<char*>("kromatix")};
  // Another build of the program, run through its emulator (kromatix.exe
  // under Wine): the emulator is given the program as its first argument.
  const char* program = getenv("KROMATIX_TEST_PROGRAM");
  const char* emulator = getenv("KROMATIX_TEST_EMULATOR");
  const bool emulated = program != nullptr && emulator != nullptr;
  if (emulated) arguments = {const_cast<char*>(emulator), const_cast<char*>(program)};
  for (const std::string& argument : options.arguments) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  if (emulated) execvpe(emulator, arguments.data(), environment);
  execve(KROMATIX_BINARY, arguments.data(), environment);
  _exit(122);
}

// ---- Feeding and reading a run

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

void FeedInput(LiveRun& run) {
  const size_t chunk = std::min<size_t>(run.pending.size() - run.fed, 65536);
  const ssize_t put = write(run.inputFd, run.pending.data() + run.fed, chunk);
  if (put > 0) {
    run.fed += static_cast<size_t>(put);
  } else if (errno != EINTR && errno != EAGAIN) {
    // The program has stopped reading: the rest of the input is dropped.
    CloseFd(run.inputFd);
    run.moreInput = nullptr;
  }
}

void TypeKeys(LiveRun& run) {
  const ssize_t put = write(run.consoleFd, run.keys.data(), run.keys.size());
  if (put > 0) run.keys.erase(0, static_cast<size_t>(put));
  if (put < 0 && errno != EINTR && errno != EAGAIN) run.keys.clear();
}

// Appends what `fd` has to `into`; closes it at the end of file, or at the
// EIO a terminal gives once the child has ended and all it wrote is read.
void Drain(int& fd, std::string& into) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    CloseFd(fd);
  }
}

// Takes every step whose text the console has shown by now.
void TakeSteps(LiveRun& run) {
  while (run.nextStep < run.steps.size()) {
    const TerminalStep& step = run.steps[run.nextStep];
    const size_t found = run.result.console.find(step.after, run.searchFrom);
    if (found == std::string::npos) return;
    run.searchFrom = found + step.after.size();
    run.keys += step.keys;
    if (step.signal != 0) kill(run.pid, step.signal);
    ++run.nextStep;
  }
}

// Feeds standard input, types keys and drains both outputs together, so
// that no pipe fills up and stalls the child, until `done` holds or
// everything is closed. False when the deadline came first.
bool Pump(LiveRun& run, const std::function<bool()>& done, Clock::time_point deadline) {
  while (!done()) {
    RefillInput(run);
    pollfd fds[3];
    int count = 0;
    if (run.inputFd >= 0 && run.fed < run.pending.size()) fds[count++] = {run.inputFd, POLLOUT, 0};
    if (run.outputFd >= 0) fds[count++] = {run.outputFd, POLLIN, 0};
    if (run.consoleFd >= 0) {
      fds[count++] = {run.consoleFd, static_cast<short>(POLLIN | (run.keys.empty() ? 0 : POLLOUT)), 0};
    }
    if (count == 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Check(false, "poll");
    }
    for (int i = 0; i < count; ++i) {
      const short events = fds[i].revents;
      if (events == 0) continue;
      if (fds[i].fd == run.inputFd) {
        FeedInput(run);
      } else if (fds[i].fd == run.outputFd) {
        Drain(run.outputFd, run.result.output);
      } else if (fds[i].fd == run.consoleFd) {
        if ((events & POLLOUT) != 0) TypeKeys(run);
        if ((events & ~POLLOUT) != 0) Drain(run.consoleFd, run.result.console);
        TakeSteps(run);
      }
    }
  }
  return true;
}

void NoteEnd(LiveRun& run, int status, const rusage& usage) {
  run.ended = true;
  run.result.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(status)) run.result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.result.signal = WTERMSIG(status);
}

}  // namespace

int MakeFifoWithReader(const std::string& path) {
  Check(mkfifo(path.c_str(), 0644) == 0, "mkfifo");
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Check(reader >= 0, "open FIFO");
  return reader;
}

int OpenWhenRead(const std::string& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    usleep(5 * 1000);
  }
  return -1;
}

LiveRun StartKromatix(const RunOptions& options) {
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);

  int in[2], out[2], err[2];
  Check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
  ChildStreams streams{in[0], out[1], options.consoleOnOutput ? out[1] : err[1]};
  int master = -1;
  if (options.terminal) {
    OpenTerminal(*options.terminal, master, streams.terminal);
    streams.error = streams.terminal;
    if (options.terminal->inputOnTerminal) streams.input = streams.terminal;
    if (options.terminal->outputOnTerminal) streams.output = streams.terminal;
  }
  // Writes to a child that has stopped reading fail with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) ExecChild(options, streams, environmentPointers.data());

  // The child holds the only other ends now: reading the terminal fails
  // with EIO once it has ended and everything it wrote has been read.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  CloseFd(streams.terminal);
  LiveRun run;
  run.pid = child;
  run.inputFd = in[1];
  run.outputFd = out[0];
  run.consoleFd = err[0];
  if (options.terminal) {
    CloseFd(run.consoleFd);
    run.consoleFd = master;
    if (options.terminal->inputOnTerminal) CloseFd(run.inputFd);
    if (options.terminal->outputOnTerminal) CloseFd(run.outputFd);
    run.steps = options.terminal->steps;
  }
  if (!options.inputFile.empty()) CloseFd(run.inputFd);
  if (options.closeOutputEarly || !options.outputFile.empty()) CloseFd(run.outputFd);
  if (options.closeConsoleEarly || options.consoleClosed || options.consoleOnOutput || !options.errorFile.empty())
    CloseFd(run.consoleFd);
  if (run.inputFd >= 0) {
    run.pending = options.input;
    run.moreInput = options.moreInput;
  }
  run.keepInputOpen = options.keepInputOpen;
  run.deadlineSeconds = options.deadlineSeconds;
  TakeSteps(run);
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
  Pump(
      run, [&] { return run.fed == run.pending.size(); }, Clock::now() + std::chrono::seconds(20));
}

BinaryRun FinishKromatix(LiveRun& run) {
  run.closeInputWhenFed = !run.keepInputOpen;
  const auto deadline = Clock::now() + std::chrono::seconds(run.deadlineSeconds);
  if (!Pump(
          run, [] { return false; }, deadline)) {
    kill(run.pid, SIGKILL);
    run.result.timedOut = true;
  }
  CloseFd(run.inputFd);
  CloseFd(run.outputFd);
  CloseFd(run.consoleFd);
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

bool TestsWindowsProgram() {
  const char* program = getenv("KROMATIX_TEST_PROGRAM");
  return program != nullptr && getenv("KROMATIX_TEST_EMULATOR") != nullptr && std::string(program).ends_with(".exe");
}

std::string SystemMessage(int number, const std::string& posixText) {
  if (!TestsWindowsProgram()) return posixText;
  // The system's texts for the Windows error codes, as Wine gives them.
  switch (number) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "Access denied";
    default: return posixText;
  }
}

bool HasTemporaryFile(const ScratchDirectory& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.starts_with(".kromatix-")) return true;
  }
  return false;
}

}  // namespace kromatix_tests
