#include "batch/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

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

real_text parse_real(std::string_view field) {
  const std::string_view text = without_plus(trim_blanks(field));
  if (text.empty()) return {real_kind::empty, 0.0f};

  // from_chars would read "inf", "infinity" and "nan": only a digit or a
  // point may follow the sign.
  const std::size_t first = text[0] == '-' ? 1 : 0;
  if (first == text.size() || !(is_digit(text[first]) || text[first] == '.')) {
    return {real_kind::not_a_number, 0.0f};
  }

  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (stop != end) return {real_kind::not_a_number, 0.0f};
  if (error == std::errc::result_out_of_range) return {real_kind::out_of_float, 0.0f};
  if (error != std::errc{}) return {real_kind::not_a_number, 0.0f};
  return {real_kind::number, value};
}

bool parse_whole(std::string_view field, int& value) {
  const std::string_view text = without_plus(trim_blanks(field));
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
