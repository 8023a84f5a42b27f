#include "textio/system/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "textio/system/file_identity.h"
#include "textio/system/windows_system.h"

namespace kromatix {

namespace {

// Whether an option word takes the next word as its value, by the command
// line's own table: a short option with a value at the end of its group
// (-o, -qo), or any unambiguous start of a long one's name without "="
// (--out), as getopt_long reads them.
bool TakesNextWord(std::wstring_view argument, const OptionTable& options) {
  if (argument.starts_with(L"--")) {
    const std::wstring_view name = argument.substr(2);
    if (name.empty() || name.find(L'=') != std::wstring_view::npos) return false;
    for (const option* each = options.longOptions; each->name != nullptr; ++each) {
      if (each->has_arg != required_argument) continue;
      const std::string_view full(each->name);
      if (name.size() <= full.size() && std::equal(name.begin(), name.end(), full.begin())) return true;
    }
    return false;
  }
  for (size_t i = 1; i < argument.size(); ++i) {
    const wchar_t c = argument[i];
    if (c == L':' || c > 0x7F) continue;
    const char* found = strchr(options.shortOptions, static_cast<char>(c));
    if (found != nullptr && found[1] == ':') return i + 1 == argument.size();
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

void ReadProgramArguments(int argc, char** argv, const OptionTable& options, ProgramArguments& arguments) {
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
      valueNext = TakesNextWord(argument, options);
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
