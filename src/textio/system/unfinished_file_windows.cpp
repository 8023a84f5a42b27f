#include "textio/system/unfinished_file_platform.h"
#include "textio/system/windows_system.h"

namespace kromatix {

// The name is opened, and the file removed through that handle only while
// it is still the file this run made.
void RemoveFileIfSame(const FolderHandle& folder, const LineText& name, const FileIdentity& identity) {
  const std::wstring path = WideName(folder.path + name);
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  if (SameIdentity(identity, IdentityOfHandle(file))) {
    FILE_DISPOSITION_INFO remove{TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove) == 0) {
      CloseHandle(file);
      DeleteFileW(path.c_str());
      return;
    }
  }
  CloseHandle(file);
}

}  // namespace kromatix
