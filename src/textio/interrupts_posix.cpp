#include "textio/interrupts.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "textio/unfinished_file.h"

namespace kromatix {

namespace {

// The console whose colours an interrupt gives back to the terminal.
int colourResetFd = -1;
const volatile bool* coloursChanged = nullptr;

// How long an interrupted run waits for a terminal that takes no output
// (stopped with Ctrl-S, or not read at all) before it ends without
// restoring the colours.
inline constexpr int kResetWaitMilliseconds = 1000;

constexpr int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kInterrupts) sigaddset(&set, signalNumber);
  return set;
}

extern "C" void OnInterrupt(int signalNumber) {
  RemoveUnfinishedFile();
  if (coloursChanged != nullptr && *coloursChanged) {
    pollfd terminal{colourResetFd, POLLOUT, 0};
    if (poll(&terminal, 1, kResetWaitMilliseconds) == 1 && (terminal.revents & POLLOUT) != 0) {
      const char reset[] = "\x1b[0m";
      ssize_t ignored = write(colourResetFd, reset, sizeof reset - 1);
      (void)ignored;
    }
  }
  // Dies by the signal itself, so that a shell running a loop sees the
  // interrupt and stops.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigaction(signalNumber, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  raise(signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signalNumber);
}

}  // namespace

void ResetColoursOnInterrupt(int fd, const volatile bool* coloursShown) {
  colourResetFd = fd;
  coloursChanged = coloursShown;
}

InterruptMask HoldInterrupts() {
  const sigset_t interrupts = InterruptSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  return before;
}

void ReleaseInterrupts(const InterruptMask& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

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
