#include "textio/failure_stop.h"

#include <atomic>
#include <string>

#include "textio/console_device_windows.h"
#include "textio/windows_system.h"

namespace kromatix {

namespace {

// Exit statuses of an interrupted run, as a POSIX shell reports the
// signals that stand for the same events: Ctrl-C and Ctrl-Break as SIGINT,
// the console closed or the session ended as SIGHUP.
inline constexpr UINT kInterruptedStatus = 128 + 2;
inline constexpr UINT kHungUpStatus = 128 + 1;

// Read by the interrupt handler, which runs on a thread of its own: kept
// in plain storage that is complete before the flag that publishes it is
// set. The path is the name the file was created under.
struct UnfinishedFile {
  std::wstring path;
  uint64_t device = 0;
  uint64_t inode = 0;
};
// One for the main thread (0) and one for each worker thread: an interrupt
// removes every one registered.
UnfinishedFile unfinished[1 + kMostWorkerThreads];
std::atomic<bool> unfinishedRegistered[1 + kMostWorkerThreads];
thread_local int ownSlot = 0;

const volatile bool* coloursChanged = nullptr;

// Held, shared, by each converting thread while an interrupt must wait (a
// file created and not yet registered, a PCB file being committed); the
// handler takes it for itself and never gives it back.
SRWLOCK interruptGate = SRWLOCK_INIT;
thread_local bool gateHeld = false;
std::atomic<bool> interrupted{false};

void PrepareGate() {}

// The name is opened, and the file removed through that handle only while
// it is still the file this run made.
void RemoveRegisteredFile(int slot) {
  if (!unfinishedRegistered[slot].exchange(false)) return;
  const UnfinishedFile& entry = unfinished[slot];
  const HANDLE file = CreateFileW(entry.path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const FileIdentity identity = IdentityOfHandle(file);
  if (identity.known && identity.device == entry.device && identity.inode == entry.inode) {
    FILE_DISPOSITION_INFO remove{TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove) == 0) {
      CloseHandle(file);
      DeleteFileW(entry.path.c_str());
      return;
    }
  }
  CloseHandle(file);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  interrupted = true;
  PrepareGate();
  AcquireSRWLockExclusive(&interruptGate);
  for (int slot = 0; slot <= kMostWorkerThreads; ++slot) RemoveRegisteredFile(slot);
  RestoreConsoleOutput(coloursChanged != nullptr && *coloursChanged);
  const bool hungUp = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  // Ends at once, without the main thread's clean-up, which may be halfway.
  TerminateProcess(GetCurrentProcess(), hungUp ? kHungUpStatus : kInterruptedStatus);
  return TRUE;
}

}  // namespace

int ErrorNumber(int systemError, int fallback) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return 3;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return 5;
    case ERROR_INVALID_NAME:
      return kInvalidName;
    default:
      return fallback;
  }
}

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  StopOnFailure(number, operation, name, LineView(SystemMessage(static_cast<DWORD>(systemError))));
}

void ResetColoursOnInterrupt(int, const volatile bool* coloursShown) { coloursChanged = coloursShown; }

// On Windows the name is a whole path (the directory is not used).
void RegisterUnfinishedFile(int, LineView name, uint64_t device, uint64_t inode) {
  unfinishedRegistered[ownSlot] = false;
  UnfinishedFile& file = unfinished[ownSlot];
  file.path = WideName(name);
  file.device = device;
  file.inode = inode;
  unfinishedRegistered[ownSlot] = true;
}

void ForgetUnfinishedFile() { unfinishedRegistered[ownSlot] = false; }

void RemoveUnfinishedFile() { RemoveRegisteredFile(ownSlot); }

InterruptMask HoldInterrupts() {
  PrepareGate();
  if (gateHeld) return 1;
  AcquireSRWLockShared(&interruptGate);
  gateHeld = true;
  return 0;
}

void ReleaseInterrupts(const InterruptMask& before) {
  if (before != 0 || !gateHeld) return;
  gateHeld = false;
  ReleaseSRWLockShared(&interruptGate);
}

// The console's handler runs on a thread of its own anyway: a worker only
// needs its own slot.
void EnterWorkerThread(int slot) { ownSlot = slot; }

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
