#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/real_number.h"

namespace {

struct RealCase {
  const char* field;
  real_kind kind;
  float value;
};

constexpr RealCase real_cases[] = {
    {"100", real_kind::number, 100.0f},
    {"2.08", real_kind::number, 2.08f},
    {" 2.08 ", real_kind::number, 2.08f},
    {"\t5.27\t", real_kind::number, 5.27f},
    {"+4.5e1", real_kind::number, 45.0f},
    {"4.5E+1", real_kind::number, 45.0f},
    {"-3", real_kind::number, -3.0f},
    {".5", real_kind::number, 0.5f},
    {"-.5", real_kind::number, -0.5f},
    {"1.", real_kind::number, 1.0f},
    {"0099", real_kind::number, 99.0f},
    {"9.9e1", real_kind::number, 99.0f},
    {"1e-40", real_kind::number, 1e-40f},  // subnormal, still a float
    {"", real_kind::empty, 0},
    {"   ", real_kind::empty, 0},
    {"abc", real_kind::not_a_number, 0},
    {"12 ft", real_kind::not_a_number, 0},
    {"1e", real_kind::not_a_number, 0},
    {"1.5e", real_kind::not_a_number, 0},
    {"0x10", real_kind::not_a_number, 0},
    {"1,5", real_kind::not_a_number, 0},
    {"1 5", real_kind::not_a_number, 0},
    {"inf", real_kind::not_a_number, 0},
    {"-inf", real_kind::not_a_number, 0},
    {"infinity", real_kind::not_a_number, 0},
    {"nan", real_kind::not_a_number, 0},
    {"NaN", real_kind::not_a_number, 0},
    {"+", real_kind::not_a_number, 0},
    {"-", real_kind::not_a_number, 0},
    {"+-1", real_kind::not_a_number, 0},
    {"++1", real_kind::not_a_number, 0},
    {".", real_kind::not_a_number, 0},
    {"1e39", real_kind::out_of_float, 0},
    {"-1e39", real_kind::out_of_float, 0},
    {"1e-50", real_kind::out_of_float, 0},
    {"-1e-50", real_kind::out_of_float, 0},
    {"1e5000", real_kind::out_of_float, 0},
    {"0e-50", real_kind::number, 0.0f},
    {"0.000", real_kind::number, 0.0f},
    {"-0", real_kind::number, 0.0f},  // +0, as the dialogue stores it
    {"1E5", real_kind::number, 100000.0f},
    {"2.5e-1", real_kind::number, 0.25f},
    // Ten significant digits kept, the rest dropped without rounding:
    // 100.0000038 lies below 100 + 2^-18 (halfway to the next float), where
    // the whole decimal 100.0000038147 lies above it.
    {"100.0000038147", real_kind::number, 100.0f},
    // 1.000000059 lies below 1 + 2^-24, 1.00000005961 above it.
    {"1.00000005961", real_kind::number, 1.0f},
    {"1.0000000596046448", real_kind::number, 1.0f},
    // Still plain CSV only: none of the dialogue's other forms.
    {"1d5", real_kind::not_a_number, 0},
    {"1q5", real_kind::not_a_number, 0},
    {"125-1", real_kind::not_a_number, 0},
    {"1.5+2", real_kind::not_a_number, 0},
    {"1e+", real_kind::not_a_number, 0},
    {"e5", real_kind::not_a_number, 0},
    {"-.", real_kind::not_a_number, 0},
    {"1.2.3", real_kind::not_a_number, 0},
    {"1e5.0", real_kind::not_a_number, 0},
};

TEST(ParseReal, Table) {
  for (const RealCase& c : real_cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\"");
    const real_text got = parse_real(c.field);
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == real_kind::number) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(c.value));
    }
  }
}

TEST(ParseReal, NearestFloatLikeStrtof) {
  // Within 10 significant digits the dialogue's rule rounds as the C
  // library's strtof does for these: both must give the same float.
  for (const char* text :
       {"5.27", "25.9", "3.7", "47.8", "21.9", "0.1", "123456789", "3.4028234e38", "1.17549435e-38"}) {
    SCOPED_TRACE(text);
    const real_text got = parse_real(text);
    ASSERT_EQ(got.kind, real_kind::number);
    EXPECT_EQ(got.value, std::strtof(text, nullptr));
  }
}

struct WholeCase {
  const char* field;
  bool ok;
  int value;
};

constexpr WholeCase whole_cases[] = {
    {"3", true, 3},
    {" +2 ", true, 2},
    {"-1", true, -1},
    {"0", true, 0},
    {"99", true, 99},
    {"", false, 0},
    {" ", false, 0},
    {"two", false, 0},
    {"2a", false, 0},
    {"+", false, 0},
    {"+-2", false, 0},
    {"99999999999", false, 0},
    // How pandas and spreadsheets write whole numbers in a float column.
    {"2.0", true, 2},
    {"3.", true, 3},
    {" 3.00 ", true, 3},
    {"+1.0", true, 1},
    {"-1.0", true, -1},
    {"3.5", false, 0},
    {"3.01", false, 0},
    {".0", false, 0},
    {"3.0.0", false, 0},
    {"3e0", false, 0},
    {"3.0e0", false, 0},
    {"+.0", false, 0},
    {".", false, 0},
    {"3. 0", false, 0},
};

TEST(ParseWhole, Table) {
  for (const WholeCase& c : whole_cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\"");
    const std::optional<int> value = parse_whole(c.field);
    EXPECT_EQ(value.has_value(), c.ok);
    // The batch trims the region once and reads the trimmed text.
    EXPECT_EQ(parse_trimmed_whole(trim_blanks(c.field)), value);
    if (c.ok && value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

// A region in a file of decimal commas: the comma stands where the point
// stood, with the same rule of zeros after it.
constexpr WholeCase comma_whole_cases[] = {
    {"2,0", true, 2},    {"3,", true, 3},    {"+3,00", true, 3}, {"-1,0", true, -1},  {"3", true, 3},
    {"2,5", false, 0},   {"3,01", false, 0}, {",0", false, 0},   {"2,0,0", false, 0}, {"2.0", false, 0},
    {"3,0e0", false, 0}, {",", false, 0},    {"", false, 0},     {"two", false, 0},
};

TEST(ParseCommaWhole, Table) {
  for (const WholeCase& c : comma_whole_cases) {
    SCOPED_TRACE(std::string("text \"") + c.field + "\"");
    const std::optional<int> value = parse_comma_whole(c.field);
    EXPECT_EQ(value.has_value(), c.ok);
    if (c.ok && value) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

// The batch looks for a missing-value marker only in a text that does not
// read as a number: none of them may read as one, whatever the decimal mark.
TEST(MissingValueMarker, NoneReadsAsANumber) {
  std::string room;
  for (const std::string_view marker : missing_value_markers) {
    SCOPED_TRACE(std::string(marker));
    EXPECT_TRUE(is_missing_value_marker(marker));
    EXPECT_EQ(value_text(" " + std::string(marker) + "\t"), "");
    EXPECT_EQ(parse_trimmed_real(marker).kind, real_kind::not_a_number);
    EXPECT_EQ(parse_comma_real(marker, room).kind, real_kind::not_a_number);
    EXPECT_EQ(parse_trimmed_whole(marker), std::nullopt);
    EXPECT_EQ(parse_comma_whole(marker), std::nullopt);
  }
  for (const std::string_view other : {"na", "N", "NAN", "nul", "none", "N/A ", "", "1"}) {
    SCOPED_TRACE(std::string(other));
    EXPECT_FALSE(is_missing_value_marker(other));
  }
}

std::string shortest(float value) {
  char text[shortest_room];
  return std::string(text, write_shortest(text, value));
}

TEST(WriteShortest, Examples) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.91f, "0.91"},
      {100.0f, "100"},
      {0.0001782f, "0.0001782"},
      {1e-05f, "1e-05"},
      {0.0f, "0"},
      {2807.0f, "2807"},
      {5.27f, "5.27"},
      {0.5f, "0.5"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest(c.value), c.text);
}

// Number of significant digits in a decimal text ("0.0001782" -> 4).
int significant_digits(const std::string& text) {
  int digits = 0;
  bool started = false;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    if (started) ++digits;
  }
  // Trailing zeros of a whole number ("2800") are not significant.
  std::size_t end = text.find_first_of("eE.");
  if (end == std::string::npos) {
    for (std::size_t i = text.size(); i-- > 0 && text[i] == '0';) --digits;
  }
  return digits;
}

TEST(WriteShortest, ReadsBackAndIsShortestOverManyValues) {
  // Against the C library: the fewest %g digits that read back as the same
  // float, for floats from 2^-30 to 2^20 (the results lie well inside).
  // From 2^24 on floats are whole numbers, which to_chars writes out in full
  // when that is fewer characters than the exponent form: shortest in
  // characters, not in digits.
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    const float value = std::ldexp(1.0f + float(state >> 9) * 0x1.0p-23f, int(state % 50) - 30);
    const std::string text = shortest(value);
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    int fewest = 1;
    for (;; ++fewest) {
      char reference[40];
      std::snprintf(reference, sizeof reference, "%.*g", fewest, double(value));
      if (std::strtof(reference, nullptr) == value) break;
    }
    ASSERT_EQ(significant_digits(text), fewest) << text;
  }
}

// The batch reads a characteristic as the same 32-bit value as the
// dialogue's free-form read does, bit for bit, whatever the digits.
TEST(ParseReal, SameFloatAsTheDialogueReads) {
  const auto expect_same = [](const std::string& text) {
    const real_text batch = parse_real(text);
    const real_conversion dialogue = convert_real(text);
    ASSERT_EQ(batch.kind, real_kind::number) << text;
    ASSERT_EQ(dialogue.kind, real_scan::verdict::accepted) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(batch.value), std::bit_cast<std::uint32_t>(dialogue.value)) << text;
  };
  char text[80];
  // Every value with two decimals up to 600, with three up to 100.
  for (int hundredths = 1; hundredths <= 60000; ++hundredths) {
    std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
    expect_same(text);
  }
  for (int thousandths = 1; thousandths <= 100000; ++thousandths) {
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    expect_same(text);
  }
  // Leading and trailing zeros, a point at either end, and lengths around 18
  // characters and 10 significant digits, where a short way may give up.
  for (const char* edge : {"0",
                           "00",
                           "0.",
                           ".0",
                           "000.000",
                           "5.",
                           ".5",
                           "007",
                           "0.050",
                           "120.500",
                           "1000000000",
                           "10000000000",
                           "1234567890",
                           "12345678901",
                           "0.000000000000001",
                           "0.0000000000000001",
                           "0.00000000000000001",
                           "000000001234567890",
                           "0000000001234567890",
                           "1234567.890",
                           "1234567.8901",
                           "99999999990000000",
                           "4294967295",
                           "18446744073"}) {
    expect_same(edge);
  }
  // 1 to 19 significant digits at scales across the float range, in both
  // notations, with signs: past the 10th digit the dialogue's truncation
  // and the correctly rounded value part now and then.
  std::uint64_t state = 99;
  const auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 11;
  };
  long checked = 0;
  for (int i = 0; i < 300000; ++i) {
    const int digits = 1 + int(next() % 19);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += char('0' + (d == 0 ? 1 + next() % 9 : next() % 10));
    const int exponent = int(next() % 76) - 40;
    const char* sign = next() % 4 == 0 ? "-" : (next() % 4 == 0 ? "+" : "");
    // d1.d2d3...e<exponent>, then the same value with the point moved in
    // plain decimal where that stays short.
    std::snprintf(text, sizeof text, "%s%c.%se%d", sign, mantissa[0], mantissa.c_str() + 1, exponent);
    expect_same(text);
    ++checked;
    if (exponent >= -12 && exponent <= 12) {
      std::string plain = mantissa;
      const int point = 1 + exponent;
      if (point <= 0) {
        plain = "0." + std::string(std::size_t(-point), '0') + plain;
      } else if (point >= int(plain.size())) {
        plain += std::string(std::size_t(point) - plain.size(), '0');
      } else {
        plain.insert(std::size_t(point), ".");
      }
      expect_same(sign + plain);
      ++checked;
    }
  }
  EXPECT_GT(checked, 300000);
}

// Where the dialogue's rule leaves the floats, the batch refuses: above the
// largest float, and nonzero decimals below the smallest (the dialogue's 0).
TEST(ParseReal, OutOfFloatWhereTheDialogueGivesRangeOrZero) {
  for (const char* text : {"3.5e38", "1e39", "340282357000000000000000000000000000000", "7e-46", "1e-45000",
                           "0.000000000000000000000000000000000000000000000000001"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_real(text).kind, real_kind::out_of_float);
  }
  // The smallest subnormal and the largest float are still numbers.
  EXPECT_EQ(parse_real("1.5e-45").value, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(parse_real("3.4028234e38").value, std::numeric_limits<float>::max());
}

}  // namespace
