#include "textio/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "textio/replace_file.h"
#include "textio/windows_system.h"

namespace kromatix {

namespace {

bool StartsLongOption(std::wstring_view argument, std::wstring_view option) {
  // getopt_long takes any unambiguous start of a long option's name.
  return argument.size() > 2 && argument.size() <= option.size() && option.starts_with(argument);
}

// Whether an option word takes the next word as its value: -o, -d and -c,
// also at the end of a group of short options (-qo), and their long forms
// without "=".
bool TakesNextWord(std::wstring_view argument) {
  if (argument.starts_with(L"--")) {
    if (argument.find(L'=') != std::wstring_view::npos) return false;
    return StartsLongOption(argument, L"--output") || StartsLongOption(argument, L"--directory") ||
           StartsLongOption(argument, L"--columns");
  }
  for (size_t i = 1; i < argument.size(); ++i) {
    const wchar_t c = argument[i];
    if (c == L'o' || c == L'd' || c == L'c') return i + 1 == argument.size();
  }
  return false;
}

bool HasWildcard(std::wstring_view argument) { return argument.find_first_of(L"*?") != std::wstring_view::npos; }

// The files matched so far, by volume and file index: on a file system
// that ignores case, `*.ans *.ANS` matches every file twice, and each is
// converted once.
using MatchedFiles = std::set<std::pair<uint64_t, uint64_t>>;

// The files a pattern's last part matches, in the folder its first part
// names, sorted as a directory listing shows them, less those an earlier
// pattern matched; false when it matches nothing at all.
bool Expand(const std::wstring& pattern, std::vector<LineText>& texts, MatchedFiles& matched) {
  const size_t separator = pattern.find_last_of(L"/\\:");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : pattern.substr(0, separator + 1);
  if (HasWildcard(folder)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  std::vector<std::wstring> names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  std::sort(names.begin(), names.end(), [](const std::wstring& one, const std::wstring& other) {
    return CompareStringOrdinal(one.c_str(), -1, other.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  for (const std::wstring& name : names) {
    const std::wstring path = folder + name;
    LineText text = Utf8FromWide(path.c_str(), path.size());
    const FileIdentity identity = IdentityOfName(text);
    if (identity.known && !matched.emplace(identity.device, identity.inode).second) continue;
    texts.push_back(std::move(text));
  }
  return !names.empty();
}

}  // namespace

void ReadProgramArguments(int argc, char** argv, ProgramArguments& arguments) {
  arguments.texts.clear();
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    arguments.pointers.assign(argv, argv + argc);
    arguments.pointers.push_back(nullptr);
    arguments.count = argc;
    return;
  }
  bool optionsEnded = false;
  bool valueNext = false;
  MatchedFiles matched;
  for (int i = 0; i < count; ++i) {
    const std::wstring argument(wide[i]);
    const LineText text = Utf8FromWide(argument.c_str(), argument.size());
    if (i == 0 || valueNext) {
      valueNext = false;
    } else if (!optionsEnded && argument == L"--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == L'-') {
      valueNext = TakesNextWord(argument);
    } else if (HasWildcard(argument)) {
      // A pattern that matches nothing stays as it is, and fails as a
      // missing file would.
      if (Expand(argument, arguments.texts, matched)) continue;
    }
    arguments.texts.push_back(text);
  }
  LocalFree(wide);
  arguments.pointers.clear();
  for (LineText& text : arguments.texts) arguments.pointers.push_back(text.data());
  arguments.pointers.push_back(nullptr);
  arguments.count = static_cast<int>(arguments.texts.size());
}

}  // namespace kromatix
