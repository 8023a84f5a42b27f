#include "textio/terminal_text.h"

namespace kromatix {

// The Windows layer writes the console in UTF-16 converted from UTF-8, so
// every glyph shows, whatever the console's code page; files get UTF-8.
bool TerminalShowsUtf8() { return true; }

}  // namespace kromatix
