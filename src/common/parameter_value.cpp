/*
 * Parses a number in one pass, gathering the digits in an unsigned 64-bit magnitude and applying
 * the sign only at the end, before the cut to 16 bits.
 */
#include "common/parameter_value.h"

namespace kromatix {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int16_t ParameterValue(LineView text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The magnitude never grows past 2^32: any digit beyond that makes the
  // text unreadable, so the loops stop early and the answer is 0.
  uint64_t magnitude = 0;
  if (i < n && text[i] == '$') {
    ++i;
    if (i == n) return 0;
    for (; i < n; ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return 0;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFu) return 0;
    }
  } else {
    if (i == n) return 0;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < n; ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return 0;
      magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
      if (magnitude > limit) return 0;
    }
  }
  // Unsigned negation wraps, which leaves the two's complement bits: "-3" ends in 0xFFFD, read as
  // -3.
  const uint64_t value = negative ? 0 - magnitude : magnitude;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

}  // namespace kromatix
