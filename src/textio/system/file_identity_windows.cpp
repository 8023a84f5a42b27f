/*
 * Identifies files through Windows handles, opening one briefly when only a name is given.
 */
#include "textio/system/file_identity.h"

#include "textio/system/windows_system.h"

namespace kromatix {

FileIdentity IdentityOf(int fd) { return IdentityOfHandle(HandleOf(fd)); }

FileIdentity IdentityOfName(const LineText& name) {
  // Access 0 asks for neither reading nor writing, full sharing leaves other opens undisturbed,
  // and backup semantics lets a folder be opened too.
  const HANDLE handle = CreateFileW(WideName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

}  // namespace kromatix
