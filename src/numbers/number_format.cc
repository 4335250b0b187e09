#include "numbers/number_format.h"

#include <algorithm>
#include <charconv>

#include "numbers/number_text.h"

namespace {

// Fixed-point digits with their trailing zeros and a bare point dropped.
char* without_trailing_zeros(char* begin, char* end) {
  if (std::find(begin, end, '.') == end) return end;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

char* write_with_point(char* out, double value, number_format format) {
  char* const room_end = out + number_room;
  const int digits = std::clamp(format.digits, 0, most_format_digits);
  switch (format.how) {
    case number_format::style::shortest: return write_shortest(out, value);
    case number_format::style::fixed: return std::to_chars(out, room_end, value, std::chars_format::fixed, digits).ptr;
    case number_format::style::trimmed: {
      char* end = std::to_chars(out, room_end, value, std::chars_format::fixed, digits).ptr;
      return without_trailing_zeros(out, end);
    }
    case number_format::style::significant:
      return std::to_chars(out, room_end, value, std::chars_format::general, digits).ptr;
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

std::string number_text(double value, number_format format) {
  char digits[number_room];
  return std::string(digits, write_number(digits, value, format));
}
