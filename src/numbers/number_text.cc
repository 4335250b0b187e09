#include "numbers/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "numbers/real_number.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// std::from_chars takes no plus sign; one is allowed here, before a digit or
// a point only (so "+-1" stays malformed).
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// What `text` is as a plain CSV number: an optional sign, digits with at
// most one point among or around them (at least one digit), then optionally
// e or E, an optional sign and digits; `nonzero` when a digit before the
// exponent is not 0, `zero` when none is, `not_plain` for anything else.
enum class plain_form { nonzero, zero, not_plain };

plain_form plain_form_of(std::string_view text) {
  bool nonzero = false;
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
  if (mantissa_digits == 0) return plain_form::not_plain;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits(false) == 0) return plain_form::not_plain;
  }
  if (at != text.size()) return plain_form::not_plain;
  return nonzero ? plain_form::nonzero : plain_form::zero;
}

}  // namespace

real_text parse_real(std::string_view field) { return parse_trimmed_real(trim_blanks(field)); }

real_text parse_trimmed_real(std::string_view text) {
  if (text.empty()) return {real_kind::empty, 0.0f};
  // The common field goes the dialogue's own short way.
  if (float plain = 0.0f; convert_plain_decimal(text, plain)) return {real_kind::number, plain};
  const plain_form form = plain_form_of(text);
  if (form == plain_form::not_plain) return {real_kind::not_a_number, 0.0f};

  // The plain form is a part of what the dialogue's reader takes, so its
  // verdict is accepted or out of range, never a bad character.
  const real_conversion converted = convert_real(text);
  if (converted.kind != real_scan::verdict::accepted) return {real_kind::out_of_float, 0.0f};
  // The dialogue stores a nonzero decimal below the smallest float as zero;
  // here it is refused as too small for a float, as 1e39 is too large.
  if (converted.value == 0.0f && form == plain_form::nonzero) return {real_kind::out_of_float, 0.0f};
  return {real_kind::number, converted.value};
}

real_text parse_comma_real(std::string_view text, std::string& room) {
  if (text.find('.') != std::string_view::npos) return {real_kind::not_a_number, 0.0f};
  room.assign(text);
  std::replace(room.begin(), room.end(), ',', '.');
  return parse_trimmed_real(room);
}

std::optional<int> parse_whole(std::string_view field) { return parse_trimmed_whole(trim_blanks(field)); }

namespace {

std::optional<int> whole_with_mark(std::string_view trimmed, char mark) {
  std::string_view text = without_plus(trimmed);
  // A mark and zeros after the digits: integer columns with a missing value
  // come out of pandas as 3.0, and some writers leave "3.".
  const std::size_t point = text.find(mark);
  if (point != std::string_view::npos) {
    if (point == 0 || !is_digit(text[point - 1])) return std::nullopt;
    for (const char c : text.substr(point + 1)) {
      if (c != '0') return std::nullopt;
    }
    text = text.substr(0, point);
  }
  const char* end = text.data() + text.size();
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> parse_trimmed_whole(std::string_view trimmed) { return whole_with_mark(trimmed, '.'); }

std::optional<int> parse_comma_whole(std::string_view trimmed) { return whole_with_mark(trimmed, ','); }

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

void append_count(std::string& text, std::size_t count) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

void append_shortest(std::string& text, float value) {
  char digits[shortest_room];
  text.append(digits, write_shortest(digits, value));
}
