#pragma once

namespace kromatix {

// Whether interrupts were already held before HoldInterrupts (1) or not
// (0), for ReleaseInterrupts to put back.
using InterruptMask = int;

}  // namespace kromatix
