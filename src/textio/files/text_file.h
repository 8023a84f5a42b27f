#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/system/input_buffer.h"
#include "textio/system/file_identity.h"
#include "textio/store/replace_file.h"

namespace kromatix {

// A text file read line by line or written through a buffer.
//
// A PCB file is held whole in memory (a PCB file is small) and stored only
// when it is closed, the way `ReplaceTarget` chooses: so a failed run leaves
// an existing file as it was. Standard output, and a name that is one of
// the process's own descriptors, are written as the bytes come; standard
// output on a terminal gets the PCB lines in readable form.
struct TextFile {
  LineText name;  // as shown in messages
  InputBuffer ownInput;
  InputBuffer* input = nullptr;  // own input, or the shared standard input
  bool mayBeTerminal = true;     // the art's input: a character device, or standard input

  int fd = -1;  // -1: written bytes stay in `output` (in-memory use)
  bool ownsFd = false;
  bool holdsAll = false;  // `output` is stored only on close
  LineText output;        // written, not yet stored
  // Standard output on a terminal: the bytes are shown as the console shows
  // art, so that none acts as a control.
  bool shownOnTerminal = false;
  bool terminalUtf8 = false;
  ReplaceTarget target;  // a PCB file to be replaced on close
  // The file read, or the PCB file's target as the kernel resolved it.
  FileIdentity identity;
};

// What the output buffer holds before it is stored, where it is not held whole.
inline constexpr size_t kOutputBufferSize = 64 * 1024;
// The room reserved for a PCB file held whole: more than the PCB file of
// 10,000 rows of typical art takes.
inline constexpr size_t kHeldOutputRoom = 4 * 1024 * 1024;

// Lines are kept whole up to this length; the rest of a longer line is
// passed over, so memory stays bounded on any input.
inline constexpr size_t kLongestLine = 16 * 1024 * 1024;

// An empty name, or a name for the file that standard input already is
// (/dev/stdin), means standard input. A name holding a NUL byte stops the
// program, as does a failing open.
void OpenForReading(TextFile& file, LineView name);
// An empty name means standard output. Nothing is emptied or replaced
// before CloseFile; a name that did not exist gets its file, whole, only
// then (on Windows it is created at once, and removed again if the run
// fails).
void CreateForWriting(TextFile& file, LineView name);

void OpenMemoryForReading(TextFile& file, LineView bytes);
void CreateMemoryForWriting(TextFile& file);

// Makes the art end where its SAUCE record begins, when the file ends in
// one, whether or not a Ctrl-Z stands before it (a Ctrl-Z before it still
// ends the art first): the record, its last 128 bytes beginning with
// "SAUCE00", and the comment lines before it that its byte 104 counts
// after "COMNT". A stream is read with its last 16,453 bytes (the longest
// record with its comments) held back until it ends; a terminal, where
// nobody types a record, is read as it comes.
void EndArtAtSauceRecord(TextFile& file);

// True when no byte is left or the next one is Ctrl-Z: nothing after a
// Ctrl-Z is ever read.
bool AtEnd(TextFile& file);

// The bytes up to, not including, the next line end or Ctrl-Z. A line ends
// at CR LF, at a lone CR or at a lone LF, and the line end is consumed; a
// Ctrl-Z is not.
void ReadLine(TextFile& file, LineText& line);

void WriteText(TextFile& file, LineView text);
void WriteChar(TextFile& file, uint8_t byte);
// CR LF.
void EndLine(TextFile& file);

// What the scan did not read (a trailer after a Ctrl-Z, a SAUCE record) is
// passed over to the end of the input: art piped into standard input owns
// all of it, so the console's next answer never comes from the art.
// `trailer` gets the last `keep` bytes that follow the art (after its first
// Ctrl-Z, or its SAUCE record where no Ctrl-Z came before; empty when there
// is neither), where a SAUCE record is found. A terminal is left alone, and
// a named file whose end lies more than 16 MB past the scan is left where
// it is, with no trailer.
void PassOverUnreadInput(TextFile& file, size_t keep, LineText& trailer);

// Writes what is buffered to the file's descriptor, if it has one; a
// failing write stops the program.
void StoreOutput(TextFile& file);

// Stores what is buffered, closes, and puts a finished PCB file in place.
// Storing a regular file holds the interrupts while it runs, and on to the
// exit where `after` says the run ends there, so that no interrupt can
// fall between the store and the run's exit status: the run then ends with
// the store's own result.
void CloseFile(TextFile& file, AfterStore after = AfterStore::kMoreFiles);

// The one clean-up after a failure, whatever state the file was left in:
// everything it holds is let go and closed, nothing more is stored, and a
// PCB file it was to replace stays as it was.
void DiscardFile(TextFile& file);

// A name that no file can have: it holds a NUL byte.
bool HoldsNul(LineView name);

}  // namespace kromatix
