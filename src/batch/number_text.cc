#include "batch/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "console/real_number.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// std::from_chars takes no plus sign; one is allowed here, before a digit or
// a point only (so "+-1" stays malformed).
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

namespace {

// Whether `text` is a plain CSV number: an optional sign, digits with at most
// one point among or around them (at least one digit), then optionally e or E,
// an optional sign and digits. Sets `nonzero` when a digit before the
// exponent is not 0.
bool is_plain_number(std::string_view text, bool& nonzero) {
  std::size_t at = 0;
  const auto digits = [&](bool mantissa) {
    const std::size_t from = at;
    for (; at < text.size() && is_digit(text[at]); ++at) {
      if (mantissa && text[at] != '0') nonzero = true;
    }
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t mantissa_digits = digits(true);
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa_digits += digits(true);
  }
  if (mantissa_digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits(false) == 0) return false;
  }
  return at == text.size();
}

// 10^0 to 10^17, all exact doubles.
constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// The common field, unsigned digits with at most one point among or around
// them, at most 18 characters and 10 significant digits ("57", "12.5",
// "0.05"), in one pass: the value convert_real gives it, by the same steps
// as its own shortcut for such text (the digits as an integer without their
// trailing zeros, scaled by an exact power of ten in double precision, then
// rounded to a float). False for any other text, which convert_real then
// takes.
bool plain_decimal(std::string_view text, float& value) {
  if (text.size() > 18) return false;
  const char* const end = text.data() + text.size();
  const char* point = nullptr;
  std::uint64_t digits = 0;
  for (const char* at = text.data(); at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit < 10) {
      digits = digits * 10 + digit;
    } else if (*at == '.' && point == nullptr) {
      point = at;
    } else {
      return false;
    }
  }
  const std::size_t digit_count = text.size() - (point != nullptr ? 1 : 0);
  if (digit_count == 0) return false;
  if (digits == 0) {
    value = 0.0f;
    return true;
  }
  // Significant digits: from the first that is not 0 to the end.
  const char* first = text.data();
  while (*first == '0' || *first == '.') ++first;
  const std::size_t significant = static_cast<std::size_t>(end - first) - (point != nullptr && point > first ? 1 : 0);
  if (significant > 10) return false;
  const int fraction = point != nullptr ? static_cast<int>(end - point - 1) : 0;
  int scale = fraction > 0 ? -fraction : 0;
  while (digits % 10 == 0) {
    digits /= 10;
    ++scale;
  }
  // At most 18 characters: the scale lies within -17 to 17.
  const double magnitude = scale < 0 ? static_cast<double>(digits) / exact_powers_of_ten[-scale]
                                     : static_cast<double>(digits) * exact_powers_of_ten[scale];
  value = static_cast<float>(magnitude);
  return true;
}

}  // namespace

real_text parse_real(std::string_view field) { return parse_trimmed_real(trim_blanks(field)); }

real_text parse_trimmed_real(std::string_view text) {
  if (text.empty()) return {real_kind::empty, 0.0f};
  if (float plain = 0.0f; plain_decimal(text, plain)) return {real_kind::number, plain};
  bool nonzero = false;
  if (!is_plain_number(text, nonzero)) return {real_kind::not_a_number, 0.0f};

  // The plain form is a part of what the dialogue's reader takes, so its
  // verdict is accepted or out of range, never a bad character.
  const real_conversion converted = convert_real(text);
  if (converted.kind != real_scan::verdict::accepted) return {real_kind::out_of_float, 0.0f};
  // The dialogue stores a nonzero decimal below the smallest float as zero;
  // here it is refused as too small for a float, as 1e39 is too large.
  if (converted.value == 0.0f && nonzero) return {real_kind::out_of_float, 0.0f};
  return {real_kind::number, converted.value};
}

bool parse_whole(std::string_view field, int& value) {
  // The common region field, one digit.
  if (field.size() == 1 && is_digit(field[0])) {
    value = field[0] - '0';
    return true;
  }
  std::string_view text = without_plus(trim_blanks(field));
  // A point and zeros after the digits: integer columns with a missing value
  // come out of pandas as 3.0, and some writers leave "3.".
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos) {
    if (point == 0 || !is_digit(text[point - 1])) return false;
    for (const char c : text.substr(point + 1)) {
      if (c != '0') return false;
    }
    text = text.substr(0, point);
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc{} && stop == end;
}

char* write_shortest(char* out, float value) {
  // to_chars writes "inf" and "nan" too, but the signs of a NaN would vary
  // with how it was made; one spelling is enough.
  if (std::isnan(value)) {
    out[0] = 'n';
    out[1] = 'a';
    out[2] = 'n';
    return out + 3;
  }
  return std::to_chars(out, out + shortest_room, value).ptr;
}

char* write_shortest(char* out, double value) {
  if (std::isnan(value)) return write_shortest(out, std::numeric_limits<float>::quiet_NaN());
  return std::to_chars(out, out + shortest_room, value).ptr;
}
