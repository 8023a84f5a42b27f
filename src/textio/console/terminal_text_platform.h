#pragma once

namespace kromatix {

// What a terminal's text needs of the system, one source per platform.

// Whether the user's locale gives the terminal UTF-8; sets the program's
// LC_CTYPE locale from the environment.
bool LocaleShowsUtf8();

// How many columns a terminal gives one Unicode character, by the
// platform's own rules.
int CharacterColumns(char32_t character);

}  // namespace kromatix
