#include "console/fixed_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// The field's text; the guard bytes around it must stay untouched. Written
// over a field of blanks (a compiled hole), the text must be the same.
std::string field(float x, int width, int decimals) {
  std::string buffer(static_cast<std::size_t>(width) + 2, '#');
  fixed_field_text(x, width, decimals, buffer.data() + 1);
  EXPECT_EQ(buffer.front(), '#') << "wrote before the field";
  EXPECT_EQ(buffer.back(), '#') << "wrote past the field";
  std::string over_blanks = "#" + std::string(static_cast<std::size_t>(width), ' ') + "#";
  fixed_field_text_over_blanks(x, width, decimals, over_blanks.data() + 1);
  EXPECT_EQ(over_blanks, buffer) << "over blanks";
  return buffer.substr(1, static_cast<std::size_t>(width));
}

std::string bits_of(float x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(x), std::bit_cast<std::uint32_t>(x));
  return text;
}

struct Case {
  float x;
  int width;
  int decimals;
  const char* want;
};

void check_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(field(c->x, c->width, c->decimals), c->want)
        << "x = " << bits_of(c->x) << ", width " << c->width << ", decimals " << c->decimals;
  }
}

// ---------------------------------------------------------------------------
// The report's fields: width 15, one decimal. Each stored value decides its
// rounding (0.05f is slightly above 0.05, 0.65f slightly below 0.65).

constexpr Case report_fields[] = {
    {0.0f, 15, 1, "            0.0"},
    {-0.0f, 15, 1, "            0.0"},
    {0.04f, 15, 1, "            0.0"},
    {0.05f, 15, 1, "            0.1"},
    {0.15f, 15, 1, "            0.2"},
    {0.65f, 15, 1, "            0.6"},
    {1.05f, 15, 1, "            1.0"},
    {17.35f, 15, 1, "           17.4"},
    {0.25f, 15, 1, "            0.2"},
    {0.75f, 15, 1, "            0.8"},
    {1.25f, 15, 1, "            1.2"},
    {42.25f, 15, 1, "           42.3"},
    {1234.56f, 15, 1, "         1234.6"},
    {-0.04f, 15, 1, "            0.0"},
    {-0.06f, 15, 1, "           -0.1"},
    {123456789.0f, 15, 1, "    123456792.0"},
    {1000000000000.0f, 15, 1, " 999999996000.0"},
    {9999999999999.0f, 15, 1, "9999999830000.0"},
    {100000000000000.0f, 15, 1, "***************"},
    {-10000000000000.0f, 15, 1, "***************"},
    {infinity, 15, 1, "Inf            "},
    {-infinity, 15, 1, "-Inf           "},
    {not_a_number, 15, 1, "NaN            "},
};

TEST(FixedField, ReportFields) { check_cases(std::begin(report_fields), std::end(report_fields)); }

// Exactly halfway values: to the even digit where the 16-digit expansion shows
// the tie exactly, up where the scaling leaves it a hair off. Traced by hand
// through the double operations:
//   42.25 scales to 0.4225000000000001, expansion 4225000000000001: no tie, up.
//   44.25 scales to 0.4425 - 1 ulp, expansion 4424999999999999 with a remainder
//         after nine digits of 0.99999998, which carries to 4425000000000000:
//         a tie, and 4 is even.
//   41.75 (and 3.75, 18.75) round up to the double nearest 0.418 (0.38, 0.188);
//         its digit string comes out as 417 with a remainder of 0.99999999999997,
//         and the string's own carry makes it 418.
constexpr Case halfway_values[] = {
    {0.25f, 15, 1, "            0.2"},  {0.75f, 15, 1, "            0.8"},  {1.25f, 15, 1, "            1.2"},
    {12.25f, 15, 1, "           12.2"}, {42.25f, 15, 1, "           42.3"}, {44.25f, 15, 1, "           44.2"},
    {41.75f, 15, 1, "           41.8"}, {3.75f, 15, 1, "            3.8"},  {18.75f, 15, 1, "           18.8"},
};

TEST(FixedField, HalfwayValues) { check_cases(std::begin(halfway_values), std::end(halfway_values)); }

constexpr Case narrow_fields[] = {
    {0.5f, 4, 1, " 0.5"},
    {9.99f, 4, 1, "10.0"},
    {-0.5f, 3, 1, "-.5"},
    {0.5f, 2, 1, ".5"},
    // One column more gives the "0" back; one fewer is too narrow.
    {0.5f, 3, 1, "0.5"},
    {-0.5f, 4, 1, "-0.5"},
    {-0.5f, 2, 1, "**"},
    {9.99f, 3, 1, "***"},
    {0.5f, 1, 1, "*"},
};

TEST(FixedField, NarrowFields) { check_cases(std::begin(narrow_fields), std::end(narrow_fields)); }

// Zero, infinity and not-a-number at the edges of their room.
constexpr Case special_values[] = {
    {0.0f, 2, 1, ".0"},
    {-0.0f, 3, 1, "0.0"},
    {0.0f, 1, 1, "*"},
    {0.0f, 2, 0, "0."},
    {0.0f, 1, 0, "."},
    {0.0f, 6, 3, " 0.000"},
    {infinity, 3, 1, "Inf"},
    {infinity, 2, 1, "**"},
    {-infinity, 4, 1, "-Inf"},
    {-infinity, 3, 1, "***"},
    {-not_a_number, 15, 1, "-NaN           "},
    {not_a_number, 3, 5, "NaN"},
};

TEST(FixedField, SpecialValues) { check_cases(std::begin(special_values), std::end(special_values)); }

// Other decimals; expected texts from the exact binary values rounded by hand
// (3.14159274f is 3.14159274101..., -0.00123f is -0.00123000005..., 1234.5678f
// is 1234.56774902..., the smallest subnormal 1.40129846432e-45, the largest
// float 340282346638528859811704183484516925440).
constexpr Case other_decimals[] = {
    {7.0f, 2, 0, "7."},
    {0.4f, 3, 0, " 0."},
    {-0.4f, 3, 0, " 0."},
    {0.6f, 3, 0, " 1."},
    {-0.6f, 3, 0, "-1."},
    {3.14159274f, 8, 4, "  3.1416"},
    {-0.00123f, 8, 4, " -0.0012"},
    {0.00004f, 8, 4, "  0.0000"},
    {1234.5678f, 12, 6, " 1234.567750"},
    {std::numeric_limits<float>::denorm_min(), 52, 50, "0.00000000000000000000000000000000000000000000140130"},
    {std::numeric_limits<float>::max(), 41, 0, " 340282347000000000000000000000000000000."},
    {std::numeric_limits<float>::max(), 40, 0, "340282347000000000000000000000000000000."},
    {-std::numeric_limits<float>::max(), 42, 1, "-340282347000000000000000000000000000000.0"},
    {-std::numeric_limits<float>::max(), 41, 1, "*****************************************"},
    {1.0f, 15, 20, "***************"},
    {1.0f, 15, -1, "***************"},
};

TEST(FixedField, OtherDecimals) { check_cases(std::begin(other_decimals), std::end(other_decimals)); }

TEST(FixedField, WidthBelowOneWritesNothing) {
  char guard[4] = {'#', '#', '#', '#'};
  fixed_field_text(1.0f, 0, 1, guard + 1);
  fixed_field_text(1.0f, -3, 1, guard + 1);
  EXPECT_EQ(std::string(guard, 4), "####");
}

// ---------------------------------------------------------------------------
// Reference texts from the C library's correctly rounded conversions.
//
// The field rounds x once: to d decimals when that keeps at most 9 significant
// digits (compared with "%.*f"), otherwise to 9 significant digits (compared
// with "%.8e", laid out with zeros after the ninth digit). The sign is added
// here by the field's own rule, because "%f" writes "-0.0" for a small
// negative value and the field shows no sign there. Values exactly halfway
// between the two candidates are not compared (std::nullopt): the field's
// rounding of those depends on the error of its scaling, as the halfway table
// above shows.

std::string printed(const char* format, int precision, double value) {
  char text[256];
  const int length = std::snprintf(text, sizeof text, format, precision, value);
  return std::string(text, static_cast<std::size_t>(length));
}

// E with |x| = m * 10^E, 1 <= m < 10. The logarithm settles it away from the
// powers of ten; near one, an 18-digit expansion does, unless its rounding
// reached the next power; then the exact expansion does.
int decimal_exponent(double magnitude) {
  const double logarithm = std::log10(magnitude);
  if (std::fabs(logarithm - std::round(logarithm)) > 1e-9) return static_cast<int>(std::floor(logarithm));
  std::string text = printed("%.*e", 17, magnitude);
  if (text.starts_with("1.00000000000000000")) text = printed("%.*e", 120, magnitude);
  return std::atoi(text.c_str() + text.find('e') + 1);
}

// Whether |x| * 10^s is an odd multiple of 1/2, that is, whether x lies
// exactly halfway between two multiples of 10^-s.
bool exactly_halfway(float x, int s) {
  const double magnitude = std::fabs(static_cast<double>(x));
  if (s >= 0 && s <= 8) {
    // Exact: 24 bits of x times 2^(s+1) * 5^s with 5^s below 2^19.
    const double doubled = magnitude * (2 * std::pow(10.0, s));
    return std::floor(doubled) == doubled && std::fmod(doubled, 2.0) == 1.0;
  }
  // The exact expansion: a 32-bit real has at most 149 fractional digits, and
  // none from 2^24 on.
  const std::string text = printed("%.*f", magnitude >= 0x1p24 ? 0 : 160, magnitude);
  const std::size_t point = std::min(text.find('.'), text.size());
  // The digit just below 10^-s, then everything after it.
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(point) + s + (s >= 0 ? 1 : 0);
  if (at < 0) return false;
  std::string rest = text.substr(static_cast<std::size_t>(at));
  rest.erase(std::remove(rest.begin(), rest.end(), '.'), rest.end());
  return !rest.empty() && rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

std::optional<std::string> reference_text(float x, int width, int d) {
  const double magnitude = std::fabs(static_cast<double>(x));
  const int exponent = decimal_exponent(magnitude);
  std::string body;
  int rounding_place;  // rounded to a multiple of 10^-rounding_place
  if (exponent + 1 + d <= 9) {
    rounding_place = d;
    body = printed("%.*f", d, magnitude);
    if (d == 0) body += '.';
  } else {
    rounding_place = 8 - exponent;
    const std::string e_text = printed("%.*e", 8, magnitude);
    const std::string mantissa = e_text.substr(0, 1) + e_text.substr(2, 8);
    const int shown_exponent = std::atoi(e_text.c_str() + e_text.find('e') + 1);
    const auto digit = [&](int place) {
      const int index = shown_exponent - place;
      return index >= 0 && index <= 8 ? mantissa[static_cast<std::size_t>(index)] : '0';
    };
    if (shown_exponent < 0) body = "0";
    for (int place = shown_exponent; place >= 0; --place) body += digit(place);
    body += '.';
    for (int place = -1; place >= -d; --place) body += digit(place);
  }
  if (exactly_halfway(x, rounding_place)) return std::nullopt;

  const bool sign = std::signbit(x) && body.find_first_not_of("0.") != std::string::npos;
  if (body.starts_with("0.") && width - static_cast<int>(sign) - d - 1 <= 0) body.erase(0, 1);
  const std::string text = (sign ? "-" : "") + body;
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

TEST(FixedFieldReference, AgreesWithTheTables) {
  // The reference itself, on cases whose texts are known.
  EXPECT_EQ(reference_text(1234.56f, 15, 1), "         1234.6");
  EXPECT_EQ(reference_text(-0.04f, 15, 1), "            0.0");
  EXPECT_EQ(reference_text(-0.06f, 15, 1), "           -0.1");
  EXPECT_EQ(reference_text(1e12f, 15, 1), " 999999996000.0");
  EXPECT_EQ(reference_text(9999999999999.0f, 15, 1), "9999999830000.0");
  EXPECT_EQ(reference_text(-1e13f, 15, 1), "***************");
  EXPECT_EQ(reference_text(-0.5f, 3, 1), "-.5");
  EXPECT_EQ(reference_text(std::numeric_limits<float>::denorm_min(), 52, 50),
            "0.00000000000000000000000000000000000000000000140130");
  EXPECT_EQ(reference_text(42.25f, 15, 1), std::nullopt);
  EXPECT_EQ(reference_text(0.5f, 4, 0), std::nullopt);
  EXPECT_EQ(reference_text(0.0625f, 15, 3), std::nullopt);
  EXPECT_EQ(reference_text(0.0625f, 15, 2), "           0.06");
  EXPECT_EQ(reference_text(1.00000012f, 15, 8), "     1.00000012");  // 1 + 2^-23 = 1.00000011920928955...
  // 2^-13 = 0.0001220703125: halfway at 12 decimals, and at 9 significant
  // digits (13 decimals keep at most 9 of them).
  EXPECT_EQ(reference_text(0x1p-13f, 15, 11), "  0.00012207031");
  EXPECT_EQ(reference_text(0x1p-13f, 20, 12), std::nullopt);
  EXPECT_EQ(reference_text(0x1p-13f, 20, 13), std::nullopt);
  EXPECT_EQ(reference_text(0x1p-13f, 20, 14), std::nullopt);
}

// Deterministic pseudo-random numbers: std::mt19937's sequence is fixed by the
// standard, and everything below is derived from its raw 32-bit outputs.
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t bits() { return static_cast<std::uint32_t>(engine_()); }
  double unit() { return bits() * 0x1p-32; }  // [0, 1)
  int between(int low, int high) { return low + static_cast<int>(bits() % static_cast<std::uint32_t>(high - low + 1)); }
  float signed_randomly(float x) { return (bits() & 1) != 0 ? -x : x; }

 private:
  std::mt19937 engine_;
};

struct Tally {
  long compared = 0;
  long ties = 0;
  std::vector<std::string> mismatches;

  void check(float x, int width, int decimals) {
    const std::optional<std::string> want = reference_text(x, width, decimals);
    if (!want) {
      ++ties;
      return;
    }
    ++compared;
    char text[128];
    fixed_field_text(x, width, decimals, text);
    std::string got(text, static_cast<std::size_t>(width));
    std::memset(text, ' ', sizeof text);
    fixed_field_text_over_blanks(x, width, decimals, text);
    if (std::string(text, static_cast<std::size_t>(width)) != got) got += " (over blanks: different)";
    if (got != *want && mismatches.size() < 20) {
      mismatches.push_back(bits_of(x) + " d=" + std::to_string(decimals) + ": got \"" + got + "\", want \"" + *want +
                           "\"");
    }
  }

  void expect_clean(long at_least_compared) const {
    EXPECT_GE(compared, at_least_compared) << "too few values compared (" << ties << " ties)";
    EXPECT_TRUE(mismatches.empty()) << [&] {
      std::string all;
      for (const std::string& line : mismatches) all += line + "\n";
      return all;
    }();
  }
};

// Width 15, one decimal, |x| < 1e8: exactly "%15.1f" but for the sign of a
// negative value that rounds to zero, and skipping exact ties.
TEST(FixedFieldProperty, ReportFieldsBelowOneHundredMillion) {
  Draws draw(0x51a7e5u);
  Tally tally;
  const auto in_range = [](float x) { return std::isfinite(x) && std::fabs(x) < 1e8f; };

  // Every exponent: random bit patterns.
  for (int n = 0; n < 1'000'000; ++n) {
    const float x = std::bit_cast<float>(draw.bits());
    if (in_range(x)) tally.check(x, 15, 1);
  }
  // Every decade from 1e-10 to 1e8, evenly.
  for (int n = 0; n < 1'000'000; ++n) {
    const int decade = draw.between(-10, 7);
    const float x = static_cast<float>((1 + 9 * draw.unit()) * std::pow(10.0, decade));
    if (in_range(x)) tally.check(draw.signed_randomly(x), 15, 1);
  }
  // Around the halfway points k + 0.05, ..., k + 0.95: the nearest float and
  // its neighbours up to two steps away.
  for (int n = 0; n < 200'000; ++n) {
    const int digits = draw.between(1, 9);
    const auto tenths = static_cast<std::uint32_t>(draw.unit() * std::pow(10.0, digits));
    float x = static_cast<float>((2.0 * tenths + 1) / 20);
    for (int step = 0; step < 2; ++step) x = std::nextafter(x, 0.0f);
    for (int step = 0; step < 5; ++step, x = std::nextafter(x, infinity)) {
      if (in_range(x)) tally.check(draw.signed_randomly(x), 15, 1);
    }
  }
  tally.expect_clean(2'500'000);
}

// Width 15, one decimal, 1e8 <= |x| < 1e14: nine significant digits, correctly
// rounded as "%.8e" gives them, then zeros; asterisks once that needs more
// than 15 columns (13 digits before the point, 12 with a minus sign).
TEST(FixedFieldProperty, ReportFieldsFromOneHundredMillion) {
  Draws draw(0x1e8u);
  Tally tally;
  for (int n = 0; n < 200'000; ++n) {
    const float x = static_cast<float>(std::pow(10.0, 8 + 6 * draw.unit()));
    if (x < 1e14f) tally.check(draw.signed_randomly(x), 15, 1);
  }
  // Around the halfway points of the ninth digit, and exact powers of two.
  for (int n = 0; n < 40'000; ++n) {
    const int exponent = draw.between(9, 13);
    const double ninth_digits = 100'000'000 + std::floor(draw.unit() * 900'000'000);
    float x = static_cast<float>((2 * ninth_digits + 1) * 5 * std::pow(10.0, exponent - 9));
    for (int step = 0; step < 2; ++step) x = std::nextafter(x, 0.0f);
    for (int step = 0; step < 5; ++step, x = std::nextafter(x, infinity)) {
      if (x >= 1e8f && x < 1e14f) tally.check(draw.signed_randomly(x), 15, 1);
    }
  }
  for (int power = 27; power <= 46; ++power) {
    tally.check(std::ldexp(1.0f, power), 15, 1);
    tally.check(-std::ldexp(1.0f, power), 15, 1);
  }
  tally.expect_clean(350'000);
}

// Other decimals in a wide field, over the whole range of 32-bit reals.
TEST(FixedFieldProperty, OtherDecimals) {
  Draws draw(0xdec1u);
  Tally tally;
  for (int n = 0; n < 150'000; ++n) {
    const int decimals = draw.between(0, 12);
    const float x = std::bit_cast<float>(draw.bits());
    if (std::isfinite(x)) tally.check(x, 60, decimals);
  }
  for (int n = 0; n < 150'000; ++n) {
    const int decimals = draw.between(0, 12);
    const float x = static_cast<float>((1 + 9 * draw.unit()) * std::pow(10.0, draw.between(-15, 30)));
    tally.check(draw.signed_randomly(x), 60, decimals);
  }
  tally.expect_clean(250'000);
}

// Every 32-bit pattern in the report's field. Opt-in (several minutes on all
// cores): --gtest_also_run_disabled_tests --gtest_filter=*Exhaustive*
TEST(FixedFieldProperty, DISABLED_ExhaustiveReportFields) {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([w, workers, &tallies] {
      for (std::uint64_t pattern = w; pattern <= 0xFFFFFFFFu; pattern += workers) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        if (std::isfinite(x)) tallies[w].check(x, 15, 1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  Tally total;
  for (const Tally& tally : tallies) {
    total.compared += tally.compared;
    total.ties += tally.ties;
    for (const std::string& line : tally.mismatches) total.mismatches.push_back(line);
  }
  std::printf("compared %ld, exact ties skipped %ld\n", total.compared, total.ties);
  total.expect_clean(4'000'000'000L);
}

}  // namespace
