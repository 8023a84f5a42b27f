#include "textio/system/interrupts.h"

#include <atomic>

#include "textio/system/console_device_windows.h"
#include "textio/system/unfinished_file.h"
#include "textio/system/windows_system.h"

namespace kromatix {

namespace {

// Exit statuses of an interrupted run, as a POSIX shell reports the
// signals that stand for the same events: Ctrl-C and Ctrl-Break as SIGINT,
// the console closed or the session ended as SIGHUP.
inline constexpr UINT kInterruptedStatus = 128 + 2;
inline constexpr UINT kHungUpStatus = 128 + 1;

// The console whose colours an interrupt gives back.
HANDLE colourResetHandle = INVALID_HANDLE_VALUE;
// Lock-free, read by the handler while its console may be going.
std::atomic<const volatile bool*> coloursChanged{nullptr};

// Held, shared, by each converting thread while an interrupt must wait (a
// file created and not yet registered, a PCB file being committed); the
// handler takes it for itself and never gives it back.
SRWLOCK interruptGate = SRWLOCK_INIT;
thread_local bool gateHeld = false;
std::atomic<bool> interrupted{false};

void PrepareGate() {}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
      event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  interrupted = true;
  PrepareGate();
  AcquireSRWLockExclusive(&interruptGate);
  RemoveEveryUnfinishedFile();
  // The console's modes and code page are given back whatever was shown.
  const volatile bool* coloursShown = coloursChanged.load();
  RestoreConsoleOutput(coloursShown != nullptr && *coloursShown && IsConsole(colourResetHandle));
  const bool hungUp = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  // Ends at once, without the main thread's clean-up, which may be halfway.
  TerminateProcess(GetCurrentProcess(), hungUp ? kHungUpStatus : kInterruptedStatus);
  return TRUE;
}

}  // namespace

void ResetColoursOnInterrupt(int fd, const volatile bool* coloursShown) {
  colourResetHandle = HandleOf(fd);
  coloursChanged = coloursShown;
}

void ForgetColoursOnInterrupt(const volatile bool* coloursShown) {
  coloursChanged.compare_exchange_strong(coloursShown, nullptr);
}

HeldInterrupts HoldInterrupts() {
  PrepareGate();
  if (gateHeld) return {true};
  AcquireSRWLockShared(&interruptGate);
  gateHeld = true;
  return {false};
}

void ReleaseInterrupts(const HeldInterrupts& held) {
  if (held.before || !gateHeld) return;
  gateHeld = false;
  ReleaseSRWLockShared(&interruptGate);
}

// The console's handler runs on a thread of its own anyway: a worker only
// needs its own slot.
void EnterWorkerThread(int slot) { UseUnfinishedFileSlot(slot); }

void InstallSignalHandlers() {
  PrepareGate();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void AwaitInterruptEnd(bool surelyInterrupted) {
  // The console's thread may be about to call the handler.
  if (!surelyInterrupted && !interrupted) Sleep(50);
  if (surelyInterrupted || interrupted) Sleep(INFINITE);
}

}  // namespace kromatix
