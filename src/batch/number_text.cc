#include "batch/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "console/real_number.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// std::from_chars takes no plus sign; one is allowed here, before a digit or
// a point only (so "+-1" stays malformed).
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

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

}  // namespace

real_text parse_real(std::string_view field) {
  const std::string_view text = trim_blanks(field);
  if (text.empty()) return {real_kind::empty, 0.0f};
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
