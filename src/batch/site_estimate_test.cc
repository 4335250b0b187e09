/*
 * Runs estimate_site over two tables of rows, comparing refused ones by their whole status text
 * and estimated ones by their six results to four figures. Two further tests make calls in a row
 * or look at one special slope, and read c1 afterwards, because a value left there by one site
 * could slip into the next. c1 outlives each call, so what those tests assert depends on the order
 * of the calls inside them. The last test pins the column names.
 */
#include "batch/site_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "models/figures_test_support.h"
#include "models/site_record.h"

namespace {

// A row and the exact status it must get. The views point into string literals, which last as long
// as the program, so the table owns no text.
struct RefusedCase {
  site_fields fields;
  const char* status;
};

// The limits themselves belong to a range, so many rows sit one small step beyond them: 5.26 and
// 360.1 against 5.27 to 360. A row without a usable region expects that one refusal alone, even
// with area "abc", since the region decides which ranges and columns apply. With a usable region
// the refusals of all its columns are joined.
const RefusedCase refused_cases[] = {
    // The region.
    {{"4", "100", "10", "60"}, "region must be 1, 2 or 3, not \"4\""},
    {{"0", "100", "10", "60"}, "region must be 1, 2 or 3, not \"0\""},
    {{"99", "100", "10", "60"}, "region must be 1, 2 or 3, not \"99\""},
    {{"2.5", "100", "10", "60"}, "region must be 1, 2 or 3, not \"2.5\""},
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

// The expectations here do not stop the loop, so one run shows every row that fails.
TEST(EstimateSite, RefusedRows) {
  for (const RefusedCase& c : refused_cases) {
    // The brackets make blanks visible, so an empty field can be told from one that holds only
    // blanks.
    SCOPED_TRACE(testing::Message() << "region [" << c.fields.region << "] area [" << c.fields.area << "] slope ["
                                    << c.fields.slope << "] precip [" << c.fields.precip << "]");
    site_results results{};
    // Text from before must be gone afterwards: a status that was appended to instead of replaced
    // would begin with these words and fail the comparison.
    std::string status = "left over";
    EXPECT_FALSE(estimate_site(c.fields, results, status));
    EXPECT_EQ(status, c.status);
  }
}

// The expected values are written to about four figures while the calls give floats, so plain
// equality would be too strict. Zeros for the three q710 values are expected both in region 1
// (area 100, slope 10, precip 56) and in region 2 with slope 99.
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
    // A refused row has no results to compare, so the test ends here instead of reporting six
    // misleading differences.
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

// Only a region that reads precip can leave one behind, so the region 2 row with 60 has to come
// first; a 0 after the region 3 row then shows a reset and not merely a fresh start.
TEST(EstimateSite, TheRecordStartsEmptyForEveryRow) {
  site_results r{};
  std::string status;
  ASSERT_TRUE(estimate_site({"2", "100", "99", "60"}, r, status));
  // The region 3 row leaves precip, lprecip unwritten: they must not be the
  // region 2 row's.
  ASSERT_TRUE(estimate_site({"3", "100", "10", ""}, r, status));
  EXPECT_EQ(c1.precip, 0.0f);
  EXPECT_EQ(c1.lprecip, 0.0f);
  EXPECT_EQ(c1.area, 100.0f);
  // The base 10 logarithm of 100 is exactly 2, so equality needs no tolerance.
  EXPECT_EQ(c1.larea, 2.0f);
  EXPECT_EQ(c1.outflag, 0);

  // A refused row does not leave its values for the next.
  EXPECT_FALSE(estimate_site({"1", "100", "10", "61"}, r, status));
  // Region 3 again, so that a precip of 61 kept from the refused region 1 row would show in the
  // next check.
  ASSERT_TRUE(estimate_site({"3", "50", "5", ""}, r, status));
  EXPECT_EQ(c1.precip, 0.0f);
}

// The stored slope is 0 while the stored logarithm is still that of 99. A change to the storing
// has to keep both halves, as a logarithm taken from the stored 0 would be minus infinity.
TEST(EstimateSite, Region2SlopeNotApplicableAsTheDialogueStoresIt) {
  site_results r{};
  std::string status;
  ASSERT_TRUE(estimate_site({"2", "10", "99", "55"}, r, status));
  EXPECT_EQ(c1.slope, 0.0f);
  // The logarithm is taken in double and then narrowed, about 1.9956; one computed in float could
  // differ in the last bit and fail this equality.
  EXPECT_EQ(c1.lslope, float(std::log10(99.0)));
  EXPECT_EQ(r.q710, 0.0f);
  EXPECT_EQ(r.q710lo, 0.0f);
  EXPECT_EQ(r.q710hi, 0.0f);
}

// The refusals expected above use these same words for the columns, so a new name here calls for
// new texts there.
TEST(EstimateSite, ColumnNames) {
  EXPECT_EQ(column_name(characteristic::area), "area");
  EXPECT_EQ(column_name(characteristic::slope), "slope");
  EXPECT_EQ(column_name(characteristic::precip), "precip");
}

}  // namespace
