#include "run/batch_files.h"

#include <cstring>

#include "textio/files/directory_walk.h"
#include "textio/system/path_name.h"
#include "textio/files/text_file.h"

namespace kromatix {

namespace {

// A record: keptFrom and listError as 32-bit values, the name, a NUL.
inline constexpr size_t kRecordHead = 2 * sizeof(uint32_t);
inline constexpr uint32_t kNoKeptFrom = UINT32_MAX;

// Names in a list are kept up to this length, far beyond what any system
// takes as a name, so that a list without NUL bytes costs bounded memory;
// a longer name fails as too long.
inline constexpr size_t kLongestListName = 64 * 1024;

constexpr LineStops kNameEnd = {{'\0'}, 1};

}  // namespace

void AddBatchFile(BatchFiles& files, LineView name, size_t keptFrom, int listError) {
  const uint32_t head[2] = {keptFrom == kBaseNameOnly ? kNoKeptFrom : static_cast<uint32_t>(keptFrom),
                            static_cast<uint32_t>(listError)};
  files.records.append(reinterpret_cast<const char*>(head), sizeof head);
  files.records.append(name);
  files.records += '\0';
  ++files.count;
  if (name == "-") files.standardInput = true;
}

bool NextBatchFile(const BatchFiles& files, size_t& offset, BatchFile& file) {
  if (offset >= files.records.size()) return false;
  uint32_t head[2];
  memcpy(head, files.records.data() + offset, sizeof head);
  file.keptFrom = head[0] == kNoKeptFrom ? kBaseNameOnly : head[0];
  file.listError = static_cast<int>(head[1]);
  file.name = LineView(files.records.data() + offset + kRecordHead);
  offset += kRecordHead + file.name.size() + 1;
  return true;
}

void AddNamedFile(BatchFiles& files, const CommandLine& line, LineView name) {
  const LineText folder(name);
  if (!line.recursive || name.empty() || name == "-" || !IsFolder(folder)) {
    AddBatchFile(files, name);
    return;
  }
  const size_t below = BelowRoot(folder);
  WalkArtFolder(folder, [&](LineView path, int systemError) {
    AddBatchFile(files, path, systemError == 0 ? below : kBaseNameOnly, systemError);
  });
}

void CollectBatchFiles(const CommandLine& line, BatchFiles& files) {
  for (const LineText& name : line.files) AddNamedFile(files, line, name);
  if (!line.hasFilesFrom) return;
  TextFile list;
  OpenForReading(list, line.filesFrom == "-" ? LineView() : LineView(line.filesFrom));
  LineText name;
  for (;;) {
    name.clear();
    const int stop = ReadUntilStop(*list.input, kNameEnd, kLongestListName, name);
    // The last name may lack its NUL.
    if (stop < 0 && name.empty()) break;
    AddNamedFile(files, line, name);
    if (stop < 0) break;
    ++list.input->position;
  }
  CloseFile(list);
}

}  // namespace kromatix
