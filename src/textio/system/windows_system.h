#pragma once

// What the Windows platform layer shares: text conversions between the
// program's UTF-8 and the system's UTF-16, the system's messages, and the
// handles behind the C runtime's descriptors.

#include <windows.h>

#include <string>

#include "common/line_text.h"
#include "textio/system/file_identity.h"

namespace kromatix {

// UTF-8 as UTF-16; false (and `wide` empty) if `text` is not valid UTF-8.
bool WideFromUtf8(LineView text, std::wstring& wide);
LineText Utf8FromWide(const wchar_t* text, size_t length);

// A file name as the system takes it: UTF-8 (the command line, a name typed
// on the console), or else bytes in the console's input code page (a name
// piped in by a batch file).
std::wstring WideName(LineView name);

// The system's text for an error code, in UTF-8, without the final period
// and line end that the caller's message supplies.
LineText SystemMessage(DWORD code);

// The handle behind a C runtime descriptor, or INVALID_HANDLE_VALUE.
HANDLE HandleOf(int fd);
// A descriptor that owns `handle` from now on, or -1 (then the caller
// still owns it).
int DescriptorOf(HANDLE handle, bool forWriting);
bool IsConsole(HANDLE handle);

// Volume serial number and file index of an open file.
FileIdentity IdentityOfHandle(HANDLE handle);

// When an interrupt is being handled (on the console's own thread), waits
// for it to end the process; returns at once otherwise. A console read
// that Ctrl-C cut short must not be taken for the end of the input.
void AwaitInterruptEnd(bool surelyInterrupted);

}  // namespace kromatix
