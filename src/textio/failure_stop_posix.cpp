#include "textio/failure_stop.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>


namespace kromatix {

namespace {

// Read by the signal handler, so kept in plain storage that is complete
// before the flag that publishes it is set.
struct UnfinishedFile {
  int directoryFd = -1;
  LineText name;
  uint64_t device = 0;
  uint64_t inode = 0;
};
// One for the main thread (0) and one for each worker thread: an interrupt
// removes every one registered.
UnfinishedFile unfinished[1 + kMostWorkerThreads];
std::atomic<bool> unfinishedRegistered[1 + kMostWorkerThreads];
thread_local int ownSlot = 0;

// Worker threads keep the interrupts blocked for good; the main thread
// takes them. A worker that holds interrupts counts itself here, and the
// handler waits until none does; one that would hold once an interrupt is
// waiting stops where it is, before it makes or stores anything.
std::atomic<int> workersHolding{0};
std::atomic<bool> interruptWaiting{false};
thread_local bool inWorker = false;
thread_local bool workerHolds = false;

// The console whose colours an interrupt gives back to the terminal.
int colourResetFd = -1;
const volatile bool* coloursChanged = nullptr;

// Async-signal-safe: the name is looked up in its directory, and removed
// only while it still holds the file this run made.
void RemoveRegisteredFile(int slot) {
  if (!unfinishedRegistered[slot].exchange(false)) return;
  const UnfinishedFile& file = unfinished[slot];
  struct stat status;
  if (fstatat(file.directoryFd, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (status.st_dev != file.device || status.st_ino != file.inode) return;
  unlinkat(file.directoryFd, file.name.c_str(), 0);
}

// Waits until no worker is between making a file and registering it, or in
// the middle of a store.
void AwaitWorkersLettingGo() {
  interruptWaiting = true;
  while (workersHolding.load() != 0) {
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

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
  AwaitWorkersLettingGo();
  for (int slot = 0; slot <= kMostWorkerThreads; ++slot) RemoveRegisteredFile(slot);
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
  StopOnFailure(number, operation, name, LineView(strerror(systemError)));
}

void ResetColoursOnInterrupt(int fd, const volatile bool* coloursShown) {
  colourResetFd = fd;
  coloursChanged = coloursShown;
}

void RegisterUnfinishedFile(int directoryFd, LineView name, uint64_t device, uint64_t inode) {
  unfinishedRegistered[ownSlot] = false;
  UnfinishedFile& file = unfinished[ownSlot];
  file.directoryFd = directoryFd;
  file.name.assign(name);
  file.device = device;
  file.inode = inode;
  unfinishedRegistered[ownSlot] = true;
}

void ForgetUnfinishedFile() { unfinishedRegistered[ownSlot] = false; }

void RemoveUnfinishedFile() { RemoveRegisteredFile(ownSlot); }

// In a worker the mask returned only tells whether interrupts were held
// before: SIGINT in it when they were.
InterruptMask HoldInterrupts() {
  sigset_t before;
  if (inWorker) {
    sigemptyset(&before);
    if (workerHolds) {
      sigaddset(&before, SIGINT);
      return before;
    }
    workersHolding.fetch_add(1);
    if (interruptWaiting.load()) {
      workersHolding.fetch_sub(1);
      // The main thread ends the process.
      for (;;) pause();
    }
    workerHolds = true;
    return before;
  }
  const sigset_t interrupts = InterruptSet();
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  return before;
}

void ReleaseInterrupts(const InterruptMask& before) {
  if (inWorker) {
    if (workerHolds && sigismember(&before, SIGINT) == 0) {
      workerHolds = false;
      workersHolding.fetch_sub(1);
    }
    return;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EnterWorkerThread(int slot) {
  const sigset_t interrupts = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  ownSlot = slot;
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
