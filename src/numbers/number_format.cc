#include "numbers/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numbers/number_text.h"

namespace {

// Fixed-point digits with their trailing zeros and a bare point dropped.
char* without_trailing_zeros(char* begin, char* end) {
  if (std::find(begin, end, '.') == end) return end;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

// Fixed notation, a value that rounds to zero without its sign.
char* write_fixed(char* out, double value, int decimals) {
  char* end = std::to_chars(out, out + number_room, value, std::chars_format::fixed, decimals).ptr;
  if (out[0] == '-' && std::all_of(out + 1, end, [](char c) { return c == '0' || c == '.'; })) {
    std::memmove(out, out + 1, static_cast<std::size_t>(end - out - 1));
    --end;
  }
  return end;
}

// The decimals of `figures` significant figures at the value's magnitude,
// at most 12; where rounding carries into one more whole digit (9.996 ->
// 10.00), one decimal fewer. Above the figures, whole tens, hundreds, ...
char* write_figures(char* out, double value, int figures) {
  if (!std::isfinite(value)) return write_shortest(out, value);
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }
  int places = figures - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value))));
  if (places < 0) {
    const double scale = std::pow(10.0, -places);
    return write_fixed(out, std::round(value / scale) * scale, 0);
  }
  places = std::min(places, 12);
  char* end = write_fixed(out, value, places);
  double shown = 0.0;
  std::from_chars(out, end, shown);
  if (places > 0 && std::fabs(shown) >= std::pow(10.0, figures - places)) end = write_fixed(out, value, places - 1);
  return end;
}

char* write_with_point(char* out, double value, number_format format) {
  const int digits = std::clamp(format.digits, 0, most_format_digits);
  switch (format.how) {
    case number_format::style::shortest: return write_shortest(out, value);
    case number_format::style::fixed: return write_fixed(out, value, digits);
    case number_format::style::trimmed: return without_trailing_zeros(out, write_fixed(out, value, digits));
    case number_format::style::significant:
      return std::to_chars(out, out + number_room, value, std::chars_format::general, digits).ptr;
    case number_format::style::figures: return write_figures(out, value, digits);
  }
  return out;
}

}  // namespace

char* write_number(char* out, double value, number_format format) {
  char* end = write_with_point(out, value, format);
  put_decimal_mark(out, end, format.mark);
  return end;
}

char* write_number(char* out, float value, number_format format) {
  // A float's shortest digits are its own; its other texts its double's.
  char* end = format.how == number_format::style::shortest ? write_shortest(out, value)
                                                           : write_with_point(out, double{value}, format);
  put_decimal_mark(out, end, format.mark);
  return end;
}

void append_number(std::string& text, double value, number_format format) {
  char digits[number_room];
  text.append(digits, write_number(digits, value, format));
}

// The same steps as write_number's, here in line: a refused row's status
// writes the two ends of a range with them (12 instructions a row saved).
void append_number(std::string& text, float value, number_format format) {
  char digits[number_room];
  char* end = format.how == number_format::style::shortest ? write_shortest(digits, value)
                                                           : write_with_point(digits, double{value}, format);
  put_decimal_mark(digits, end, format.mark);
  text.append(digits, end);
}

char* write_hundredths(char* out, double value) {
  // value = significand * 2^-shift, exactly; below 1 and from 2^-4 the
  // shift is 53 to 56, and significand * 100 fits in 64 bits.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52);  // the sign bit set makes it too large
  if (biased < 1023 - 4 || biased >= 1023) return nullptr;
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - biased;
  const std::uint64_t scaled = significand * 100;
  std::uint64_t hundredths = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest == half) return nullptr;
  if (rest > half) ++hundredths;
  if (hundredths == 100) {
    *out = '1';
    return out + 1;
  }
  out[0] = '0';
  out[1] = '.';
  out[2] = static_cast<char>('0' + hundredths / 10);
  if (hundredths % 10 == 0) return out + 3;
  out[3] = static_cast<char>('0' + hundredths % 10);
  return out + 4;
}

std::string number_text(double value, number_format format) {
  char digits[number_room];
  return std::string(digits, write_number(digits, value, format));
}
