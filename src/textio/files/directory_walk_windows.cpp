#include <cwchar>

#include "textio/files/directory_walk_platform.h"
#include "textio/system/windows_system.h"

namespace kromatix {

namespace {

// A reparse point that is a folder (a junction, a link to a folder) is not
// followed; one that is a file counts as the file it leads to.
EntryKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kOther : EntryKind::kDirectory;
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

}  // namespace

int ListFolder(const LineText& folder, bool followLink, std::string& entries) {
  if (!followLink) {
    // A folder turned into a link to another since it was listed is not
    // entered.
    const DWORD attributes = GetFileAttributesW(WideName(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return ERROR_PATH_NOT_FOUND;
    }
  }
  std::wstring pattern = WideName(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }
  do {
    const wchar_t* name = found.cFileName;
    if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
    entries += static_cast<char>(KindOf(found.dwFileAttributes));
    entries += Utf8FromWide(name, wcslen(name));
    entries += '\0';
  } while (FindNextFileW(search, &found) != 0);
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

}  // namespace kromatix
