#include "console/fixed_field.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A[i] = 10^i, B[j] = 10^(14 j - 56), H[t] = 5 * 10^-(t+1): each the double
// nearest to that value (the compiler converts decimal literals correctly
// rounded). A[i] * B[j] reaches every scale 10^-56 .. 10^42 in one product.
constexpr double A[15] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
constexpr double B[8] = {1e-56, 1e-42, 1e-28, 1e-14, 1e0, 1e14, 1e28, 1e42};
constexpr double H[10] = {5e-1, 5e-2, 5e-3, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10};

constexpr double log10_of_2 = 0.301029995664;
constexpr double one_fourteenth = 0.07142857142857142;
constexpr double one_tenth = 0.1;

// No more significant digits than this are ever taken from a 32-bit real.
constexpr int most_digits = 9;

// The digit string S of a field: the value shown is 0.S * 10^g. S holds g + d
// digits; the first `kept` are in `digit`, the rest are zeros.
struct field_digits {
  int g;
  int kept;
  int digit[most_digits];

  int at(int position) const { return position < kept ? digit[position] : 0; }
};

// Unbiased binary exponent; a subnormal is first scaled by 2^25 into the
// normal range so that its exponent counts its leading zeros too.
int binary_exponent(float x) {
  const auto biased = [](float v) { return static_cast<int>((std::bit_cast<std::uint32_t>(v) >> 23) & 0xFFu); };
  if (biased(x) != 0) return biased(x) - 127;
  return biased(static_cast<float>(static_cast<double>(x) * 33554432.0)) - 152;
}

// The last digits of an expansion can come out as ...x999 with a remainder
// just short of one, where the exact value is ...(x+1)000. A remainder that
// rounds to 10 at single precision counts as that carry.
bool remainder_carries(double r) { return std::trunc(static_cast<float>(r * 10)) == 10; }

// Adds 1 at the last digit that is not 9 and clears the 9s after it; a string
// of nothing but 9s stays as it is.
void carry_into(int* digits, int count) {
  for (int n = count - 1; n >= 0; --n) {
    if (digits[n] != 9) {
      ++digits[n];
      std::fill(digits + n + 1, digits + count, 0);
      return;
    }
  }
}

// A scaled value that estimated its power of ten one or two short: at most
// two more divisions by ten bring it below 1.
inline void bring_below_one(double& q, int& g) {
  if (q >= 1) {
    q = q * one_tenth;
    ++g;
    if (q >= 1) {
      q = q * one_tenth;
      ++g;
    }
  }
}

// The decimal digits of a non-zero finite x for `d` decimals. Every operation
// is one IEEE double operation, in this order; the rounding of halfway values
// depends on the exact errors of these steps.
field_digits round_to_field(float x, int d) {
  int g = static_cast<int>(binary_exponent(x) * log10_of_2);

  // Scale |x| by 10^-g, into [0.1, 1) after at most two more divisions.
  double q = std::fabs(static_cast<double>(x));
  const int k = 56 - g;
  const int j = static_cast<int>(k * one_fourteenth);
  const int i = k - 14 * j;
  q = (A[i] * B[j]) * q;
  bring_below_one(q, g);

  // One result object for every way out, built where the caller keeps it.
  field_digits digits{g, 0, {}};
  int t = std::min(g + d, most_digits);
  if (t >= 1) {
    // Away from a halfway point the steps below round up, stay below 1 and
    // give the first t digits of q + H[t]: q * 10^t rounded half up. Their
    // errors reach 10^-7 of the last digit at most, so where the fraction of
    // q * 10^t is more than 10^-5 away from one half, that integer is the
    // digit string (checked for every 32-bit real with 1 decimal).
    const double scaled_q = q * A[t];
    const auto below = static_cast<std::int64_t>(scaled_q);
    const double fraction = scaled_q - static_cast<double>(below);
    const std::int64_t shown = below + (fraction > 0.5 ? 1 : 0);
    if (std::fabs(fraction - 0.5) > 1e-5 && shown < static_cast<std::int64_t>(A[t])) {
      digits.kept = t;
      std::int64_t rest = shown;
      for (int n = t - 1; n >= 0; --n) {
        digits.digit[n] = static_cast<int>(rest % 10);
        rest /= 10;
      }
      return digits;
    }
  }
  if (t >= 0) {
    // Sixteen digits are enough to tell an exact halfway value from one that
    // is merely close: a 32-bit real differs from a halfway point long before.
    int D[16];
    double r = q;
    double r9 = 0;
    int n = 0;
    const auto next_digit = [&] {
      r = r * 10;
      D[n] = static_cast<int>(r);
      r = r - D[n];
      if (n == 8) r9 = r;
      ++n;
    };
    while (n <= t) next_digit();

    // A tie needs a 5 at position t after the carry, so a 5 there or a 4 that
    // the carry raises; any other digit is no tie whatever follows, and the
    // rest of the expansion is not needed (most values stop here).
    bool tie = false;
    if (D[t] == 4 || D[t] == 5) {
      while (n < 16) next_digit();
      if (remainder_carries(r9)) carry_into(D, 16);
      tie = D[t] == 5 && std::all_of(D + t + 1, D + 16, [](int digit) { return digit == 0; });
    }
    const bool round_up = !tie || (t > 0 ? D[t - 1] % 2 == 1 : g != 0);
    if (round_up) q = q + H[t];
  }
  if (q >= 1) {
    q = q * one_tenth;
    ++g;
    t = std::min(t + 1, most_digits);
  }

  digits.g = g;
  if (t >= 1) {
    double r = q;
    for (int n = 0; n < t; ++n) {
      r = r * 10;
      digits.digit[n] = static_cast<int>(r);
      r = r - digits.digit[n];
    }
    if (remainder_carries(r)) carry_into(digits.digit, t);
    digits.kept = t;
  }
  return digits;
}

void fill(char* out, int count, char c) { std::fill(out, out + count, c); }

// Writes digits from..from+count-1 of S.
char* put_digits(const field_digits& digits, int from, int count, char* p) {
  for (int position = from; position < from + count; ++position) {
    *p++ = static_cast<char>('0' + digits.at(position));
  }
  return p;
}

// Lays out sign, digits and point, right-aligned; asterisks when it does not fit.
void lay_out(const field_digits& digits, bool negative, int width, int d, char* out) {
  const int n = digits.g;
  const int sign = negative && (n > 0 || -n < d) ? 1 : 0;
  const int zero_before_point = n <= 0 && width - sign - d - 1 > 0 ? 1 : 0;
  const int length = sign + (n > 0 ? n : zero_before_point) + 1 + d;
  if (length > width) {
    fill(out, width, '*');
    return;
  }

  char* p = out;
  fill(p, width - length, ' ');
  p += width - length;
  if (sign) *p++ = '-';
  if (n > 0) {
    p = put_digits(digits, 0, n, p);
    *p++ = '.';
    put_digits(digits, n, d, p);
    return;
  }
  if (zero_before_point) *p++ = '0';
  *p++ = '.';
  const int leading_zeros = std::min(-n, d);
  fill(p, leading_zeros, '0');
  put_digits(digits, 0, d - leading_zeros, p + leading_zeros);
}

// The binary exponents whose values the direct layout below takes: from
// 2^-8 (the field's g, 0 or less, may be 0 after scaling) to the largest.
constexpr int first_direct_exponent = -8;
constexpr int direct_exponents = 127 - first_direct_exponent + 1;

// For each of those exponents, round_to_field's first estimate of g and its
// scale A[i] * B[j], formed by the same operations (at compile time, which
// rounds each one exactly as the program would).
struct exponent_scale {
  int g;
  double scale;
};
constexpr auto exponent_scales = [] {
  struct {
    exponent_scale at[direct_exponents];
  } table{};
  for (int n = 0; n < direct_exponents; ++n) {
    const int e = n + first_direct_exponent;
    const int g = static_cast<int>(e * log10_of_2);
    const int k = 56 - g;
    const int j = static_cast<int>(k * one_fourteenth);
    const int i = k - 14 * j;
    table.at[n] = {g, A[i] * B[j]};
  }
  return table;
}();

constexpr std::uint32_t powers_of_ten[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// "00" to "99".
constexpr auto digit_pairs = [] {
  struct {
    char at[200];
  } pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs.at[2 * n] = static_cast<char>('0' + n / 10);
    pairs.at[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// `count` blanks from `out`.
void put_blanks(char* out, std::size_t count) {
  constexpr char eight[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (count >= 8 && count <= 16) {
    std::memcpy(out, eight, 8);
    std::memcpy(out + count - 8, eight, 8);
  } else if (count > 16) {
    std::memset(out, ' ', count);
  } else {
    for (std::size_t n = 0; n < count; ++n) out[n] = ' ';
  }
}

// The common field of a non-zero finite value from 2^-8 up whose digits all
// come from the rounding step of round_to_field (0 <= g, 1 <= g + d <= 9,
// away from a halfway point): the digits lay_out would write, straight into
// the field, right-aligned. With `blank`, the field holds blanks already and
// only the text is written. False, having written nothing, for every other
// value or when the text does not fit.
// Also false for zero, infinities and not-a-number, so that a caller may try
// it first; `d` is then at least 0 and below `width`.
template <bool blank>
[[gnu::always_inline]] inline bool lay_out_directly(float x, bool negative, int width, int d, char* out) {
  const auto biased = static_cast<int>((std::bit_cast<std::uint32_t>(x) >> 23) & 0xFFu);
  const int n = biased - 127 - first_direct_exponent;
  if (n < 0 || n >= direct_exponents) return false;
  const exponent_scale& start = exponent_scales.at[n];
  int g = start.g;
  double q = start.scale * std::fabs(static_cast<double>(x));
  bring_below_one(q, g);
  const int t = g + d;
  if (g < 0 || t < 1 || t > most_digits) return false;
  const double scaled_q = q * A[t];
  const auto below = static_cast<std::int64_t>(scaled_q);
  const double fraction = scaled_q - static_cast<double>(below);
  const std::int64_t rounded = below + (fraction > 0.5 ? 1 : 0);
  if (!(std::fabs(fraction - 0.5) > 1e-5 && rounded < static_cast<std::int64_t>(powers_of_ten[t]))) return false;
  auto shown = static_cast<std::uint32_t>(rounded);  // below 10^9

  // lay_out's sign and "0" before the point: with g >= 1 or d >= 1 a shown
  // digit is not zero, so a negative value shows its minus.
  const int sign = negative ? 1 : 0;
  const int zero_before_point = g == 0 && width - sign - d - 1 > 0 ? 1 : 0;
  const int length = sign + (g > 0 ? g : zero_before_point) + 1 + d;
  if (length > width) return false;
  char* p = out + width;
  if (d == 1) {
    const std::uint32_t rest = shown / 10;
    *--p = static_cast<char>('0' + (shown - 10 * rest));
    shown = rest;
  } else {
    for (int k = 0; k < d; ++k) {
      *--p = static_cast<char>('0' + shown % 10);
      shown /= 10;
    }
  }
  *--p = '.';
  int left = g;
  for (; left >= 2; left -= 2) {
    p -= 2;
    std::memcpy(p, digit_pairs.at + 2 * (shown % 100), 2);
    shown /= 100;
  }
  if (left == 1) *--p = static_cast<char>('0' + shown);
  if (zero_before_point) *--p = '0';
  if (negative) *--p = '-';
  if (!blank) put_blanks(out, static_cast<std::size_t>(p - out));
  return true;
}

// Zero: "0." and d zeros, never a sign, as lay_out writes a value with no
// digits before the point and none shown after it. False, having written
// nothing, when it would not fit.
bool lay_out_zero(int width, int d, char* out, bool blank) {
  const int zero_before_point = width - d - 1 > 0 ? 1 : 0;
  if (zero_before_point + 1 + d > width) return false;
  char* p = out + width - d;
  if (d == 1) {
    p[0] = '0';
  } else {
    fill(p, d, '0');
  }
  *--p = '.';
  if (zero_before_point) *--p = '0';
  if (!blank) put_blanks(out, static_cast<std::size_t>(p - out));
  return true;
}

void write_field(float x, int width, int decimals, char* out, bool blank) {
  if (width < 1) return;
  // Every finite text needs the point and all decimals; checking this first
  // also keeps g + decimals far from overflow.
  if (decimals < 0 || (std::isfinite(x) && decimals >= width)) {
    fill(out, width, '*');
    return;
  }

  const bool negative = std::signbit(x);
  if (!std::isfinite(x)) {
    const char* word = std::isnan(x) ? "NaN" : "Inf";
    const int length = 3 + static_cast<int>(negative);
    if (length > width) {
      fill(out, width, '*');
      return;
    }
    char* p = out;
    if (negative) *p++ = '-';
    p = std::copy(word, word + 3, p);
    fill(p, width - length, ' ');
    return;
  }

  if (x == 0) {
    if (lay_out_zero(width, decimals, out, blank)) return;
    lay_out(field_digits{0, 0, {}}, false, width, decimals, out);
    return;
  }
  if (blank ? lay_out_directly<true>(x, negative, width, decimals, out)
            : lay_out_directly<false>(x, negative, width, decimals, out)) {
    return;
  }
  lay_out(round_to_field(x, decimals), negative, width, decimals, out);
}

}  // namespace

void fixed_field_text(float x, int width, int decimals, char* out) { write_field(x, width, decimals, out, false); }

void fixed_field_text_over_blanks(float x, int width, int decimals, char* out) {
  // The report's fields, one decimal: tried before anything else, with the
  // number of decimals a constant.
  if (decimals == 1 && width >= 2 && lay_out_directly<true>(x, std::signbit(x), width, 1, out)) return;
  write_field(x, width, decimals, out, true);
}
