#pragma once

#include <cstdint>
#include <string>

#include "common/line_text.h"
#include "run/command_line.h"

namespace kromatix {

// The FILEs of a batch, in the order they are converted: the command line's,
// then those of --files0-from, each folder that -r walks replaced by its art
// files. Kept in one buffer, so that an archive of any size costs little
// more than the bytes of its names.
struct BatchFiles {
  std::string records;
  size_t count = 0;
  bool standardInput = false;  // some FILE is "-"
};

// One FILE as the batch converts it.
struct BatchFile {
  LineView name;
  // Where the part kept under -d starts: below the folder -r walked, or
  // the base name.
  size_t keptFrom = kBaseNameOnly;
  // Not 0: the folder of this name could not be read (a system error).
  int listError = 0;
};

void AddBatchFile(BatchFiles& files, LineView name, size_t keptFrom = kBaseNameOnly, int listError = 0);

// The file whose record starts at `offset`, which then moves on to the
// next record; false past the last one.
bool NextBatchFile(const BatchFiles& files, size_t& offset, BatchFile& file);

// Adds one FILE: a folder under -r stands for the art files in it.
void AddNamedFile(BatchFiles& files, const CommandLine& line, LineView name);

// Every FILE of the command line, then each name in --files0-from's list.
// A list that cannot be read stops the program (a RunFailure).
void CollectBatchFiles(const CommandLine& line, BatchFiles& files);

}  // namespace kromatix
