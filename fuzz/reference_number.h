#pragma once

#include <cstdint>
#include <string_view>

namespace kromatix_fuzz {

// A second, independent reading of the numeric fields, written from the
// rules rather than from the converter's code: leading blanks, an optional
// sign, then decimal digits or "$" and hexadecimal digits, nothing else; a
// decimal outside the signed 32-bit range or a hexadecimal value above 32
// bits reads as 0; the result is the low 16 bits as a signed number.
int16_t ReferenceNumber(std::string_view text);

}  // namespace kromatix_fuzz
