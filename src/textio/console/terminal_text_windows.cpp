#include "textio/console/terminal_text_platform.h"

namespace kromatix {

// The Windows layer writes the console in UTF-16 converted from UTF-8, so
// every glyph shows, whatever the console's code page; files get UTF-8.
bool LocaleShowsUtf8() { return true; }

// The Windows C library has no table of character widths: every character
// counts as one column.
int CharacterColumns(char32_t) { return 1; }

}  // namespace kromatix
