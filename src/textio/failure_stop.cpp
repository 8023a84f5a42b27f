#include "textio/failure_stop.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "textio/text_console.h"

namespace kromatix {

namespace {

// Read by the signal handler, so kept in plain storage that is complete
// before the flag that publishes it is set.
LineText temporaryPath;
std::atomic<bool> temporaryRegistered{false};
bool stopping = false;

void RemoveTemporaryFile() {
  if (temporaryRegistered.exchange(false)) unlink(temporaryPath.c_str());
}

// How long an interrupted run waits for a terminal that takes no output
// (stopped with Ctrl-S, or not read at all) before it ends without
// restoring the colours.
inline constexpr int kResetWaitMilliseconds = 1000;

extern "C" void OnInterrupt(int signalNumber) {
  if (temporaryRegistered.load()) unlink(temporaryPath.c_str());
  if (console.coloursShown) {
    pollfd terminal{console.outputFd, POLLOUT, 0};
    if (poll(&terminal, 1, kResetWaitMilliseconds) == 1 && (terminal.revents & POLLOUT) != 0) {
      const char reset[] = "\x1b[0m";
      ssize_t ignored = write(console.outputFd, reset, sizeof reset - 1);
      (void)ignored;
    }
  }
  _exit(128 + signalNumber);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kInterrupts) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

int ErrorNumber(int systemError, int fallback) {
  switch (systemError) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    default:
      return fallback;
  }
}

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  if (!stopping) {
    stopping = true;
    RemoveTemporaryFile();
    ShowRuntimeError(console, number, operation, name, strerror(systemError));
  }
  RemoveTemporaryFile();
  _exit(number);
}

void RegisterTemporaryFile(LineView path) {
  temporaryRegistered = false;
  temporaryPath.assign(path);
  temporaryRegistered = true;
}

void ForgetTemporaryFile() { temporaryRegistered = false; }

sigset_t HoldInterrupts() {
  const sigset_t interrupts = InterruptSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  return before;
}

void ReleaseInterrupts(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // One interrupt ends the run; a second one meanwhile waits for it.
  action.sa_mask = InterruptSet();
  for (const int signalNumber : kInterrupts) {
    // A signal the run was started with ignored (nohup, a background job)
    // stays ignored.
    struct sigaction inherited {};
    sigaction(signalNumber, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN) sigaction(signalNumber, &action, nullptr);
  }
  // A closed pipe and a file size limit show as failing writes, which stop
  // the run in order, rather than as signals that kill it mid-file.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace kromatix
