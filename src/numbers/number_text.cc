#include "numbers/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

constexpr std::uint64_t powers_of_five[] = {
    1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125, 6103515625,
};

// The shortest decimal of a float, as std::to_chars finds it: of the
// decimals that read back as the float, those with the fewest significant
// digits, and of them the nearest, a tie to the even one. Only for positive
// normal floats from 2^-14 up to 2^24, where every figure below fits in 64
// bits, and only when that decimal has no zeros before its point that it
// leaves out (100 = 1e2); nothing for any other, which to_chars then takes.
//
// The float is m * 2^(e-2) for m = 4 * its 24-bit significand; every value
// strictly between the midpoints to its neighbours, lo * 2^(e-2) and
// hi * 2^(e-2), reads back as it, and the midpoints too when the
// significand is even (they round to it, ties to even). With k = 2 - e,
// a decimal d / 10^t lies in that interval when d * 2^(k-t) lies between
// lo * 5^t and hi * 5^t.
struct decimal_digits {
  std::uint32_t digits;
  int decimals;  // the value is digits / 10^decimals
};

std::optional<decimal_digits> shortest_decimal(std::uint32_t bits) {
  const std::uint32_t biased = bits >> 23;
  if (biased < 127 - 14 || biased >= 127 + 24) return std::nullopt;
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const std::uint64_t significand = fraction | 0x800000u;
  const int k = 152 - static_cast<int>(biased);  // 2 to 39
  const std::uint64_t middle = 4 * significand;
  const std::uint64_t upper = middle + 2;
  // Below a power of two the gap to the next float down is half as wide.
  const std::uint64_t lower = fraction == 0 ? middle - 1 : middle - 2;
  const bool with_ends = significand % 2 == 0;

  // The whole numbers d with d * 2^shift within [a, b] (or (a, b)).
  const auto candidates = [&](int t, std::uint64_t& first, std::uint64_t& last) {
    const int shift = k - t;
    const std::uint64_t a = lower * powers_of_five[t];
    const std::uint64_t b = upper * powers_of_five[t];
    if (with_ends) {
      first = (a + (std::uint64_t{1} << shift) - 1) >> shift;
      last = b >> shift;
    } else {
      first = (a >> shift) + 1;
      last = (b - 1) >> shift;
    }
    return first <= last;
  };

  // Once there is a decimal with t places there is one with t + 1. With
  // 9 significant digits there always is one; the search starts there (the
  // float is at least 2^(25-k), so floor((25 - k) * log10(2)), taken a hair
  // low, is at most the power of ten of its first digit) and goes down while
  // there is one with a place fewer.
  const int power_below = ((25 - k) * 78913) >> 18;
  int fewest = std::min({8 - power_below, k, 14});
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  candidates(fewest, first, last);
  std::uint64_t fewer_first = 0;
  std::uint64_t fewer_last = 0;
  while (fewest > 0 && candidates(fewest - 1, fewer_first, fewer_last)) {
    --fewest;
    first = fewer_first;
    last = fewer_last;
  }
  if (fewest == 0 && last / 10 * 10 >= first) return std::nullopt;  // a whole number with zeros it would leave out

  // The nearest of them: the float's own value rounded half to even, kept
  // within them.
  const int shift = k - fewest;
  const std::uint64_t scaled = middle * powers_of_five[fewest];
  std::uint64_t nearest = scaled >> shift;
  if (shift > 0) {
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && nearest % 2 == 1)) ++nearest;
  }
  nearest = std::clamp(nearest, first, last);
  return decimal_digits{static_cast<std::uint32_t>(nearest), fewest};
}

int digit_count(std::uint32_t value) {
  return 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000) + (value >= 100000) +
         (value >= 1000000) + (value >= 10000000) + (value >= 100000000);
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `count` digits of `value`, ending at `end`, two at a time.
void put_digits(char* end, std::uint32_t value, int count) {
  for (; count >= 2; count -= 2) {
    const std::uint32_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * pair, 2);
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
}

// digits / 10^decimals as std::to_chars writes a shortest decimal: fixed
// notation unless scientific (d.ddde-XX) is shorter.
char* write_decimal(char* out, std::uint32_t digits, int decimals) {
  const int count = digit_count(digits);
  const int exponent = count - 1 - decimals;  // of the scientific form, -5 to 7 here
  const int scientific_length = count + (count > 1 ? 1 : 0) + 4;
  const int fixed_length = decimals == 0 ? count : (decimals < count ? count + 1 : decimals + 2);
  if (fixed_length <= scientific_length) {
    if (decimals == 0) {
      put_digits(out + count, digits, count);
    } else if (decimals < count) {
      // All the digits, then the fraction moved one place on for the point.
      const int whole = count - decimals;
      put_digits(out + count, digits, count);
      std::memmove(out + whole + 1, out + whole, static_cast<std::size_t>(decimals));
      out[whole] = '.';
    } else {
      out[0] = '0';
      out[1] = '.';
      for (int i = 0; i < decimals - count; ++i) out[2 + i] = '0';
      put_digits(out + decimals + 2, digits, count);
    }
    return out + fixed_length;
  }
  // The first digit, a point when more follow, the others.
  if (count > 1) {
    put_digits(out + count + 1, digits, count);
    out[0] = out[1];
    out[1] = '.';
  } else {
    out[0] = static_cast<char>('0' + digits);
  }
  char* at = out + scientific_length - 4;
  at[0] = 'e';
  at[1] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  at[2] = static_cast<char>('0' + magnitude / 10);
  at[3] = static_cast<char>('0' + magnitude % 10);
  return at + 4;
}

}  // namespace

char* write_shortest(char* out, float value) {
  // to_chars writes "inf" and "nan" too, but the signs of a NaN would vary
  // with how it was made; one spelling is enough.
  if (std::isnan(value)) {
    out[0] = 'n';
    out[1] = 'a';
    out[2] = 'n';
    return out + 3;
  }
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  char* at = out;
  if (bits >> 31 != 0) {
    *at++ = '-';
    bits &= 0x7FFFFFFFu;
  }
  if (const std::optional<decimal_digits> shortest = shortest_decimal(bits)) {
    return write_decimal(at, shortest->digits, shortest->decimals);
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
