#include "textio/system/interrupts.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "textio/system/unfinished_file.h"

namespace kromatix {

namespace {

// The console whose colours an interrupt gives back to the terminal.
int colourResetFd = -1;
// Lock-free, read by the handler while its console may be going.
std::atomic<const volatile bool*> coloursChanged{nullptr};

// How long an interrupted run waits for a terminal that takes no output
// (stopped with Ctrl-S, or not read at all) before it ends without
// restoring the colours.
inline constexpr int kResetWaitMilliseconds = 1000;

constexpr int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// Worker threads keep the interrupts blocked for good; the main thread
// takes them. A worker that holds interrupts counts itself here, and the
// handler waits until none does; one that would hold once an interrupt is
// waiting stops where it is, before it makes or stores anything.
std::atomic<int> workersHolding{0};
std::atomic<bool> interruptWaiting{false};
thread_local bool inWorker = false;
thread_local bool workerHolds = false;
// The main thread blocks them, and puts back the signals it had blocked
// before (those the program was started with blocked stay so).
thread_local bool mainHolds = false;
thread_local sigset_t maskBeforeHold;

// Waits until no worker is between making a file and registering it, or in
// the middle of a store.
void AwaitWorkersLettingGo() {
  interruptWaiting = true;
  while (workersHolding.load() != 0) {
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kInterrupts) sigaddset(&set, signalNumber);
  return set;
}

extern "C" void OnInterrupt(int signalNumber) {
  AwaitWorkersLettingGo();
  RemoveEveryUnfinishedFile();
  const volatile bool* coloursShown = coloursChanged.load();
  if (coloursShown != nullptr && *coloursShown) {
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

void ForgetColoursOnInterrupt(const volatile bool* coloursShown) {
  coloursChanged.compare_exchange_strong(coloursShown, nullptr);
}

HeldInterrupts HoldInterrupts() {
  if (inWorker) {
    if (workerHolds) return {true};
    workersHolding.fetch_add(1);
    if (interruptWaiting.load()) {
      workersHolding.fetch_sub(1);
      // The main thread ends the process.
      for (;;) pause();
    }
    workerHolds = true;
    return {false};
  }
  if (mainHolds) return {true};
  const sigset_t interrupts = InterruptSet();
  sigprocmask(SIG_BLOCK, &interrupts, &maskBeforeHold);
  mainHolds = true;
  return {false};
}

void ReleaseInterrupts(const HeldInterrupts& held) {
  if (held.before) return;
  if (inWorker) {
    if (workerHolds) {
      workerHolds = false;
      workersHolding.fetch_sub(1);
    }
    return;
  }
  if (!mainHolds) return;
  mainHolds = false;
  sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void EnterWorkerThread(int slot) {
  const sigset_t interrupts = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  UseUnfinishedFileSlot(slot);
  inWorker = true;
}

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
