#include "textio/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>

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

// The files a pattern's last part matches, in the folder its first part
// names, sorted as a directory listing shows them; none when it matches
// nothing.
void Expand(const std::wstring& pattern, std::vector<LineText>& texts) {
  const size_t separator = pattern.find_last_of(L"/\\:");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : pattern.substr(0, separator + 1);
  if (HasWildcard(folder)) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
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
    texts.push_back(Utf8FromWide(path.c_str(), path.size()));
  }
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
      const size_t before = arguments.texts.size();
      Expand(argument, arguments.texts);
      // A pattern that matches nothing stays as it is, and fails as a
      // missing file would.
      if (arguments.texts.size() > before) continue;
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
