#include "textio/files/text_file.h"

#include <errno.h>

#include <algorithm>

#include "textio/system/descriptor_io.h"
#include "textio/system/failure_stop.h"
#include "textio/console/terminal_text.h"
#include "textio/files/text_file_platform.h"

namespace kromatix {

namespace {

inline constexpr char kCtrlZ = 0x1A;

// How far a named file is read past what the scan took, to find its end.
inline constexpr size_t kFartherThanTheArt = 16 * 1024 * 1024;

// The bytes that end a line's text: CR, LF and Ctrl-Z.
constexpr LineStops kLineStops = {{'\r', '\n', kCtrlZ}, 3};

// The file standard input is, looked up once.
const FileIdentity& StandardInputIdentity() {
  static const FileIdentity identity = IdentityOf(0);
  return identity;
}

void UseStandardInput(TextFile& file) {
  // The art owns the rest of standard input, read through the buffer that
  // the console shares.
  file.input = &StandardInput();
  file.identity = StandardInputIdentity();
  file.mayBeTerminal = true;
}

void CloseOrStop(int fd, const TextFile& file) {
  if (!CloseDescriptor(fd)) StopOnFailure(kCloseFailure, "close", file.name, errno);
}

}  // namespace

bool HoldsNul(LineView name) { return name.find('\0') != LineView::npos; }

void OpenForReading(TextFile& file, LineView name) {
  file.input = nullptr;
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "open", file.name, "Invalid file name");
  if (name.empty()) {
    file.name = "standard input";
    UseStandardInput(file);
    return;
  }
  const int fd = OpenFileForReading(file.name, file.identity, file.mayBeTerminal);
  // A name for the file that standard input is (/dev/stdin, or the file it
  // was redirected from) reads as an empty name does.
  if (SameIdentity(file.identity, StandardInputIdentity())) {
    CloseDescriptor(fd);
    UseStandardInput(file);
    return;
  }
  OpenInputDescriptor(file.ownInput, fd, file.name);
  file.ownsFd = true;
  file.input = &file.ownInput;
}

void StoreOutput(TextFile& file) {
  if (file.fd < 0 || file.output.empty()) return;
  if (!WriteAll(file.fd, file.output)) StopOnFailure(kWriteFailure, "write", file.name, errno);
  file.output.clear();
}

void OpenMemoryForReading(TextFile& file, LineView bytes) {
  file.name = "memory";
  OpenInputMemory(file.ownInput, bytes, file.name);
  file.input = &file.ownInput;
  file.ownsFd = false;
  file.mayBeTerminal = false;
}

void CreateMemoryForWriting(TextFile& file) {
  file.name = "memory";
  file.fd = -1;
  file.ownsFd = false;
  file.holdsAll = false;
  file.output.clear();
}

bool AtEnd(TextFile& file) {
  InputBuffer& input = *file.input;
  return !FillInput(input) || input.data[input.position] == kCtrlZ;
}

void ReadLine(TextFile& file, LineText& line) {
  line.clear();
  InputBuffer& input = *file.input;
  const int stop = ReadUntilStop(input, kLineStops, kLongestLine, line);
  // A Ctrl-Z is never consumed: the file ends there.
  if (stop < 0 || stop == kCtrlZ) return;
  ++input.position;
  // A CR LF pair is one line end.
  if (stop == '\r' && FillInput(input) && input.data[input.position] == '\n') ++input.position;
}

void WriteText(TextFile& file, LineView text) {
  if (file.shownOnTerminal) {
    // PCB lines sent to a terminal are shown, not obeyed.
    AppendPcbShown(text, file.terminalUtf8, file.output);
  } else {
    file.output.append(text);
  }
  if (file.output.size() >= kOutputBufferSize && !file.holdsAll) StoreOutput(file);
}

void WriteChar(TextFile& file, uint8_t byte) {
  const char character = static_cast<char>(byte);
  WriteText(file, LineView(&character, 1));
}

void EndLine(TextFile& file) { WriteText(file, "\r\n"); }

void CreateForWriting(TextFile& file, LineView name) {
  file.output.clear();
  file.output.reserve(kOutputBufferSize);
  file.holdsAll = false;
  if (name.empty()) {
    file.name = "standard output";
    file.fd = 1;
    file.ownsFd = false;
    file.identity = IdentityOf(1);
    file.shownOnTerminal = IsTerminalDescriptor(1);
    file.terminalUtf8 = file.shownOnTerminal && TerminalShowsUtf8();
    return;
  }
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "create", file.name, "Invalid file name");
  const int systemError = OpenReplaceTarget(file.target, name);
  if (systemError != 0) {
    StopOnFailure(ErrorNumberOfOpen(systemError, file.name, kCreateFailure), "create", file.name, systemError);
  }
  file.fd = file.target.fd;
  file.ownsFd = false;  // closed by CommitReplacement
  file.holdsAll = file.target.way != ReplaceWay::kShared;
  file.identity = file.target.identity;
}

void PassOverUnreadInput(TextFile& file, size_t keep, LineText& trailer) {
  trailer.clear();
  InputBuffer& input = *file.input;
  if (file.mayBeTerminal && input.fd >= 0 && IsTerminalDescriptor(input.fd)) return;
  // A named file is read on only so far: a pipe or a device given by name
  // may never end, and the art had its end already.
  const bool owned = &input == &StandardInput();
  size_t left = kFartherThanTheArt;
  bool afterCtrlZ = false;
  while (FillInput(input)) {
    LineView block(input.data + input.position, input.end - input.position);
    if (!owned && block.size() > left) {
      trailer.clear();
      return;
    }
    if (!owned) left -= block.size();
    input.position = input.end;
    if (!afterCtrlZ) {
      const size_t ctrlZ = block.find(kCtrlZ);
      if (ctrlZ == LineView::npos) continue;
      afterCtrlZ = true;
      block.remove_prefix(ctrlZ + 1);
    }
    if (block.size() >= keep) {
      trailer.assign(block.substr(block.size() - keep));
    } else {
      const size_t kept = std::min(trailer.size(), keep - block.size());
      trailer.erase(0, trailer.size() - kept);
      trailer.append(block);
    }
  }
}

void CloseFile(TextFile& file, AfterStore after) {
  if (file.input == &file.ownInput && file.ownInput.fd >= 0) {
    if (file.ownsFd) CloseOrStop(file.ownInput.fd, file);
    file.ownInput.fd = -1;
  }
  if (file.holdsAll) {
    CommitReplacement(file.target, file.output, file.name, after);
    file.identity = file.target.identity;
    file.output.clear();
    file.holdsAll = false;
  } else {
    StoreOutput(file);
    if (file.fd >= 0 && file.ownsFd) CloseOrStop(file.fd, file);
  }
  file.fd = -1;
}

void DiscardFile(TextFile& file) {
  if (file.input == &file.ownInput && file.ownInput.fd >= 0 && file.ownsFd) CloseDescriptor(file.ownInput.fd);
  file.ownInput.fd = -1;
  file.input = nullptr;
  AbandonReplacement(file.target);
  file.fd = -1;
  file.ownsFd = false;
  file.holdsAll = false;
  file.shownOnTerminal = false;
  file.output.clear();
  file.identity = FileIdentity{};
}

}  // namespace kromatix
