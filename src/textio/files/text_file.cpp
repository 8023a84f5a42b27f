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

namespace {

// SAUCE, as art tools append it to a file: the last 128 bytes, beginning
// with "SAUCE00", and before them, when the record's byte 104 counts n >= 1
// lines of comment, "COMNT" and the n lines of 64 bytes.
inline constexpr size_t kSauceRecordBytes = 128;
inline constexpr size_t kSauceCommentCount = 104;
inline constexpr size_t kLongestSauceTrailer = kSauceRecordBytes + 5 + 64 * 255;

// How many of the last bytes of a file (`tail`, the last ones it has, up to
// kLongestSauceTrailer of them) its SAUCE record and comments take; 0 when
// it has none.
size_t SauceTrailerSize(LineView tail) {
  if (tail.size() < kSauceRecordBytes) return 0;
  const LineView record = tail.substr(tail.size() - kSauceRecordBytes);
  if (!record.starts_with("SAUCE00")) return 0;
  const size_t comments = 5 + 64 * static_cast<size_t>(static_cast<uint8_t>(record[kSauceCommentCount]));
  const bool commented = comments > 5 && tail.size() >= kSauceRecordBytes + comments &&
                         tail.substr(tail.size() - kSauceRecordBytes - comments, 5) == "COMNT";
  return commented ? kSauceRecordBytes + comments : kSauceRecordBytes;
}

// Whether any text is left: a byte buffered or read, or once an input that
// holds its last bytes back has ended, those of them that come before its
// SAUCE record.
bool TextLeft(InputBuffer& input) {
  if (FillInput(input)) return true;
  if (input.holdBack == 0) return false;
  const size_t trailer = SauceTrailerSize(LineView(input.data + input.end, input.held));
  input.end += input.held - trailer;
  input.held = trailer;
  input.holdBack = 0;
  ++input.block;
  return input.position < input.end;
}

// Gives back to the input what it holds back, as input like any other.
void ReleaseHeld(InputBuffer& input) {
  input.end += input.held;
  input.held = 0;
  input.holdBack = 0;
  ++input.block;
}

}  // namespace

void EndArtAtSauceRecord(TextFile& file) {
  InputBuffer& input = *file.input;
  ReleaseHeld(input);
  const size_t buffered = input.end - input.position;
  const size_t kept = std::min(buffered, kLongestSauceTrailer);
  if (input.fd < 0) {
    // All of it is there already.
    input.held = SauceTrailerSize(LineView(input.data + input.end - kept, kept));
    input.end -= input.held;
    return;
  }
  // Art typed on a terminal has no record, and would wait for more.
  if (file.mayBeTerminal && IsTerminalDescriptor(input.fd)) return;
  input.holdBack = kLongestSauceTrailer;
  input.held = kept;
  input.end -= kept;
}

bool AtEnd(TextFile& file) {
  InputBuffer& input = *file.input;
  return !TextLeft(input) || input.data[input.position] == kCtrlZ;
}

void ReadLine(TextFile& file, LineText& line) {
  line.clear();
  InputBuffer& input = *file.input;
  int stop = ReadUntilStop(input, kLineStops, kLongestLine, line);
  // The bytes held back at the end of the input are read once it has ended.
  while (stop < 0 && TextLeft(input)) stop = ReadUntilStop(input, kLineStops, kLongestLine, line);
  // A Ctrl-Z is never consumed: the file ends there.
  if (stop < 0 || stop == kCtrlZ) return;
  ++input.position;
  // A CR LF pair is one line end.
  if (stop == '\r' && TextLeft(input) && input.data[input.position] == '\n') ++input.position;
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
  // A PCB file held whole grows in place up to this room, reserved once:
  // only the pages written take memory, and a long file is never copied
  // to grow beside the screen it is written from.
  if (file.holdsAll) file.output.reserve(kHeldOutputRoom);
}

void PassOverUnreadInput(TextFile& file, size_t keep, LineText& trailer) {
  trailer.clear();
  InputBuffer& input = *file.input;
  // The art ended at its SAUCE record, with no Ctrl-Z before it: the rest
  // is the record.
  const bool atRecord = input.position == input.end && input.held > 0 && input.holdBack == 0;
  ReleaseHeld(input);
  if (file.mayBeTerminal && input.fd >= 0 && IsTerminalDescriptor(input.fd)) return;
  // A named file is read on only so far: a pipe or a device given by name
  // may never end, and the art had its end already.
  const bool owned = &input == &StandardInput();
  size_t left = kFartherThanTheArt;
  bool afterCtrlZ = atRecord;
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
