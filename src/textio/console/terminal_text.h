#pragma once

#include <cstddef>
#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// What a terminal may be shown. A terminal acts on control bytes (BEL, BS,
// ESC, the C1 range 0x80..0x9F and their UTF-8 forms) instead of showing
// them, so no byte of the art, of a name or of a PCB file ever reaches it as
// one: art bytes become the glyphs a PC screen shows, in UTF-8 where the
// terminal takes UTF-8, and anything else that would act becomes "?".

// Bytes a terminal would act on rather than show.
bool IsTerminalControl(uint8_t byte);

// The length of the well-formed UTF-8 character at the start of `text`, or
// 0 when there is none.
size_t Utf8CharacterLength(LineView text);

// The UTF-8 encoding of the glyph a PC text screen shows for `byte`.
const char* Cp437Glyph(uint8_t byte);

// One art byte as a terminal is given it: its PC glyph in UTF-8, otherwise
// the byte itself, or "?" for a control.
LineView ArtByteShown(uint8_t byte, bool utf8);

// The first character of a name or an answer as a terminal is given it;
// returns how many bytes of `text` it took (one byte, or a whole UTF-8
// character in UTF-8). Anything that would act is shown as "?".
size_t TextCharacterShown(LineView text, bool utf8, LineView& shown);

// How many columns a terminal gives one character as TextCharacterShown or
// ArtByteShown gave it: 1 for a byte, and for a UTF-8 character what the
// locale says (2 for the wide East Asian forms, 0 for a combining mark).
int TerminalColumns(LineView shown);

// PCB file bytes as a terminal is given them: each CR LF line end becomes
// the terminal's own line end, LF, and every other byte is shown as art, so
// the @X codes read as plain text.
void AppendPcbShown(LineView pcb, bool utf8, LineText& shown);

// Whether the terminal takes UTF-8, by the user's locale (LC_ALL, LC_CTYPE,
// LANG), looked up once for the run. Sets the program's LC_CTYPE locale
// from the environment.
bool TerminalShowsUtf8();

}  // namespace kromatix
