/*
 * Parses by narrowing a view of the text: blanks, sign and $ come off in turn, then every
 * character left must be a digit of the chosen base. Rejected text gives 0, just as a real zero
 * does. DigitOf relies on that check having passed.
 */
#include "reference_number.h"

namespace kromatix_fuzz {

namespace {

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned DigitOf(char c) {
  if (IsDecimal(c)) return static_cast<unsigned>(c - '0');
  // Setting bit 0x20 turns A to F into lower case, so F gives 15.
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

}  // namespace

// The digits are first checked and stripped of leading zeros; the length of
// what is left decides the range before any arithmetic is done.
int16_t ReferenceNumber(std::string_view text) {
  const size_t firstNonBlank = text.find_first_not_of(' ');
  if (firstNonBlank == std::string_view::npos) return 0;
  text.remove_prefix(firstNonBlank);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return 0;
  for (const char c : text) {
    if (hex ? !IsHex(c) : !IsDecimal(c)) return 0;
  }
  const size_t firstSignificant = text.find_first_not_of('0');
  const std::string_view digits =
      firstSignificant == std::string_view::npos ? std::string_view() : text.substr(firstSignificant);
  // Ten decimal digits fit in int64_t, so the loop cannot overflow before the range test.
  if (digits.size() > (hex ? 8u : 10u)) return 0;
  int64_t value = 0;
  for (const char c : digits) value = value * (hex ? 16 : 10) + DigitOf(c);
  if (!hex && value > (negative ? 2147483648LL : 2147483647LL)) return 0;
  if (negative) value = -value;
  // 40000 comes out as -25536, and -40000 as 25536.
  const auto low = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
  return static_cast<int16_t>(low);
}

}  // namespace kromatix_fuzz
