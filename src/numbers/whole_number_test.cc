#include "numbers/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace {

using verdict = whole_conversion::verdict;

struct value_case {
  const char* typed;
  std::int32_t want;
};

constexpr value_case value_cases[] = {
    {"2", 2},
    {"+2", 2},
    {"02", 2},
    {"-2", -2},
    {"-", 0},
    {"+", 0},
    {"0", 0},
    {"-0", 0},
    {"--3", -3},  // any "-" among the leading signs makes it negative
    {"0-3", -3},
    {"+-+3", -3},
    {"100", 100},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"0000000000002147483647", 2147483647},  // leading zeros are not significant
    {"1000000000", 1000000000},
};

TEST(whole_number, converts_values) {
  for (const value_case& c : value_cases) {
    const whole_conversion got = convert_whole(c.typed);
    ASSERT_EQ(got.kind, verdict::accepted) << c.typed;
    EXPECT_EQ(got.number, c.want) << c.typed;
  }
}

constexpr const char* out_of_range_cases[] = {
    "2147483648", "-2147483649", "99999999999", "4294967296", "10000000000", "-10000000000",
};

TEST(whole_number, refuses_magnitudes_beyond_32_bits) {
  for (const char* typed : out_of_range_cases) {
    EXPECT_EQ(convert_whole(typed).kind, verdict::out_of_range) << typed;
  }
}

struct fault_case {
  const char* typed;
  char named;
  std::uint64_t index;
};

constexpr fault_case fault_cases[] = {
    {"2.0", '.', 1}, {"2.", '.', 1},
    {"2e1", 'e', 1}, {"two", 't', 0},
    {"5-", '-', 1},  {"5+", '+', 1},
    {".5", '.', 0},  {"a*5", 'a', 0},
    {"3*5", '*', 1},                              // a second asterisk reaches the conversion as a character
    {"00x", 'x', 2}, {"123456789012x", 'x', 12},  // found even after too many digits
};

TEST(whole_number, names_the_refused_character) {
  for (const fault_case& c : fault_cases) {
    const whole_conversion got = convert_whole(c.typed);
    ASSERT_EQ(got.kind, verdict::bad_character) << c.typed;
    EXPECT_EQ(got.fault.named, c.named) << c.typed;
    EXPECT_EQ(got.fault.index, c.index) << c.typed;
  }
}

// A value of millions of characters, fed one by one: the scan holds only
// counters, and the index of a late fault is still exact.
TEST(whole_number, scans_very_long_values) {
  static_assert(std::is_trivially_copyable_v<whole_number_scan>);
  constexpr std::uint64_t zeros = 3000000;

  whole_number_scan padded;
  EXPECT_TRUE(padded.feed('-'));
  for (std::uint64_t i = 0; i < zeros; ++i) ASSERT_TRUE(padded.feed('0'));
  for (const char c : std::string("2147483648")) ASSERT_TRUE(padded.feed(c));
  EXPECT_EQ(padded.finish(), std::optional<std::int32_t>(-2147483647 - 1));

  whole_number_scan long_digits;
  EXPECT_TRUE(long_digits.feed('7'));
  for (std::uint64_t i = 0; i < zeros; ++i) ASSERT_TRUE(long_digits.feed('0'));
  EXPECT_EQ(long_digits.finish(), std::nullopt);
  EXPECT_FALSE(long_digits.feed('.'));
  EXPECT_EQ(long_digits.fault().named, '.');
  EXPECT_EQ(long_digits.fault().index, zeros + 1);
}

}  // namespace
