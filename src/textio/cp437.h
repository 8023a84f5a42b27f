#pragma once

#include <cstdint>

namespace kromatix {

// The UTF-8 encoding of the glyph a PC text screen shows for `byte`.
const char* Cp437Glyph(uint8_t byte);

}  // namespace kromatix
