#pragma once

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// Reads a number the way every numeric field is read: leading blanks, an
// optional sign, then decimal digits or "$" and hexadecimal digits, with
// nothing after them. Anything else, a decimal value outside the signed
// 32-bit range or a hexadecimal value above 32 bits reads as 0. The result
// is the low 16 bits of the value as a signed number (32768 -> -32768).
int16_t ParameterValue(LineView text);

}  // namespace kromatix
