#include "batch/site_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "models/figures_test_support.h"

namespace {

struct RefusedCase {
  site_fields fields;
  const char* status;
};

const RefusedCase refused_cases[] = {
    // The region.
    {{"4", "100", "10", "60"}, "region must be 1, 2 or 3, not \"4\""},
    {{"0", "100", "10", "60"}, "region must be 1, 2 or 3, not \"0\""},
    {{"99", "100", "10", "60"}, "region must be 1, 2 or 3, not \"99\""},
    {{"2.0", "100", "10", "60"}, "region must be 1, 2 or 3, not \"2.0\""},
    {{" two ", "100", "10", "60"}, "region must be 1, 2 or 3, not \"two\""},
    {{"", "100", "10", "60"}, "region must be 1, 2 or 3, not empty"},
    {{"  ", "abc", "", ""}, "region must be 1, 2 or 3, not empty"},
    // Not numbers.
    {{"1", "12a", "10", "56"}, "area \"12a\" is not a number"},
    {{"3", "100", "inf", ""}, "slope \"inf\" is not a number"},
    {{"2", "100", "10", "nan"}, "precip \"nan\" is not a number"},
    {{"2", "100", "10", " 6 0 "}, "precip \"6 0\" is not a number"},
    // Empty where the region needs a value.
    {{"1", "100", "10", ""}, "precip is empty, region 1 needs it"},
    {{"2", "100", "10", " "}, "precip is empty, region 2 needs it"},
    {{"3", "", "10", ""}, "area is empty, region 3 needs it"},
    // Out of range: region 1.
    {{"1", "5.26", "10", "56"}, "area 5.26 is out of range: region 1 takes 5.27 to 360"},
    {{"1", "360.1", "10", "56"}, "area 360.1 is out of range: region 1 takes 5.27 to 360"},
    {{"1", "100", "3.6", "56"}, "slope 3.6 is out of range: region 1 takes 3.7 to 25.9"},
    {{"1", "100", "26", "56"}, "slope 26 is out of range: region 1 takes 3.7 to 25.9"},
    {{"1", "100", "99", "56"}, "slope 99 is out of range: region 1 takes 3.7 to 25.9"},
    {{"1", "100", "10", "51.9"}, "precip 51.9 is out of range: region 1 takes 52 to 60"},
    {{"1", "100", "10", "61"}, "precip 61 is out of range: region 1 takes 52 to 60"},
    // Region 2, whose slope also takes 99.
    {{"2", "2.07", "10", "60"}, "area 2.07 is out of range: region 2 takes 2.08 to 423"},
    {{"2", "424", "10", "60"}, "area 424 is out of range: region 2 takes 2.08 to 423"},
    {{"2", "100", "2.1", "60"}, "slope 2.1 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "47.9", "60"}, "slope 47.9 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "98", "60"}, "slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "100", "60"}, "slope 100 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "0", "60"}, "slope 0 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "-99", "60"}, "slope -99 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
    {{"2", "100", "10", "51.9"}, "precip 51.9 is out of range: region 2 takes 52 to 72"},
    {{"2", "100", "10", "72.1"}, "precip 72.1 is out of range: region 2 takes 52 to 72"},
    // Region 3.
    {{"3", "3.6", "10", ""}, "area 3.6 is out of range: region 3 takes 3.7 to 510"},
    {{"3", "511", "10", ""}, "area 511 is out of range: region 3 takes 3.7 to 510"},
    {{"3", "100", "3.7", ""}, "slope 3.7 is out of range: region 3 takes 3.8 to 21.9"},
    {{"3", "100", "22", ""}, "slope 22 is out of range: region 3 takes 3.8 to 21.9"},
    {{"3", "-100", "10", ""}, "area -100 is out of range: region 3 takes 3.7 to 510"},
    // Too large or too small for a float: out of range, as given.
    {{"3", "1e39", "10", ""}, "area 1e39 is out of range: region 3 takes 3.7 to 510"},
    {{"3", "100", "1e-50", ""}, "slope 1e-50 is out of range: region 3 takes 3.8 to 21.9"},
    // Every refusal of a row, in the dialogue's order of questions; the
    // value is shown without the blanks around it.
    {{"2", " 0 ", "x", ""},
     "area 0 is out of range: region 2 takes 2.08 to 423; slope \"x\" is not a number; precip is empty, region 2 needs it"},
};

TEST(EstimateSite, RefusedRows) {
  for (const RefusedCase& c : refused_cases) {
    SCOPED_TRACE(testing::Message() << "region [" << c.fields.region << "] area [" << c.fields.area << "] slope ["
                                    << c.fields.slope << "] precip [" << c.fields.precip << "]");
    site_results results{};
    std::string status = "left over";
    EXPECT_FALSE(estimate_site(c.fields, results, status));
    EXPECT_EQ(status, c.status);
  }
}

struct EstimatedCase {
  site_fields fields;
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

// Rows of the region tables; the fields as a file might give them.
const EstimatedCase estimated_cases[] = {
    {{"1", "100", "10", "56"}, 0.91, 0.2141, 3.868, 0, 0, 0},
    {{"1", "360", "25.9", "60"}, 7.608, 1.791, 32.31, 2.936, 0.1226, 70.32},
    {{"2", "100", "10", "60"}, 17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
    {{"2", "10", "99", "55"}, 1.381, 0.3877, 4.638, 0, 0, 0},
    {{"2", "10", "9.9e1", "55"}, 1.381, 0.3877, 4.638, 0, 0, 0},
    {{"3", "100", "10", ""}, 9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
    {{" +3 ", " 1e2 ", "10.000", "not read in region 3"}, 9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
};

TEST(EstimateSite, EstimatedRows) {
  for (const EstimatedCase& c : estimated_cases) {
    SCOPED_TRACE(testing::Message() << "region [" << c.fields.region << "] area [" << c.fields.area << "] slope ["
                                    << c.fields.slope << "] precip [" << c.fields.precip << "]");
    site_results r{};
    std::string status;
    ASSERT_TRUE(estimate_site(c.fields, r, status));
    EXPECT_EQ(status, "ok");
    expect_4_figures(r.q72, c.q72, "q72");
    expect_4_figures(r.q72lo, c.q72lo, "q72lo");
    expect_4_figures(r.q72hi, c.q72hi, "q72hi");
    expect_4_figures(r.q710, c.q710, "q710");
    expect_4_figures(r.q710lo, c.q710lo, "q710lo");
    expect_4_figures(r.q710hi, c.q710hi, "q710hi");
  }
}

TEST(EstimateSite, EachRowStandsAlone) {
  // A region 3 row after a region 2 row and after a refused row gives what it
  // gives alone.
  site_results alone{}, after{};
  std::string status;
  ASSERT_TRUE(estimate_site({"3", "100", "10", ""}, alone, status));
  ASSERT_TRUE(estimate_site({"2", "100", "99", "60"}, after, status));
  EXPECT_FALSE(estimate_site({"1", "100", "10", "61"}, after, status));
  ASSERT_TRUE(estimate_site({"3", "100", "10", ""}, after, status));
  EXPECT_EQ(after.q72, alone.q72);
  EXPECT_EQ(after.q710hi, alone.q710hi);
}

TEST(EstimateSite, Region2SlopeNotApplicable) {
  site_results r{};
  std::string status;
  ASSERT_TRUE(estimate_site({"2", "10", "99", "55"}, r, status));
  EXPECT_EQ(r.q710, 0.0f);
  EXPECT_EQ(r.q710lo, 0.0f);
  EXPECT_EQ(r.q710hi, 0.0f);
}

// Numbers given directly read as the batch reads their shortest text.
TEST(EstimateNumbers, RefusalsReadAsTheBatchs) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    long long region;
    float area, slope, precip;
    const char* status;
  };
  const Case cases[] = {
      {4, 100.0f, 10.0f, 60.0f, "region must be 1, 2 or 3, not \"4\""},
      {-1, 100.0f, 10.0f, 60.0f, "region must be 1, 2 or 3, not \"-1\""},
      {2, 100.0f, 10.0f, nan, "precip is empty, region 2 needs it"},
      {3, 900.0f, 10.0f, nan, "area 900 is out of range: region 3 takes 3.7 to 510"},
      {2, 2.07f, 98.0f, 60.0f,
       "area 2.07 is out of range: region 2 takes 2.08 to 423; "
       "slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
      {1, 100.0f, 10.0f, 56.0f, "ok"},
      {3, 100.0f, 10.0f, nan, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    site_results numbers{};
    std::string status;
    EXPECT_EQ(estimate_numbers(c.region, c.area, c.slope, c.precip, numbers, status),
              std::string_view(c.status) == "ok");
    EXPECT_EQ(status, c.status);
  }
  site_results from_numbers{}, from_text{};
  std::string status;
  ASSERT_TRUE(estimate_numbers(2, 10.0f, 99.0f, 55.0f, from_numbers, status));
  ASSERT_TRUE(estimate_site({"2", "10", "99", "55"}, from_text, status));
  EXPECT_EQ(from_numbers.q72hi, from_text.q72hi);
  EXPECT_EQ(from_numbers.q710, 0.0f);
}

TEST(EstimateSite, ColumnNames) {
  EXPECT_EQ(column_name(characteristic::area), "area");
  EXPECT_EQ(column_name(characteristic::slope), "slope");
  EXPECT_EQ(column_name(characteristic::precip), "precip");
}

}  // namespace
