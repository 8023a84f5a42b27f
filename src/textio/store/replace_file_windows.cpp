#include <errno.h>

#include <string>

#include "textio/system/descriptor_io.h"
#include "textio/system/interrupts.h"
#include "textio/system/path_name.h"
#include "textio/store/replace_file_platform.h"
#include "textio/system/unfinished_file.h"
#include "textio/system/windows_system.h"

// The PCB file's replacement on Windows: the target is opened by
// CreateFileW under the name as given, its folder is the folder part of
// that name, and a finished PCB file takes the place of an existing one
// through ReplaceFileW, which keeps the old file's attributes, security and
// streams.

namespace kromatix {

namespace {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A name in the target's folder; in the current folder, ".\\" and the name,
// as ReplaceFileW finds no folder in a bare name under every system.
std::wstring WidePath(const FolderHandle& folder, LineView nameInFolder) {
  return WideName((folder.path.empty() ? LineText(".\\") : folder.path) + LineText(nameInFolder));
}

HANDLE OpenForWriting(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Fills in what the open found; a file is the user's own here, and has no
// set-ID bits.
void NoteOpened(ReplaceTarget& target, HANDLE handle) {
  target.identity = IdentityOfHandle(handle);
  target.regular = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION information{};
  target.links =
      target.regular && GetFileInformationByHandle(handle, &information) != 0 ? information.nNumberOfLinks : 0;
  target.ownedByUser = true;
  target.setId = false;
}

// Standard output or standard error, when it writes to the same file.
int SharedDescriptor(const FileIdentity& identity) {
  for (int other = 1; other <= 2; ++other) {
    if (SameIdentity(identity, IdentityOf(other))) return other;
  }
  return -1;
}

}  // namespace

int OpenTarget(ReplaceTarget& target, LineView name, int& shared) {
  shared = -1;
  const size_t separator = LastPathSeparator(name);
  target.folder.path = separator == LineView::npos ? LineText() : LineText(name.substr(0, separator + 1));
  target.baseName.assign(separator == LineView::npos ? name : name.substr(separator + 1));
  const std::wstring wide = WideName(name);
  // A name that is not there yet is created here, so that a failure can
  // remove it again.
  {
    const HeldInterrupts interrupts = HoldInterrupts();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      NoteOpened(target, handle);
      target.fd = DescriptorOf(handle, true);
      if (target.fd < 0) {
        CloseHandle(handle);
        DeleteFileW(wide.c_str());
        ReleaseInterrupts(interrupts);
        return ERROR_TOO_MANY_OPEN_FILES;
      }
      target.way = target.regular ? ReplaceWay::kCreatedInPlace : ReplaceWay::kExisting;
      // A device name (NUL, CON, COM1) opens whatever the disposition,
      // and is written as it is.
      if (target.regular) RegisterUnfinishedFile(target.folder, target.baseName, target.identity);
      ReleaseInterrupts(interrupts);
      return 0;
    }
    ReleaseInterrupts(interrupts);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return static_cast<int>(error);
  }

  // Something is there: a file, or a device (NUL, a port). A directory or
  // a read-only file refuses to be opened for writing (access denied).
  const HANDLE handle = OpenForWriting(wide);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  NoteOpened(target, handle);
  target.fd = DescriptorOf(handle, true);
  if (target.fd < 0) {
    CloseHandle(handle);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  target.way = ReplaceWay::kExisting;
  shared = SharedDescriptor(target.identity);
  return 0;
}

// The folder is the name's own folder part: it holds the target while the
// name still stands for the file opened, which the store checks.
bool FindTargetFolder(ReplaceTarget&) { return true; }

int CreateStandIn(StandIn& standIn, uint32_t, bool unnamedOnly) {
  if (unnamedOnly) return kNoUnnamedFile;
  const std::wstring path = WidePath(standIn.folder, standIn.name);
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kNameTaken : static_cast<int>(error);
  }
  standIn.identity = IdentityOfHandle(handle);
  standIn.fd = DescriptorOf(handle, true);
  if (standIn.fd < 0) {
    // Removed through its own handle, which may delete it.
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(handle);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  standIn.named = true;
  return 0;
}

// ReplaceFileW itself gives the new file the old one's attributes, security
// and streams, so the stand-in needs none beforehand.
int CopyOldAttributes(const ReplaceTarget&) { return 0; }

// Every stand-in is named here.
int LinkStandIn(const StandIn&) { return 0; }

bool NameStillHolds(ReplaceTarget& target) {
  if (!SameIdentity(target.identity, IdentityOfName(target.folder.path + target.baseName))) return false;
  // The same file: what it is like now.
  NoteOpened(target, HandleOf(target.fd));
  return true;
}

int RenameStandIn(ReplaceTarget& target) {
  // The old file is let go first: ReplaceFileW renames it away.
  if (target.fd >= 0) CloseDescriptor(target.fd);
  target.fd = -1;
  if (ReplaceFileW(WidePath(target.folder, target.baseName).c_str(),
                   WidePath(target.standIn.folder, target.standIn.name).c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) == 0) {
    // ERROR_UNABLE_TO_REMOVE_REPLACED and the others before any change:
    // the old file is still there under its name.
    return static_cast<int>(GetLastError());
  }
  target.identity = IdentityOfName(target.folder.path + target.baseName);
  return 0;
}

// A new name is created at the open here (kCreatedInPlace).
int PlaceNewFile(const ReplaceTarget&) { return ERROR_NOT_SUPPORTED; }

bool FallsBackInPlace(int systemError) {
  switch (static_cast<DWORD>(systemError)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER: return true;
    default: return false;
  }
}

bool ReopenTarget(ReplaceTarget& target) {
  const HANDLE handle = OpenForWriting(WidePath(target.folder, target.baseName));
  if (handle == INVALID_HANDLE_VALUE) return false;
  target.fd = DescriptorOf(handle, true);
  if (target.fd >= 0) return true;
  CloseHandle(handle);
  return false;
}

bool EmptyFile(int fd) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER start{};
  if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0) return true;
  errno = static_cast<int>(GetLastError());
  return false;
}

void CloseFolder(FolderHandle& folder) { folder.path.clear(); }

}  // namespace kromatix
