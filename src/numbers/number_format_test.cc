#include "numbers/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr decimal_mark comma = decimal_mark::comma;
constexpr double inf = std::numeric_limits<double>::infinity();

struct FormatCase {
  double value;
  number_format format;
  const char* want;
};

// Expected texts worked out by hand: the value's decimal expansion rounded
// to nearest in the place the format keeps.
const FormatCase format_cases[] = {
    // shortest: the fewest digits that read back as the double
    {0.1, shortest_format(), "0.1"},
    {2.5e-05, shortest_format(), "2.5e-05"},
    {100.0, shortest_format(), "100"},
    {123456789.0, shortest_format(), "123456789"},
    {-0.375, shortest_format(), "-0.375"},
    {1.0 / 3.0, shortest_format(), "0.3333333333333333"},
    {0.0, shortest_format(), "0"},
    {inf, shortest_format(), "inf"},
    {-inf, shortest_format(), "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), shortest_format(), "nan"},
    // fixed: n decimals, zeros kept
    {2.0, fixed_format(3), "2.000"},
    {0.12345, fixed_format(3), "0.123"},
    {0.9996, fixed_format(3), "1.000"},
    {-0.0004, fixed_format(3), "0.000"},  // nothing, without a sign
    {-0.0005001, fixed_format(3), "-0.001"},
    {-0.0, fixed_format(1), "0.0"},
    {2.5, fixed_format(0), "2"},  // 2.5 exactly: the tie to even
    {3.5, fixed_format(0), "4"},
    {-0.1234, fixed_format(4), "-0.1234"},
    {1234.5678, fixed_format(2), "1234.57"},
    {123.456, fixed_format(12), "123.456000000000"},  // 123.456 is 123.4560000000000030695...
    {inf, fixed_format(3), "inf"},
    // trimmed: fixed, then trailing zeros and a bare point dropped
    {59.79899, trimmed_format(1), "59.8"},
    {60.0, trimmed_format(1), "60"},
    {0.04, trimmed_format(1), "0"},
    {40.201, trimmed_format(1), "40.2"},
    {0.1004, trimmed_format(2), "0.1"},
    {0.1004, trimmed_format(4), "0.1004"},
    {100.0, trimmed_format(0), "100"},
    {-0.04, trimmed_format(1), "0"},
    // significant: %g's choice of fixed or scientific, trailing zeros dropped
    {390.0, significant_format(3), "390"},
    {1.8, significant_format(3), "1.8"},
    {0.01, significant_format(3), "0.01"},
    {1234.5, significant_format(3), "1.23e+03"},
    {0.0001234, significant_format(3), "0.000123"},
    {0.00001234, significant_format(3), "1.23e-05"},
    {0.5, significant_format(4), "0.5"},
    {1.0 / 3.0, significant_format(4), "0.3333"},
    {0.1, significant_format(17), "0.10000000000000001"},
    {500000.0, significant_format(17), "500000"},
    {-1234567.0, significant_format(17), "-1234567"},
    // figures: n significant figures in fixed notation, zeros kept
    {4.09252, figures_format(3), "4.09"},
    {10.0, figures_format(3), "10.0"},
    {9.996, figures_format(3), "10.0"},  // 10.00 would be four figures
    {9.999999999999998, figures_format(3), "10.0"},
    {0.5, figures_format(3), "0.500"},
    {0.0123456, figures_format(3), "0.0123"},
    {123.4, figures_format(3), "123"},
    {999.6, figures_format(3), "1000"},
    {1234.5, figures_format(3), "1230"},
    {99960.0, figures_format(3), "100000"},
    {-2.5, figures_format(3), "-2.50"},
    {1.23456, figures_format(5), "1.2346"},
    {1e-15, figures_format(3), "0.000000000000"},  // at most 12 decimals
    {-1e-15, figures_format(3), "0.000000000000"},
    {0.0, figures_format(3), "0"},
    {inf, figures_format(3), "inf"},
    {-inf, figures_format(3), "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), figures_format(3), "nan"},
    // the decimal comma, in every format
    {16.220165, shortest_format(comma), "16,220165"},
    {1.5e-05, shortest_format(comma), "1,5e-05"},
    {390.0, shortest_format(comma), "390"},
    {0.25, fixed_format(3, comma), "0,250"},
    {0.4, trimmed_format(2, comma), "0,4"},
    {60.0, trimmed_format(1, comma), "60"},
    {1.8, significant_format(3, comma), "1,8"},
    {1234.5, significant_format(3, comma), "1,23e+03"},
    {0.0123456, figures_format(3, comma), "0,0123"},
    {1234.5, figures_format(3, comma), "1230"},
};

TEST(NumberFormat, Texts) {
  for (const FormatCase& c : format_cases) {
    EXPECT_EQ(number_text(c.value, c.format), c.want)
        << c.value << " in style " << static_cast<int>(c.format.how) << ", " << c.format.digits;
  }
}

TEST(NumberFormat, AppendsAtTheEnd) {
  std::string text = "p0 ";
  append_number(text, 0.25, fixed_format(3));
  EXPECT_EQ(text, "p0 0.250");
  append_number(text, 2.08f, shortest_format(comma));
  EXPECT_EQ(text, "p0 0.2502,08");
}

struct FloatCase {
  float value;
  number_format format;
  const char* want;
};

// A float's shortest digits are its own, not its double's (2.08f is
// 2.07999992370605469 as a double); its other formats those of its value.
const FloatCase float_cases[] = {
    {2.08f, shortest_format(), "2.08"},        {2.08f, shortest_format(comma), "2,08"},
    {1e-05f, shortest_format(), "1e-05"},      {0.0001782f, shortest_format(), "0.0001782"},
    {2.08f, fixed_format(9), "2.079999924"},   {2.08f, significant_format(3), "2.08"},
    {2.08f, trimmed_format(4, comma), "2,08"},
};

TEST(NumberFormat, FloatTexts) {
  for (const FloatCase& c : float_cases) {
    char out[number_room];
    EXPECT_EQ(std::string(out, write_number(out, c.value, c.format)), c.want) << c.value;
  }
}

// The C library's printf is an independent writer of the same formats
// (but for the sign of a fixed zero, which printf keeps).
std::string without_sign_of_zero(std::string printed) {
  if (printed[0] == '-' && printed.find_first_not_of("-0.") == std::string::npos) printed.erase(0, 1);
  return printed;
}

TEST(NumberFormat, AsPrintfWritesThem) {
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    const int digits = i % (most_format_digits + 1);
    char printed[400];
    std::snprintf(printed, sizeof printed, "%.*f", digits, value);
    ASSERT_EQ(number_text(value, fixed_format(digits)), without_sign_of_zero(printed)) << value;
    std::snprintf(printed, sizeof printed, "%.*g", digits, value);
    ASSERT_EQ(number_text(value, significant_format(digits)), printed) << value;
  }
}

TEST(NumberFormat, RoomForTheLongest) {
  const double largest = std::numeric_limits<double>::max();
  const std::string text = number_text(-largest, fixed_format(most_format_digits));
  EXPECT_EQ(text.size(), 1 + 309 + 1 + 20u);
  EXPECT_LE(text.size(), number_room);
}

// write_hundredths against the general way it stands in for, and against
// printf's "%.2f" with its trailing zeros dropped: generated values, the
// neighbours of every halfway point and of the ends.
std::string hundredths_text(double value) {
  char text[8];
  char* const end = write_hundredths(text, value);
  return end == nullptr ? "nothing" : std::string(text, end);
}

std::string printf_hundredths(double value) {
  char printed[16];
  std::string text(printed, static_cast<std::size_t>(std::snprintf(printed, sizeof printed, "%.2f", value)));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

TEST(WriteHundredths, Examples) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.38163757512831453, "0.38"},
      {0.2049, "0.2"},
      {0.996, "1"},
      {0.0625, "0.06"},
      {0.995, "0.99"},
      {0.105, "0.1"},
      {0.125, "nothing"},
      {0.875, "nothing"},
      {0.0624, "nothing"},
      {1.0, "nothing"},
      {-0.5, "nothing"},
      {std::nan(""), "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(hundredths_text(c.value), c.text) << c.value;
}

TEST(WriteHundredths, SameTextAsTheGeneralWay) {
  std::vector<double> values;
  for (int i = 12; i < 200; ++i) {
    const double halfway = i / 200.0;
    values.insert(values.end(), {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, 1.0)});
  }
  values.insert(values.end(), {std::nextafter(1.0, 0.0), 0.0625, std::nextafter(0.0625, 1.0)});
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> within(0.0625, 1.0);
  for (int i = 0; i < 200000; ++i) values.push_back(within(random));
  int compared = 0;
  for (const double value : values) {
    char text[8];
    char* const end = write_hundredths(text, value);
    if (end == nullptr) continue;
    ++compared;
    const std::string mine(text, end);
    ASSERT_EQ(mine, number_text(value, trimmed_format(2))) << value;
    ASSERT_EQ(mine, printf_hundredths(value)) << value;
  }
  EXPECT_GT(compared, 200000);  // all but the four halfway points the binary holds exactly
}

TEST(PutDecimalMark, OnlyThePoint) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {{"16.220165", "16,220165"}, {"1e-05", "1e-05"}, {"390", "390"}, {"-0.5", "-0,5"}, {"", ""}};
  for (const Case& c : cases) {
    std::string text = c.text;
    put_decimal_mark(text.data(), text.data() + text.size(), comma);
    EXPECT_EQ(text, c.want);
    put_decimal_mark(text.data(), text.data() + text.size(), decimal_mark::point);
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
