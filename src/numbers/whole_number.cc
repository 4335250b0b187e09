/*
 * Reads decimal text into a signed 32-bit number: feed gathers sign and magnitude in 64 bits one
 * character at a time, and finish checks the range once the text has ended.
 */
#include "numbers/whole_number.h"

namespace {

// Ten digits hold every 32-bit magnitude and cannot overflow 64 bits.
constexpr std::uint64_t most_digits = 10;
constexpr std::uint64_t largest_positive = 2147483647;
constexpr std::uint64_t largest_negative = 2147483648;

}  // namespace

bool whole_number_scan::feed(char c) {
  const std::uint64_t index = fed_++;
  const bool digit = c >= '0' && c <= '9';
  if (significant_ == 0) {
    if (c == '+' || c == '0') return true;
    if (c == '-') {
      negative_ = true;
      return true;
    }
  }
  if (!digit) {
    refused_ = true;
    fault_ = {c, index};
    return false;
  }
  // Digits beyond the tenth are only counted: the number is out of range anyway.
  if (++significant_ <= most_digits) magnitude_ = magnitude_ * 10 + static_cast<std::uint64_t>(c - '0');
  return true;
}

std::optional<std::int32_t> whole_number_scan::finish() const {
  // The digit count needs its own test because magnitude_ stops at ten digits: 10000000000 leaves
  // 1000000000 there, which would pass the range check below.
  if (refused_ || significant_ > most_digits) return std::nullopt;
  if (magnitude_ > (negative_ ? largest_negative : largest_positive)) return std::nullopt;
  // Negating in 64 bits lets magnitude 2147483648 become -2147483648; as a positive number it does
  // not fit 32 bits.
  const auto signed_magnitude = static_cast<std::int64_t>(magnitude_);
  return static_cast<std::int32_t>(negative_ ? -signed_magnitude : signed_magnitude);
}

whole_conversion convert_whole(std::string_view value) {
  whole_number_scan scan;
  for (const char c : value) {
    if (!scan.feed(c)) return {whole_conversion::verdict::bad_character, 0, scan.fault()};
  }
  const std::optional<std::int32_t> number = scan.finish();
  if (!number) return {whole_conversion::verdict::out_of_range, 0, {0, 0}};
  return {whole_conversion::verdict::accepted, *number, {0, 0}};
}
