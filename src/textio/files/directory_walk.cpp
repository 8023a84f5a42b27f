/*
 * Walks a folder tree recursively and hands the art files in it to a callback, along with folders
 * that could not be read. WalkFolder takes a folder's whole listing from ListFolder, sorts the
 * records by name, then reports or descends, so no folder stays open during the descent. One path
 * buffer serves the whole walk.
 */
#include "textio/files/directory_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "textio/files/directory_walk_platform.h"
#include "textio/system/path_name.h"

namespace kromatix {

namespace {

void JoinPath(LineText& path, LineView name) {
  if (!path.empty() && !IsPathSeparator(path.back())) path += '/';
  path.append(name);
}

// `path` is the folder on entry and on return.
void WalkFolder(LineText& path, bool root, const FoundFile& found) {
  std::string entries;
  const int systemError = ListFolder(path, root, entries);
  if (systemError != 0) {
    found(path, systemError);
    return;
  }
  // Each record starts with its kind; its name follows up to the NUL.
  std::vector<uint32_t> starts;
  // The records "fa.ans" NUL "db" NUL start at 0 and 7; the NUL at 9 gives 10, the size, which
  // ends the loop.
  for (size_t at = 0; at < entries.size(); at = entries.find('\0', at) + 1) starts.push_back(static_cast<uint32_t>(at));
  const auto nameAt = [&entries](uint32_t start) { return LineView(entries.data() + start + 1); };
  std::sort(starts.begin(), starts.end(), [&](uint32_t one, uint32_t other) { return nameAt(one) < nameAt(other); });
  const size_t folderLength = path.size();
  for (const uint32_t start : starts) {
    const auto kind = static_cast<EntryKind>(entries[start]);
    const LineView name = nameAt(start);
    if (kind == EntryKind::kDirectory) {
      JoinPath(path, name);
      WalkFolder(path, false, found);
    } else if (kind == EntryKind::kFile && IsArtName(name)) {
      JoinPath(path, name);
      found(path, 0);
    }
    // Cuts the entry's name off again, so that the next one is joined to the folder itself.
    path.resize(folderLength);
  }
}

}  // namespace

bool IsArtName(LineView name) {
  // The size is tested first, as the subtraction would wrap for a shorter name.
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(name[name.size() - 3]) == 'a' && lower(name[name.size() - 2]) == 'n' &&
         lower(name[name.size() - 1]) == 's';
}

void WalkArtFolder(const LineText& root, const FoundFile& found) {
  LineText path = root;
  WalkFolder(path, true, found);
}

// Counts a separator just where JoinPath adds one, so an empty root gives 0.
size_t BelowRoot(LineView root) { return root.empty() || IsPathSeparator(root.back()) ? root.size() : root.size() + 1; }

}  // namespace kromatix
