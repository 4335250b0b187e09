#include "numbers/real_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

namespace {

using verdict = real_scan::verdict;

constexpr std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float smallest_subnormal = 0x1p-149f;
constexpr float largest_float = std::numeric_limits<float>::max();

struct value_case {
  const char* typed;
  std::uint32_t want;  // bit pattern, so that the sign of zero and NaNs count
};

constexpr value_case value_cases[] = {
    {"12", bits_of(12.0f)},
    {"12.5", bits_of(12.5f)},
    {"1.25e1", bits_of(12.5f)},
    {"1.25E+1", bits_of(12.5f)},
    {"1.25d1", bits_of(12.5f)},
    {"1.25q1", bits_of(12.5f)},
    {"125-1", bits_of(12.5f)},
    {".125e2", bits_of(12.5f)},
    {".5", bits_of(0.5f)},
    {"5.", bits_of(5.0f)},
    {"1.5e", bits_of(1.5f)},
    {"1.5-", bits_of(1.5f)},
    {"1.5D+", bits_of(1.5f)},
    {"1e-0", bits_of(1.0f)},
    {"1.D2", bits_of(100.0f)},
    {"1.-2", bits_of(0.01f)},
    {"25e-2", bits_of(0.25f)},
    {"000012.5000", bits_of(12.5f)},
    {"0.0125e3", bits_of(12.5f)},  // fraction zeros before the first digit move the point
    {"+-5", bits_of(-5.0f)},
    {"-+5", bits_of(-5.0f)},
    {"--5", bits_of(-5.0f)},
    // No significant digit: +0.0, whatever the sign.
    {"e5", bits_of(0.0f)},
    {"-", bits_of(0.0f)},
    {"+", bits_of(0.0f)},
    {".", bits_of(0.0f)},
    {"0", bits_of(0.0f)},
    {"-0", bits_of(0.0f)},
    {"-0.000e7", bits_of(0.0f)},
    {"Q", bits_of(0.0f)},
    // Only 10 significant digits: 1.000000059 stays below the midpoint
    // 1 + 2^-24 = 1.0000000596..., which the full decimal passes.
    {"1.00000005961", bits_of(1.0f)},
    {"1.0000000599999", bits_of(1.0f)},
    // Exact midpoints round to the even neighbour.
    {"16777217", bits_of(16777216.0f)},
    {"16777219", bits_of(16777220.0f)},
    // Leading zeros of the exponent are skipped, before and after its sign.
    {"1e0000000000005", bits_of(100000.0f)},
    {"1e+0000000000005", bits_of(100000.0f)},
    {"1e-00000000000001", bits_of(0.1f)},
    // The largest float, and the last decimal below the halfway point to 2^128.
    {"3.402823466e38", bits_of(largest_float)},
    {"3.402823567e38", bits_of(largest_float)},
    {"-3.402823567e38", bits_of(-largest_float)},
    // Magnitudes at most 1.4012984591045735e-45, or a decimal exponent below
    // -45, store zero with the sign typed.
    {"1e-50", bits_of(0.0f)},
    {"-1e-50", bits_of(-0.0f)},
    {"1e-4968", bits_of(0.0f)},
    {"-1e-4968", bits_of(-0.0f)},
    {"7.1e-46", bits_of(0.0f)},
    {"1.401298459e-45", bits_of(0.0f)},
    {"1.401298460e-45", bits_of(smallest_subnormal)},
    {"-1.5e-45", bits_of(-smallest_subnormal)},
    {"2.2e-45", bits_of(2 * smallest_subnormal)},  // 1.57 units of 2^-149: rounds to 2
    // INF and NAN, in any case.
    {"inf", bits_of(infinity)},
    {"INF", bits_of(infinity)},
    {"iNf", bits_of(infinity)},
    {"+inf", bits_of(infinity)},
    {"-inf", bits_of(-infinity)},
    {"--INF", bits_of(-infinity)},
    {"0inf", bits_of(infinity)},
    {"nan", 0x7FFFFFFFu},
    {"NaN", 0x7FFFFFFFu},
    {"-nan", 0xFFFFFFFFu},
    {"-NAN", 0xFFFFFFFFu},
};

TEST(real_number, converts_values) {
  for (const value_case& c : value_cases) {
    const real_conversion got = convert_real(c.typed);
    ASSERT_EQ(got.kind, verdict::accepted) << c.typed;
    EXPECT_EQ(bits_of(got.value), c.want) << c.typed << " gave " << got.value;
  }
}

// Values whose nearest float is not obvious by hand: the C library's
// correctly rounded strtof of an equivalent decimal decides.
struct reference_case {
  const char* typed;
  const char* same_decimal;
};

constexpr reference_case reference_cases[] = {
    {"3.4e38", "3.4e38"},
    {"0.05", "0.05"},
    {"-7.3d-12", "-7.3e-12"},
    {"0.000123q+5", "12.3"},
    {"1e0-1", "0.1"},  // exponent zeros before its sign are skipped too
    {"1234567890123", "1234567890000"},
    {"9.87654321987654321e-40", "9.876543219e-40"},
    {"1.17549435e-38", "1.17549435e-38"},
    {"6.02214076e23", "6.02214076e23"},
    {"1.602176634e-19", "1.602176634e-19"},
    {"314159265358979-14", "3.141592653"},
};

TEST(real_number, rounds_to_the_nearest_float) {
  for (const reference_case& c : reference_cases) {
    const real_conversion got = convert_real(c.typed);
    ASSERT_EQ(got.kind, verdict::accepted) << c.typed;
    EXPECT_EQ(bits_of(got.value), bits_of(std::strtof(c.same_decimal, nullptr))) << c.typed;
  }
}

constexpr const char* out_of_range_cases[] = {
    "1e39",
    "3.5e38",
    "-3.5e38",
    "3.402823568e38",  // just past the halfway point to 2^128
    "0.1e40",          // decimal exponent 40
    "10000000000000000000000000000000000000000",
    "1e5000",
    "1e-5000",
    "1e4969",
    "-1e-4969",
};

TEST(real_number, refuses_values_beyond_a_float) {
  for (const char* typed : out_of_range_cases) {
    EXPECT_EQ(convert_real(typed).kind, verdict::out_of_range) << typed;
  }
}

struct fault_case {
  const char* typed;
  char named;
  std::uint64_t index;
};

constexpr fault_case fault_cases[] = {
    {"abc", 'a', 0},
    {"1.5.2", '.', 3},
    {"5x", 'x', 1},
    {"1i", 'i', 1},
    {"1e+-5", '-', 3},
    {"1-+5", '+', 2},
    {"1e5.", '.', 3},
    {"1e5+", '+', 3},
    {"1.2e3e", 'e', 5},
    {"1*5", '*', 1},
    {"e.", '.', 1},
    // INF and NAN: whatever goes wrong, the letter that began the word is named.
    {"infinity", 'i', 0},
    {"in", 'i', 0},
    {"i", 'i', 0},
    {"inx", 'i', 0},
    {"-nax", 'n', 1},
    {"+INFx", 'I', 1},
    {"nana", 'n', 0},
    {"inf5", 'i', 0},
    {"nf", 'n', 0},
};

TEST(real_number, names_the_refused_character) {
  for (const fault_case& c : fault_cases) {
    const real_conversion got = convert_real(c.typed);
    ASSERT_EQ(got.kind, verdict::bad_character) << c.typed;
    EXPECT_EQ(got.fault.named, c.named) << c.typed;
    EXPECT_EQ(got.fault.index, c.index) << c.typed;
  }
}

// Feeds `text` and reports the index of the first character not accepted,
// or -1 when all were.
long first_refused(real_scan& scan, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (scan.feed(text[i]) != verdict::accepted) return static_cast<long>(i);
  }
  return -1;
}

TEST(real_number, checks_the_exponent_as_its_digits_arrive) {
  real_scan too_large;
  EXPECT_EQ(first_refused(too_large, "1e4969"), 5);
  EXPECT_EQ(too_large.finish().kind, verdict::out_of_range);

  real_scan too_small;
  EXPECT_EQ(first_refused(too_small, "1e-49690"), 6);

  real_scan at_the_bound;
  EXPECT_EQ(first_refused(at_the_bound, "1e-4968"), -1);
  const real_scan::outcome zero = at_the_bound.finish();
  EXPECT_EQ(zero.kind, verdict::accepted);
  EXPECT_EQ(bits_of(zero.value), bits_of(0.0f));

  // "INF" cut short is only known at the end.
  real_scan short_word;
  EXPECT_EQ(first_refused(short_word, "-in"), -1);
  EXPECT_EQ(short_word.finish().kind, verdict::bad_character);
  EXPECT_EQ(short_word.fault().named, 'i');
  EXPECT_EQ(short_word.fault().index, 1u);
}

// The scan holds a fixed handful of counters, however long the value.
static_assert(std::is_trivially_copyable_v<real_scan>);
static_assert(sizeof(real_scan) <= 128);

real_scan::outcome scan_long(const std::string& head, char repeated, std::uint64_t times, const std::string& tail,
                             long* refused_at = nullptr) {
  real_scan scan;
  std::uint64_t index = 0;
  auto feed = [&](char c) {
    const verdict kind = scan.feed(c);
    if (kind != verdict::accepted && refused_at != nullptr && *refused_at < 0) *refused_at = static_cast<long>(index);
    ++index;
  };
  for (const char c : head) feed(c);
  for (std::uint64_t i = 0; i < times; ++i) feed(repeated);
  for (const char c : tail) feed(c);
  return scan.finish();
}

TEST(real_number, scans_very_long_values) {
  constexpr std::uint64_t million = 1000000;

  // 0.000...05 times 10^4962, with 4960 zeros after the point: 50.
  real_scan::outcome got = scan_long("0.", '0', 4960, "5e4962");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(got.value, 50.0f);

  got = scan_long("0.", '0', 4000, "125e4003");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(got.value, 125.0f);

  got = scan_long("1", '0', 1000, "e-1000");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(got.value, 1.0f);

  got = scan_long("", '0', million, "12.5");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(got.value, 12.5f);

  got = scan_long("-2.", '7', million, "");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(bits_of(got.value), bits_of(std::strtof("-2.777777777", nullptr)));

  got = scan_long("1", '0', million, "");
  EXPECT_EQ(got.kind, verdict::out_of_range);

  got = scan_long("-0.", '0', million, "1");
  EXPECT_EQ(got.kind, verdict::accepted);
  EXPECT_EQ(bits_of(got.value), bits_of(-0.0f));

  // An exponent of 100000 passes 4968 at its fifth digit, whatever the
  // mantissa would have made of it.
  long refused_at = -1;
  got = scan_long("0.", '0', 100000, "5e100000", &refused_at);
  EXPECT_EQ(got.kind, verdict::out_of_range);
  EXPECT_EQ(refused_at, 2 + 100000 + 2 + 4);

  // A refused character a million places in is named with its exact index.
  real_scan faulty;
  for (std::uint64_t i = 0; i < million; ++i) ASSERT_EQ(faulty.feed('3'), verdict::accepted);
  EXPECT_EQ(faulty.feed('x'), verdict::bad_character);
  EXPECT_EQ(faulty.fault().named, 'x');
  EXPECT_EQ(faulty.fault().index, million);
}

// Generated values checked against strtof. Each value is typed in one of the
// free forms (exponent letters E e D d Q q, a bare exponent sign, leading and
// fraction zeros, a point anywhere or none) and also written as a plain
// decimal the C library reads; digits past the tenth significant one become
// zeros in the plain decimal, since the conversion drops them.
struct generated {
  std::string typed;
  std::string plain;
  bool negative;
};

class value_maker {
 public:
  explicit value_maker(std::uint64_t seed) : random_(seed) {}

  generated make(int significant_digits) {
    generated g;
    const int sign = pick(3);
    g.negative = sign == 2;
    if (sign != 0) add(g, sign == 1 ? "+" : "-");
    add(g, std::string(static_cast<std::size_t>(pick(3)), '0'));

    const bool has_point = pick(4) != 0;
    const int point_after = has_point ? pick(significant_digits + 1) : significant_digits;
    const int fraction_zeros = (has_point && point_after == 0) ? pick(7) : 0;
    if (has_point && point_after == 0) {
      add(g, ".");
      add(g, std::string(static_cast<std::size_t>(fraction_zeros), '0'));
    }
    for (int i = 0; i < significant_digits; ++i) {
      const char digit = static_cast<char>('0' + (i == 0 ? 1 + pick(9) : pick(10)));
      g.typed += digit;
      g.plain += i < 10 ? digit : '0';
      if (has_point && i + 1 == point_after) add(g, ".");
    }

    // Decimal exponents from -50 to 42 reach past both ends of the floats.
    const int decimal_exponent = -50 + pick(93);
    const int exponent = decimal_exponent - point_after + fraction_zeros;
    g.plain += 'e';
    g.plain += std::to_string(exponent);
    if (exponent == 0 && pick(2) == 0) return g;
    const bool letter = pick(4) != 0;
    if (letter) g.typed += "eEdDqQ"[pick(6)];
    if (exponent < 0) {
      g.typed += '-';
    } else if (!letter || pick(2) == 0) {
      g.typed += '+';
    }
    g.typed += std::string(static_cast<std::size_t>(pick(3)), '0');
    g.typed += std::to_string(exponent < 0 ? -exponent : exponent);
    return g;
  }

 private:
  int pick(int choices) { return static_cast<int>(random_() % static_cast<std::uint64_t>(choices)); }
  static void add(generated& g, const std::string& text) {
    g.typed += text;
    g.plain += text;
  }

  std::mt19937_64 random_;
};

// Whether the decimal is exactly a double: strtod rounded down and up agree.
bool exact_double(const char* decimal) {
  std::fesetround(FE_DOWNWARD);
  const double down = std::strtod(decimal, nullptr);
  std::fesetround(FE_UPWARD);
  const double up = std::strtod(decimal, nullptr);
  std::fesetround(FE_TONEAREST);
  return down == up;
}

// Within a few double units of a float midpoint the double-precision scaling
// may round the other way than the exact value does; unless the value is
// exactly a double (an exact midpoint, which must round to even), such values
// are left to the hand-made cases.
bool near_float_midpoint(double x) {
  double below = x;
  double above = x;
  for (int i = 0; i < 4; ++i) {
    below = std::nextafter(below, -HUGE_VAL);
    above = std::nextafter(above, HUGE_VAL);
  }
  return static_cast<float>(below) != static_cast<float>(above);
}

void check_against_strtof(int fewest_digits, int most_digits, std::uint64_t seed) {
  value_maker maker(seed);
  constexpr int count = 100000;
  int skipped = 0;
  for (int n = 0; n < count; ++n) {
    const generated g = maker.make(fewest_digits + n % (most_digits - fewest_digits + 1));
    const real_conversion got = convert_real(g.typed);
    const double exact = std::strtod(g.plain.c_str(), nullptr);
    const double magnitude = std::fabs(exact);
    if (magnitude > 3.4028235677973366e38) {
      EXPECT_EQ(got.kind, verdict::out_of_range) << g.typed;
      continue;
    }
    ASSERT_EQ(got.kind, verdict::accepted) << g.typed;
    if (magnitude <= 1.4012984591045735e-45) {
      EXPECT_EQ(bits_of(got.value), bits_of(g.negative ? -0.0f : 0.0f)) << g.typed;
      continue;
    }
    if (near_float_midpoint(exact) && !exact_double(g.plain.c_str())) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(bits_of(got.value), bits_of(std::strtof(g.plain.c_str(), nullptr))) << g.typed << " read as " << g.plain;
  }
  EXPECT_LT(skipped, count / 1000);
}

TEST(real_number, matches_strtof_up_to_ten_digits) { check_against_strtof(1, 10, 0x5eed0001); }

TEST(real_number, drops_digits_past_the_tenth) { check_against_strtof(11, 30, 0x5eed0002); }

}  // namespace

// Plain decimals take a short way through convert_real; fed one character at
// a time they go through the whole scan. Both must store the same bits,
// checked against strtof where the kept digits are all of them.
TEST(ConvertRealPlainDecimals, SameBitsAsTheScanAndStrtof) {
  const char* const values[] = {"57",     "12.5",       "123.45",      "0.05",         "007.50", "5.",
                                "100",    "1234567890", "0.000000001", "99999.99999",  "0",      "0.000",
                                "360.00", "3.14159265", "12345678901", "1.00000005961"};
  for (const char* text : values) {
    SCOPED_TRACE(text);
    real_scan scan;
    for (const char* c = text; *c != '\0'; ++c) ASSERT_EQ(scan.feed(*c), real_scan::verdict::accepted);
    const real_scan::outcome fed = scan.finish();
    const real_conversion whole = convert_real(text);
    ASSERT_EQ(whole.kind, real_scan::verdict::accepted);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(whole.value), std::bit_cast<std::uint32_t>(fed.value));
    if (std::string_view(text).find_first_not_of("0.") != std::string_view::npos &&
        std::string_view(text).size() <= 11 && std::string_view(text) != "12345678901") {
      EXPECT_EQ(whole.value, std::strtof(text, nullptr));
    }
  }
}

// The same on generated text: every text that convert_plain_decimal takes
// (digits with or without a point, up to 18 characters, leading and trailing
// zeros) gets the bits the scan gives it, and the scan accepts it too.
TEST(ConvertRealPlainDecimals, SameBitsAsTheScanOnGeneratedText) {
  std::mt19937_64 random(0x5eed0018);
  constexpr char alphabet[] = "0123456789000.";
  int taken = 0;
  for (int round = 0; round < 300000; ++round) {
    std::string text;
    const std::size_t length = 1 + random() % 20;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    float at_once = 0.0f;
    if (!convert_plain_decimal(text, at_once)) continue;
    ++taken;
    real_scan scan;
    for (const char c : text) ASSERT_EQ(scan.feed(c), real_scan::verdict::accepted) << text;
    const real_scan::outcome fed = scan.finish();
    ASSERT_EQ(fed.kind, real_scan::verdict::accepted) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(at_once), std::bit_cast<std::uint32_t>(fed.value)) << text;
  }
  EXPECT_GT(taken, 50000);
}
