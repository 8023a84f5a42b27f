#pragma once

namespace kromatix {

// Interrupts (Ctrl-C and the signals or console events that stand for the
// same) end the program at once: what they must undo first is the
// unfinished file (removed) and the console's colours.

// What HoldInterrupts found: whether the thread held the interrupts
// already, for ReleaseInterrupts to leave them so.
struct HeldInterrupts {
  bool before = false;
};

// Keeps the interrupts waiting, so that none can come between creating a
// file and registering it, or during the commit of a PCB file. Holds nest:
// only the release of the outermost hold lets them in again.
HeldInterrupts HoldInterrupts();
void ReleaseInterrupts(const HeldInterrupts& held);

// What an interrupt must undo on the console: when *coloursShown holds, the
// terminal on `fd` is given its own colours back. Forgotten again when
// that console goes.
void ResetColoursOnInterrupt(int fd, const volatile bool* coloursShown);
void ForgetColoursOnInterrupt(const volatile bool* coloursShown);

// A thread that converts files beside others, with its own slot (1 to
// kMostUnfinishedSlots) for its unfinished file. It takes no interrupt
// itself: the main thread does, once no such thread holds interrupts, and
// removes every thread's unfinished file; a thread that would hold them
// after that waits for the end.
void EnterWorkerThread(int slot);

// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF and SIGXCPU (on Windows Ctrl-C, Ctrl-Break and the console closed)
// remove the unfinished file, restore the terminal's colours and end the
// program by that same signal, so that its parent sees an interrupted child
// (status 128 + the signal in a shell). SIGPIPE and SIGXFSZ are ignored so
// that a closed pipe or a file size limit shows as a failing write. A
// signal that the program was started with ignored (nohup) stays ignored.
void InstallSignalHandlers();

}  // namespace kromatix
