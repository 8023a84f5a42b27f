/*
 * Turns system error codes into the program's error numbers and ends a conversion by throwing a
 * RunFailure. The lookups walk the platform's tables up to their 0 entry, and the other stop
 * functions end in the StopOnFailure that takes the message text.
 */
#include "textio/system/failure_stop.h"

#include "textio/system/failure_stop_platform.h"
#include "textio/system/path_name.h"
#include "textio/system/unfinished_file.h"

namespace kromatix {

int ErrorNumber(int systemError, int fallback) {
  for (const SystemErrorNumber* each = kSystemErrorNumbers; each->number != 0; ++each) {
    if (each->code == systemError) return each->number;
  }
  return fallback;
}

int ErrorNumberOfOpen(int systemError, LineView name, int fallback) {
  const int number = ErrorNumber(systemError, fallback);
  // Code 2 can also come from a missing folder: for "art/x.ans" without "art", the 2 becomes 3
  // because "art/" is no folder.
  if (number != 2) return number;
  const size_t separator = LastPathSeparator(name);
  // The folder part with its separator, which also keeps a drive's ':'.
  const LineText folder(separator == LineView::npos ? LineView(".") : name.substr(0, separator + 1));
  return IsFolder(folder) ? 2 : 3;
}

bool MeansStorageFull(int systemError) {
  for (const int* each = kStorageFullErrors; *each != 0; ++each) {
    if (*each == systemError) return true;
  }
  return false;
}

void StopOnFailure(int number, LineView operation, LineView name, LineView message) {
  RemoveUnfinishedFile();
  // The texts are copied because unwinding can destroy what the views point to, such as the
  // temporary message made by the overload below.
  throw RunFailure{number, LineText(operation), LineText(name), LineText(message)};
}

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  StopOnFailure(number, operation, name, LineView(SystemErrorText(systemError)));
}

void StopOnMissingFile(LineView operation, LineView name) { StopOnFailure(2, operation, name, kMissingFileError); }

}  // namespace kromatix
