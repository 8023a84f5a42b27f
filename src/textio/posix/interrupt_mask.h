#pragma once

#include <signal.h>

namespace kromatix {

// The signals a thread had blocked before HoldInterrupts, for
// ReleaseInterrupts to put back.
using InterruptMask = sigset_t;

}  // namespace kromatix
