#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include <initializer_list>

#include "textio/console/terminal_text_platform.h"

namespace kromatix {

namespace {

// A locale whose name says UTF-8 ("en_US.UTF-8", "C.utf8") but that is not
// installed: setlocale falls back to "C", yet the terminal that the name was
// chosen for shows UTF-8.
bool NamesUtf8Codeset(const char* name) {
  const char* dot = name ? strchr(name, '.') : nullptr;
  if (!dot) return false;
  const char* codeset = dot + 1;
  const size_t length = strcspn(codeset, "@");
  return (length == 5 && strncasecmp(codeset, "UTF-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

// The locale name that setlocale(LC_CTYPE, "") looks for.
const char* WantedCtypeLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

bool LocaleShowsUtf8() {
  if (setlocale(LC_CTYPE, "") != nullptr) return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!NamesUtf8Codeset(WantedCtypeLocale())) return false;
  // The C library's own UTF-8 locale, where there is one, tells the
  // characters' widths in its place.
  setlocale(LC_CTYPE, "C.UTF-8");
  return true;
}

int CharacterColumns(char32_t character) {
  const int columns = wcwidth(static_cast<wchar_t>(character));
  // A character the locale does not know still takes a column.
  return columns < 0 ? 1 : columns;
}

}  // namespace kromatix
