/*
 * Converts text between UTF-8 and UTF-16 and leads from descriptors to handles and file
 * identities. Each conversion calls the system twice, first for the length and then to fill a
 * string of that size. WideName tries strict UTF-8 before a code page, and SystemMessage passes
 * the system's UTF-16 text through Utf8FromWide. Nothing is kept between calls.
 */
#include "textio/system/windows_system.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

namespace kromatix {

bool WideFromUtf8(LineView text, std::wstring& wide) {
  wide.clear();
  // MultiByteToWideChar fails on a size of zero, so empty text, which is valid, is answered here.
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // With MB_ERR_INVALID_CHARS a malformed byte gives 0 instead of a replacement character. As the
  // size is explicit, no terminating null is counted.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return true;
}

LineText Utf8FromWide(const wchar_t* text, size_t length) {
  LineText utf8;
  if (length == 0) return utf8;
  const int size = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return utf8;
  utf8.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, text, size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::wstring WideName(LineView name) {
  std::wstring wide;
  if (WideFromUtf8(name, wide)) return wide;
  UINT codePage = GetConsoleCP();
  // GetConsoleCP returns 0 when the process has no console.
  if (codePage == 0) codePage = CP_OEMCP;
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(codePage, 0, name.data(), size, nullptr, 0);
  // The failed UTF-8 attempt left `wide` empty, so a name that neither way converts comes back
  // empty.
  if (length <= 0) return wide;
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(codePage, 0, name.data(), size, wide.data(), length);
  return wide;
}

LineText SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. Inserts such as %1 stay as they are, since no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  LineText message = length > 0 ? Utf8FromWide(text, length) : LineText();
  if (text != nullptr) LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "System error " + std::to_string(code);
  return message;
}

HANDLE HandleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  const intptr_t handle = _get_osfhandle(fd);
  // -1 marks a bad descriptor, -2 one with no stream behind it.
  return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

int DescriptorOf(HANDLE handle, bool forWriting) {
  // Binary mode keeps the runtime from translating line ends.
  return _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (forWriting ? _O_WRONLY : _O_RDONLY));
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  // Pipes and consoles get the empty identity, as does a failed query.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &information) == 0) {
    return {};
  }
  // Widened before the shift: high 1 and low 5 give 0x100000005.
  return {true, information.dwVolumeSerialNumber,
          static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

}  // namespace kromatix
