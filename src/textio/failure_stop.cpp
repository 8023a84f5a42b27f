#include "textio/failure_stop.h"

#include <errno.h>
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

extern "C" void OnInterrupt(int signalNumber) {
  if (temporaryRegistered.load()) unlink(temporaryPath.c_str());
  if (console.coloursShown) {
    const char reset[] = "\x1b[0m";
    ssize_t ignored = write(console.outputFd, reset, sizeof reset - 1);
    (void)ignored;
  }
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

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
  // A closed pipe and a file size limit show as failing writes, which stop
  // the run in order, rather than as signals that kill it mid-file.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace kromatix
