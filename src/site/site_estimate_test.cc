/*
 * Checks the path from a site's fields, or its numbers, to its six results, status and note,
 * through the two public entry points estimate_site and estimate_numbers. Small helpers give each
 * call a new site_outcome and default options, with extrapolation switched on where a test asks
 * for it. Refusals are table driven and compared as whole strings, so the wording, the order of
 * the reasons and the "; " between them are part of what is tested. Estimates are compared with
 * figures from the region tables or with the equations worked out here in double precision, and
 * weighted basins with the same figures combined by hand.
 */
#include "site/site_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "models/figures_test_support.h"

namespace {

// The results and status of a site, as the batch writes them.
bool results_of(const site_fields& fields, region_estimates& results, std::string& status) {
  // A new outcome for each call, so nothing can reach a later case through its strings or results.
  // On a refusal `results` receives the zeroed estimates that start_outcome sets, so a caller has
  // to look at the returned flag before it reads them.
  site_outcome outcome;
  estimate_site(fields, {}, outcome);
  results = outcome.results;
  status = outcome.status;
  return outcome.estimated;
}

bool results_of_numbers(long long region, float area, float slope, float precip, region_estimates& results,
                        std::string& status) {
  // The nullptr for the shares selects the branch that needs a region number; the plain long long
  // becomes an engaged optional, so the "region not given" refusal cannot arise through this
  // helper.
  site_outcome outcome;
  estimate_numbers(region, area, slope, precip, nullptr, {}, outcome);
  results = outcome.results;
  status = outcome.status;
  return outcome.estimated;
}

// A case names the first four fields of site_fields by position: region, area, slope, precip. The
// rest keep their defaults, no shares and has_precip_column true, which is why an empty precip is
// expected to read "precip is empty" and not "the file has no column precip".
struct RefusedCase {
  site_fields fields;
  const char* status;
};

// A bad region returns before any value is judged, so the row with region "  " and area "abc"
// reports the region alone. "nan" is a missing-value marker and reads as empty, while "inf" is not
// one and is quoted as not a number. For a number given as text the refusal shows the field's own
// text, so 1e39 stays "1e39" although no float can hold it.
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
    {{"2", "100", "10", "nan"}, "precip is empty, region 2 needs it"},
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
     "area 0 is out of range: region 2 takes 2.08 to 423; slope \"x\" is not a number; precip is empty, region 2 needs "
     "it"},
};

TEST(EstimateSite, RefusedRows) {
  for (const RefusedCase& c : refused_cases) {
    // The brackets make blanks around a field visible in a failure message, which matters for
    // cases such as " two " and " 6 0 ".
    SCOPED_TRACE(testing::Message() << "region [" << c.fields.region << "] area [" << c.fields.area << "] slope ["
                                    << c.fields.slope << "] precip [" << c.fields.precip << "]");
    region_estimates results{};
    // Starts non-empty so that the comparison below can match only a status that the call has
    // assigned.
    std::string status = "left over";
    EXPECT_FALSE(results_of(c.fields, results, status));
    EXPECT_EQ(status, c.status);
  }
}

// Stands in the table for a result that must not be estimated.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct EstimatedCase {
  // Region 1's zeros and figures for Q(7,10) both follow from its zero-flow probability. For 100,
  // 10, 56, z = 0.247 - 1.1 + 0.603 + 0.978 = 0.728 and P = 0.326, above 0.1, so Q(7,10) and its
  // limits are 0. For 360, 25.9, 60, z = 2.981 and P = 0.048, so the equation's value stands.
  site_fields fields;
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

// Rows of the region tables; the fields as a file might give them.
const EstimatedCase estimated_cases[] = {
    {{"1", "100", "10", "56"}, 0.91, 0.2141, 3.868, 0, 0, 0},
    {{"1", "360", "25.9", "60"}, 7.608, 1.791, 32.31, 2.936, 0.1226, 70.32},
    {{"2", "100", "10", "60"}, 17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
    {{"2", "10", "99", "55"}, 1.381, 0.3877, 4.638, nan, nan, nan},
    {{"2", "10", "9.9e1", "55"}, 1.381, 0.3877, 4.638, nan, nan, nan},
    {{"3", "100", "10", ""}, 9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
    {{" +3 ", " 1e2 ", "10.000", "not read in region 3"}, 9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
};

TEST(EstimateSite, EstimatedRows) {
  for (const EstimatedCase& c : estimated_cases) {
    SCOPED_TRACE(testing::Message() << "region [" << c.fields.region << "] area [" << c.fields.area << "] slope ["
                                    << c.fields.slope << "] precip [" << c.fields.precip << "]");
    region_estimates r{};
    std::string status;
    // ASSERT, not EXPECT: the results of a refused row are zeros, and comparing them would bury
    // the real cause under six more failures. It also ends the test at that row.
    ASSERT_TRUE(results_of(c.fields, r, status));
    EXPECT_EQ(status, "ok");
    expect_site_results(r, {c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
  }
}

TEST(EstimateSite, EachRowStandsAlone) {
  // A region 3 row after a region 2 row and after a refused row gives what it
  // gives alone.
  region_estimates alone{}, after{};
  std::string status;
  ASSERT_TRUE(results_of({"3", "100", "10", ""}, alone, status));
  // Slope 99 leaves NaN in this row's Q(7,10). If that were carried into the last row, the
  // comparison of q710.upper would fail, since NaN equals nothing.
  ASSERT_TRUE(results_of({"2", "100", "99", "60"}, after, status));
  // Precip 61 is above region 1's 60, so this is the refused row; it goes through the same
  // estimator between the two region 3 calls.
  EXPECT_FALSE(results_of({"1", "100", "10", "61"}, after, status));
  ASSERT_TRUE(results_of({"3", "100", "10", ""}, after, status));
  // Exact equality, not a tolerance: the same input through the same arithmetic has to give the
  // same float.
  EXPECT_EQ(after.q72.value, alone.q72.value);
  EXPECT_EQ(after.q710.upper, alone.q710.upper);
}

TEST(EstimateSite, Region2SlopeNotApplicable) {
  region_estimates r{};
  std::string status;
  // The row still counts as estimated. estimate_planned clears q710_estimated when it puts in the
  // NaNs, and not_finite then skips Q(7,10); without that flag the NaNs would turn the row into a
  // "no finite result" refusal.
  ASSERT_TRUE(results_of({"2", "10", "99", "55"}, r, status));
  // Not estimated, rather than the equations' 0 of a site without flow.
  EXPECT_TRUE(std::isnan(r.q710.value));
  EXPECT_TRUE(std::isnan(r.q710.lower));
  EXPECT_TRUE(std::isnan(r.q710.upper));
}

// Numbers given directly read as the batch reads their shortest text.
TEST(EstimateNumbers, RefusalsReadAsTheBatchs) {
  // from_number turns NaN into an empty value, the counterpart of an empty field in a file.
  constexpr float no_value = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    long long region;
    float area, slope, precip;
    const char* status;
  };
  // The floats are expected back as their shortest decimal text: 2.07f has to print as 2.07, not
  // as the longer expansion of the nearest float. The -1 goes through the to_chars branch for the
  // region, which keeps the sign.
  const Case cases[] = {
      {4, 100.0f, 10.0f, 60.0f, "region must be 1, 2 or 3, not \"4\""},
      {-1, 100.0f, 10.0f, 60.0f, "region must be 1, 2 or 3, not \"-1\""},
      {2, 100.0f, 10.0f, no_value, "precip is empty, region 2 needs it"},
      {3, 900.0f, 10.0f, no_value, "area 900 is out of range: region 3 takes 3.7 to 510"},
      {2, 2.07f, 98.0f, 60.0f,
       "area 2.07 is out of range: region 2 takes 2.08 to 423; "
       "slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
      {1, 100.0f, 10.0f, 56.0f, "ok"},
      {3, 100.0f, 10.0f, no_value, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    region_estimates numbers{};
    std::string status;
    // The expected flag is derived from the expected status, so one table can hold both refused
    // and estimated sites.
    EXPECT_EQ(results_of_numbers(c.region, c.area, c.slope, c.precip, numbers, status),
              std::string_view(c.status) == "ok");
    EXPECT_EQ(status, c.status);
  }
  region_estimates from_numbers{}, from_text{};
  std::string status;
  ASSERT_TRUE(results_of_numbers(2, 10.0f, 99.0f, 55.0f, from_numbers, status));
  ASSERT_TRUE(results_of({"2", "10", "99", "55"}, from_text, status));
  // Both entry points end in estimate_given, and "10", "99" and "55" parse to exactly these
  // floats, so the results must match to the last bit.
  EXPECT_EQ(from_numbers.q72.upper, from_text.q72.upper);
  EXPECT_TRUE(std::isnan(from_numbers.q710.value));
}

site_outcome outcome_of(const site_fields& fields, bool extrapolate = false) {
  site_outcome outcome;
  // The braces set the first member of estimate_options by position, which is `extrapolate`;
  // decimal_comma stays false. Putting another bool in front of it would change what these tests
  // switch on, with no compile error.
  estimate_site(fields, estimate_options{extrapolate}, outcome);
  return outcome;
}

// The equations of each region, by hand at double precision.
double r1_q72(double area) { return 0.35 + 5.6e-05 * area * area; }
// Precip enters as its excess over 50, so the power's base is 0 at precip 50 and negative below.
// Example: area 100, precip 60 gives 0.045 · 45.71 · 8.710 = 17.91, the figure in the table above.
// Slope is not a term, which is why a slope of 99 still leaves Q(7,2) estimated.
double r2_q72(double area, double precip) { return 0.045 * std::pow(area, 0.83) * std::pow(precip - 50, 0.94); }
// Here slope is a factor, so "not applicable" leaves nothing to compute with. Example: area 100,
// slope 10, precip 60 gives 0.0015 · 166.0 · 4.266 · 14.79 = 15.71.
double r2_q710(double area, double slope, double precip) {
  return 0.0015 * std::pow(area, 1.11) * std::pow(slope, 0.63) * std::pow(precip - 50, 1.17);
}
// Region 3's equations take no precip, so its rows can leave it empty. Example: area 100, slope 10
// gives 0.0008 · 398.1 · 28.84 = 9.185.
double r3_q72(double area, double slope) { return 0.0008 * std::pow(area, 1.3) * std::pow(slope, 1.46); }
double r3_q710(double area, double slope) { return 1.6e-05 * std::pow(area, 1.58) * std::pow(slope, 2.31); }

TEST(Extrapolation, ValuesJustOutsideEveryRange) {
  struct Case {
    site_fields fields;
    const char* refused;  // without the option
    const char* note;     // with it
  };
  // Each site is run twice, refused without the option and estimated with it. The last one has two
  // values outside: the refusals are joined by "; ", the parts of the note by ", ".
  const Case cases[] = {
      {{"1", "5.26", "10", "56"},
       "area 5.26 is out of range: region 1 takes 5.27 to 360",
       "extrapolated: area 5.26 is below region 1's 5.27 by 0.01"},
      {{"1", "100", "26", "56"},
       "slope 26 is out of range: region 1 takes 3.7 to 25.9",
       "extrapolated: slope 26 is above region 1's 25.9 by 0.1"},
      {{"1", "360", "25.9", "61"},
       "precip 61 is out of range: region 1 takes 52 to 60",
       "extrapolated: precip 61 is above region 1's 60 by 1"},
      {{"2", "424", "10", "60"},
       "area 424 is out of range: region 2 takes 2.08 to 423",
       "extrapolated: area 424 is above region 2's 423 by 1"},
      {{"2", "100", "2.1", "60"},
       "slope 2.1 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable",
       "extrapolated: slope 2.1 is below region 2's 2.2 by 0.1"},
      {{"2", "100", "10", "51.9"},
       "precip 51.9 is out of range: region 2 takes 52 to 72",
       "extrapolated: precip 51.9 is below region 2's 52 by 0.1"},
      {{"3", "3.6", "22", ""},
       "area 3.6 is out of range: region 3 takes 3.7 to 510; slope 22 is out of range: region 3 takes 3.8 to 21.9",
       "extrapolated: area 3.6 is below region 3's 3.7 by 0.1, slope 22 is above region 3's 21.9 by 0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const site_outcome refused = outcome_of(c.fields);
    EXPECT_FALSE(refused.estimated);
    EXPECT_EQ(refused.status, c.refused);
    const site_outcome got = outcome_of(c.fields, true);
    // Streams the status so that an unexpected refusal explains itself.
    ASSERT_TRUE(got.estimated) << got.status;
    EXPECT_EQ(got.status, "extrapolated");
    const std::string note = got.note;
    // Only the end is compared, because other notes may come first. Region 1 with area 5.26, slope
    // 10, precip 56 has z = 0.494 and P = 0.38, so its note opens with the zero Q(7,10).
    // note_extrapolated is called last, so its part closes the note.
    EXPECT_TRUE(note.ends_with(std::string(c.note) + "; intervals withheld")) << note;
    EXPECT_TRUE(std::isfinite(got.results.q72.value));
    // One value outside a range withholds all four limits, those of Q(7,2) as well as those of
    // Q(7,10).
    for (const float limit :
         {got.results.q72.lower, got.results.q72.upper, got.results.q710.lower, got.results.q710.upper}) {
      EXPECT_TRUE(std::isnan(limit));
    }
  }
}

TEST(Extrapolation, TheEquationsOutsideTheirRanges) {
  const site_outcome r1 = outcome_of({"1", "400", "10", "56"}, true);
  expect_4_figures(r1.results.q72.value, r1_q72(400), "region 1 q72");
  // z = 400·0.00247 - 1.1 + 10·0.0603 + 6·0.163 = 1.469, P = 1/(1 + e^z) = 0.1871.
  EXPECT_EQ(r1.results.q710.value, 0.0f);
  // P lies between the two thresholds, 0.1 and 0.5, so Q(7,10) is zero while Q(7,2) keeps its
  // value, 0.35 + 5.6e-05 · 400² = 9.31.
  EXPECT_NEAR(r1.p_zero, 0.1871, 1e-4);
  EXPECT_EQ(r1.note,
            "Q(7,10) is zero: zero-flow probability 0.19 exceeds 0.1; "
            "extrapolated: area 400 is above region 1's 360 by 40; intervals withheld");

  const site_outcome r2 = outcome_of({"2", "500", "10", "60"}, true);
  expect_4_figures(r2.results.q72.value, r2_q72(500, 60), "region 2 q72");
  // About 94, above the Q(7,2) of about 68: the two equations cross at this site, which is allowed
  // and adds a note, not a refusal.
  expect_4_figures(r2.results.q710.value, r2_q710(500, 10, 60), "region 2 q710");

  const site_outcome r3 = outcome_of({"3", "900", "10", ""}, true);
  expect_4_figures(r3.results.q72.value, r3_q72(900, 10), "region 3 q72");
  expect_4_figures(r3.results.q710.value, r3_q710(900, 10), "region 3 q710");
  // The whole note can be compared here: region 3 has no zero-flow part, and Q(7,10), about 152,
  // stays below Q(7,2), about 160, so no crossing is noted.
  EXPECT_EQ(r3.note, "extrapolated: area 900 is above region 3's 510 by 390; intervals withheld");

  // In range, the option changes nothing.
  const site_outcome plain = outcome_of({"3", "100", "10", ""}, true);
  // "extrapolated" depends on a value having been found outside a range, not on the option being
  // set, so this site also keeps its limits.
  EXPECT_EQ(plain.status, "ok");
  expect_4_figures(plain.results.q72.upper, 23.28, "q72hi");
}

TEST(Extrapolation, ValuesThatCanNeverBeUsedAreRefused) {
  struct Case {
    site_fields fields;
    const char* status;
  };
  // The option helps only a value that usable() accepts. Zero, a negative number and precip 50,
  // which makes the precip term zero, fall through to the ordinary range refusal; 1e39 is refused
  // on its kind before the option is looked at. A bad region and unreadable text are refused
  // either way.
  const Case cases[] = {
      {{"3", "0", "10", ""}, "area 0 is out of range: region 3 takes 3.7 to 510"},
      {{"3", "-5", "10", ""}, "area -5 is out of range: region 3 takes 3.7 to 510"},
      {{"3", "1e39", "10", ""}, "area 1e39 is out of range: region 3 takes 3.7 to 510"},
      {{"2", "100", "10", "50"}, "precip 50 is out of range: region 2 takes 52 to 72"},
      {{"2", "100", "0", "60"}, "slope 0 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable"},
      {{"4", "100", "10", ""}, "region must be 1, 2 or 3, not \"4\""},
      {{"3", "x", "10", ""}, "area \"x\" is not a number"},
  };
  for (const Case& c : cases) {
    const site_outcome got = outcome_of(c.fields, true);
    EXPECT_FALSE(got.estimated) << c.status;
    EXPECT_EQ(got.status, c.status);
  }
}

// The region comes last and defaults to empty, because shares together with a region are refused;
// the one case that wants that refusal passes it.
site_fields across(std::string_view area, std::string_view slope, std::string_view precip, std::string_view pct1,
                   std::string_view pct2, std::string_view pct3, std::string_view region = "") {
  return {region, area, slope, precip, {pct1, pct2, pct3}};
}

TEST(Weighting, TwoRegions) {
  // Region 1 at area 100, slope 10, precip 56 and region 3 at area 100,
  // slope 10, from the region tables, weighted 0.6 and 0.4.
  const site_outcome got = outcome_of(across("100", "10", "56", "60", "", "40"));
  ASSERT_TRUE(got.estimated) << got.status;
  EXPECT_EQ(got.status, "ok");
  // 0.6 · 0.91 + 0.4 · 9.185 = 0.546 + 3.674 = 4.22. The limits are weighted in the same way as
  // the estimates.
  expect_4_figures(got.results.q72.value, 0.6 * 0.91 + 0.4 * 9.185, "q72");
  expect_4_figures(got.results.q72.lower, 0.6 * 0.2141 + 0.4 * 3.351, "q72lo");
  expect_4_figures(got.results.q72.upper, 0.6 * 3.868 + 0.4 * 23.28, "q72hi");
  // Region 1's Q(7,10) is 0 here, so its term drops out, but its weight still counts: the result
  // is 0.4 · 4.722 = 1.889, not 4.722.
  expect_4_figures(got.results.q710.value, 0.4 * 4.722, "q710");
  expect_4_figures(got.results.q710.lower, 0.4 * 0.9838, "q710lo");
  expect_4_figures(got.results.q710.upper, 0.4 * 19.80, "q710hi");
  // Across regions the zero-flow part names its region, since the basin's own Q(7,10) is not zero.
  // It is written while the regions are estimated, the weights after that, hence the order.
  EXPECT_EQ(got.note,
            "region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1; weighted: 60% region 1, 40% region 3");
  // This is region 1's own probability, not multiplied by its share of 0.6.
  EXPECT_NEAR(got.p_zero, 0.3256, 1e-4);
}

TEST(Weighting, ThreeRegions) {
  const site_outcome got = outcome_of(across("100", "10", "56", "50", "30", "20"));
  ASSERT_TRUE(got.estimated) << got.status;
  // 0.455 + 0.3 · 11.08 + 1.837 = 5.62, against a Q(7,10) of about 3.54. Crossing is judged on
  // these weighted values, so the note expected below has no part about it.
  expect_4_figures(got.results.q72.value, 0.5 * 0.91 + 0.3 * r2_q72(100, 56) + 0.2 * 9.185, "q72");
  expect_4_figures(got.results.q710.value, 0.3 * r2_q710(100, 10, 56) + 0.2 * 4.722, "q710");
  EXPECT_EQ(got.note,
            "region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1; "
            "weighted: 50% region 1, 30% region 2, 20% region 3");
}

TEST(Weighting, ARegionUnderOnePercentIsDropped) {
  const site_outcome got = outcome_of(across("100", "10", "56", "0.8", "59.2", "40"));
  ASSERT_TRUE(got.estimated) << got.status;
  // 59.2/99.2 and 40/99.2.
  expect_4_figures(got.results.q72.value, (59.2 * r2_q72(100, 56) + 40 * 9.185) / 99.2, "q72");
  EXPECT_EQ(got.note, "weighted: 59.7% region 2, 40.3% region 3");
  // Region 1's equations did not run, so p_zero keeps the NaN set by start_outcome.
  EXPECT_TRUE(std::isnan(got.p_zero));
  // Region 1's range is not asked of a region that is dropped.
  EXPECT_TRUE(outcome_of(across("400", "10", "56", "0.9", "59.1", "40")).estimated);
}

TEST(Weighting, AllOfTheAreaInOneRegionIsThatRegionsEstimate) {
  const site_outcome alone = outcome_of({"3", "100", "10", ""});
  // In the third basin 0.5 percent is under the limit of 1 and is dropped, and 99.5 / 99.5 makes
  // region 3's weight 1. The empty precip shows that the other two regions are not judged at all,
  // since both would refuse it.
  for (const site_fields& fields : {across("100", "10", "", "", "", "100"), across("100", "10", "", "0", "0", "100"),
                                    across("100", "10", "", "0.5", "", "99.5")}) {
    const site_outcome got = outcome_of(fields);
    ASSERT_TRUE(got.estimated) << got.status;
    // With a weight of 1 the weighting must return region 3's floats unchanged, so equality is
    // exact.
    EXPECT_EQ(got.results.q72.value, alone.results.q72.value);
    EXPECT_EQ(got.results.q72.lower, alone.results.q72.lower);
    EXPECT_EQ(got.results.q72.upper, alone.results.q72.upper);
    EXPECT_EQ(got.results.q710.value, alone.results.q710.value);
    EXPECT_EQ(got.results.q710.lower, alone.results.q710.lower);
    EXPECT_EQ(got.results.q710.upper, alone.results.q710.upper);
    // The weights are noted whenever shares were given, even if a single region is kept.
    EXPECT_EQ(got.note, "weighted: 100% region 3");
  }
}

TEST(Weighting, SharesThatCannotBeUsed) {
  struct Case {
    site_fields fields;
    const char* status;
  };
  // The shares -5, 5, 100 and 120, empty, -20 both add up to 100, so they show that each share is
  // checked by itself and not just the sum. The checks run in order: region and shares together,
  // unreadable shares, the shares' verdict, then the values of the kept regions.
  const Case cases[] = {
      {across("100", "10", "56", "60", "", "40", "1"), "give region or pct_region1 to pct_region3, not both"},
      {across("100", "10", "56", "60", "", "30"), "pct_region1 to pct_region3 add up to 90, not 100"},
      {across("100", "10", "56", "60", "", "40.6"), "pct_region1 to pct_region3 add up to 100.6, not 100"},
      {across("100", "10", "56", "-5", "5", "100"), "pct_region1 -5 is negative"},
      {across("100", "10", "56", "120", "", "-20"), "pct_region1 120 is above 100; pct_region3 -20 is negative"},
      {across("100", "10", "56", "sixty", "", "40"), "pct_region1 \"sixty\" is not a number"},
      // A refusal in a kept region names that region.
      {across("400", "10", "56", "60", "", "40"), "area 400 is out of range: region 1 takes 5.27 to 360"},
      {across("100", "10", "", "60", "", "40"), "precip is empty, region 1 needs it"},
  };
  for (const Case& c : cases) {
    const site_outcome got = outcome_of(c.fields);
    EXPECT_FALSE(got.estimated) << c.status;
    EXPECT_EQ(got.status, c.status);
  }
  // Within half a percent of 100 is close enough.
  EXPECT_TRUE(outcome_of(across("100", "10", "56", "60", "", "40.4")).estimated);
  // With the option, a value outside a kept region's range is extrapolated.
  const site_outcome extrapolated = outcome_of(across("400", "10", "56", "60", "", "40"), true);
  EXPECT_EQ(extrapolated.status, "extrapolated");
  // Region 3 accepts area 400, so region 1 alone is named, yet the limits of the whole basin are
  // withheld.
  EXPECT_TRUE(extrapolated.note.ends_with(
      "weighted: 60% region 1, 40% region 3; extrapolated: area 400 is above region 1's 360 by 40; intervals withheld"))
      << extrapolated.note;
}

// A value that several kept regions read and that is empty or not a
// number is told once, for the first region that reads it; a value out of
// range is told for each region whose range it is outside.
TEST(EstimateSite, ABadValueIsToldOnceAcrossRegions) {
  struct Case {
    site_fields fields;
    const char* status;
  };
  // judge_values remembers in `told` which empty or unreadable values it has reported, so the
  // second region that reads one stays silent. A range refusal does not consult it, because the
  // limits differ by region: 600 is above both 360 and 510 and is reported twice.
  const Case cases[] = {
      {across("100", "10", "", "60", "40", ""), "precip is empty, region 1 needs it"},
      {across("x", "10", "56", "50", "", "50"), "area \"x\" is not a number"},
      {across("100", "abc", "56", "30", "30", "40"), "slope \"abc\" is not a number"},
      {across("600", "10", "56", "60", "", "40"),
       "area 600 is out of range: region 1 takes 5.27 to 360; area 600 is out of range: region 3 takes 3.7 to 510"},
  };
  for (const Case& c : cases) {
    const site_outcome got = outcome_of(c.fields);
    EXPECT_FALSE(got.estimated) << c.status;
    EXPECT_EQ(got.status, c.status);
  }
}

}  // namespace
