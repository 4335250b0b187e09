/*
 * Pins down what each region accepts and what its equations are given. One table of bounds drives
 * both judge and range_of, so the verdicts and the published ranges cannot drift apart unnoticed.
 * Separate cases cover the slope answer 99, the order of the characteristics, the valid region
 * numbers and the logarithms from prepare_inputs. Floats are compared exactly throughout, so a
 * change in rounding shows as a failure.
 */
#include "models/characteristics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/site_inputs.h"

namespace {

using enum characteristic;
using enum value_verdict;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Every bound of the applicable ranges, as the region's report table gives it.
struct Bound {
  region_id region;
  characteristic which;
  float lower, upper;  // accepted
  float below, above;  // typed values just outside, refused
};

// Region three has no precip row because its equations do not read it.
constexpr Bound bounds[] = {
    {region_id::one, area, 5.27f, 360.0f, 5.26f, 360.1f}, {region_id::one, slope, 3.7f, 25.9f, 3.6f, 26.0f},
    {region_id::one, precip, 52.0f, 60.0f, 51.9f, 61.0f}, {region_id::two, area, 2.08f, 423.0f, 2.07f, 424.0f},
    {region_id::two, slope, 2.2f, 47.8f, 2.1f, 47.9f},    {region_id::two, precip, 52.0f, 72.0f, 51.9f, 72.1f},
    {region_id::three, area, 3.7f, 510.0f, 3.6f, 510.1f}, {region_id::three, slope, 3.8f, 21.9f, 3.7f, 22.0f},
};

TEST(ApplicableRanges, BothEndsIncludedOnTheSinglePrecisionValue) {
  for (const Bound& b : bounds) {
    SCOPED_TRACE(testing::Message() << "region " << number_of(b.region) << ", characteristic "
                                    << static_cast<int>(b.which));
    EXPECT_EQ(judge(b.region, b.which, b.lower), in_range);
    EXPECT_EQ(judge(b.region, b.which, b.upper), in_range);
    // The closest floats outside the range: one step beyond a bound must already be refused, which
    // a comparison with a tolerance would miss.
    EXPECT_EQ(judge(b.region, b.which, std::nextafter(b.lower, 0.0f)), below_range);
    EXPECT_EQ(judge(b.region, b.which, std::nextafter(b.upper, inf)), above_range);
    EXPECT_EQ(judge(b.region, b.which, b.below), below_range);
    EXPECT_EQ(judge(b.region, b.which, b.above), above_range);
    EXPECT_EQ(judge(b.region, b.which, 0.0f), below_range);
    EXPECT_EQ(judge(b.region, b.which, -inf), below_range);
    // Its magnitude is in range, so a judge that dropped the sign would accept it.
    EXPECT_EQ(judge(b.region, b.which, -b.upper), below_range);
    EXPECT_EQ(judge(b.region, b.which, inf), above_range);
    // NaN fails every comparison, so it needs a verdict of its own rather than falling to one
    // side.
    EXPECT_EQ(judge(b.region, b.which, nan), not_a_number);
    const applicable_range range = range_of(b.region, b.which);
    EXPECT_EQ(range.lower, b.lower);
    EXPECT_EQ(range.upper, b.upper);
  }
}

// Only the exact value 99 is the special answer: its two neighbouring floats are judged as
// ordinary slopes, above region two's upper bound of 47.8.
TEST(ApplicableRanges, SlopeNinetyNineIsNotApplicableInRegionTwoOnly) {
  struct Case {
    region_id region;
    float value;
    value_verdict want;
  };
  const Case cases[] = {
      {region_id::two, 99.0f, not_applicable},
      {region_id::two, 98.0f, above_range},
      {region_id::two, std::nextafter(99.0f, 200.0f), above_range},
      {region_id::two, std::nextafter(99.0f, 0.0f), above_range},
      {region_id::two, 100.0f, above_range},
      {region_id::one, 99.0f, above_range},
      {region_id::three, 99.0f, above_range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "region " << number_of(c.region) << ", slope " << c.value);
    EXPECT_EQ(judge(c.region, slope, c.value), c.want);
  }
  // The special answer belongs to slope alone: as an area 99 lies within 2.08 to 423, and as a
  // precipitation index it is simply above 72.
  EXPECT_EQ(judge(region_id::two, area, 99.0f), in_range);
  EXPECT_EQ(judge(region_id::two, precip, 99.0f), above_range);
}

TEST(ApplicableRanges, EachRegionAsksForItsCharacteristicsInOrder) {
  const auto one = characteristics_of(region_id::one);
  const auto three = characteristics_of(region_id::three);
  // Asserted, not expected, because the indexing below would run past a shorter span.
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0], area);
  EXPECT_EQ(one[1], slope);
  EXPECT_EQ(one[2], precip);
  EXPECT_EQ(characteristics_of(region_id::two).size(), 3u);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[1], slope);
}

TEST(RegionNumbers, OnlyOneTwoAndThreeAreRegions) {
  EXPECT_EQ(region_of(1), region_id::one);
  EXPECT_EQ(region_of(2), region_id::two);
  EXPECT_EQ(region_of(3), region_id::three);
  // 4294967297 is 2^32 + 1, which becomes 1 if it is cut to 32 bits before the test, and would
  // then pass for region one.
  for (const std::int64_t other : {0LL, -1LL, 4LL, 99LL, -2147483648LL, 4294967297LL}) {
    EXPECT_FALSE(region_of(other).has_value()) << other;
  }
}

// Region one's logarithms stay 0. Region two takes the precipitation index less 50, so 60 gives
// log10(10) = 1; its slope 99 becomes 0 while lslope is still log10(99). Region three takes area
// and slope only, so a NaN precipitation index leaves lprecip at 0.
TEST(SiteInputs, LogarithmsAsTheEquationsReadThem) {
  struct Case {
    region_id region;
    site_characteristics site;
    site_inputs want;
  };
  // log10 of the 32-bit values at double precision, rounded to 32 bits:
  // log10(99) = 1.99563519...
  const Case cases[] = {
      {region_id::one, {100.0f, 10.0f, 56.0f}, {100.0f, 10.0f, 56.0f, 0.0f, 0.0f, 0.0f}},
      {region_id::two, {100.0f, 10.0f, 60.0f}, {100.0f, 10.0f, 60.0f, 2.0f, 1.0f, 1.0f}},
      {region_id::two, {100.0f, 99.0f, 55.0f}, {100.0f, 0.0f, 55.0f, 2.0f, 1.9956352f, float(std::log10(5.0))}},
      {region_id::three, {1000.0f, 100.0f, nan}, {1000.0f, 100.0f, nan, 3.0f, 2.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "region " << number_of(c.region) << ", slope " << c.site.slope);
    const site_inputs got = prepare_inputs(c.region, c.site);
    // The precipitation index itself is not compared: the last case holds NaN there, which does
    // not equal itself.
    EXPECT_EQ(got.area, c.want.area);
    EXPECT_EQ(got.slope, c.want.slope);
    EXPECT_EQ(got.larea, c.want.larea);
    EXPECT_EQ(got.lslope, c.want.lslope);
    EXPECT_EQ(got.lprecip, c.want.lprecip);
  }
}

}  // namespace
