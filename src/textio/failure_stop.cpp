/*
 * Removes the calling thread's unfinished file before the RunFailure starts to unwind the stack.
 */
#include "textio/failure_stop.h"

namespace kromatix {

void StopOnFailure(int number, LineView operation, LineView name, LineView message) {
  RemoveUnfinishedFile();
  throw RunFailure{number, LineText(operation), LineText(name), LineText(message)};
}

}  // namespace kromatix
