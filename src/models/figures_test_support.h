#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "models/estimates.h"

// A result given to 4 significant figures: within half a unit of the fourth
// figure, i.e. a relative 5e-4 of the given value; a given 0 must be exact,
// and a given NaN (not estimated) NaN.
inline void expect_4_figures(float got, double want, const char* what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what << " " << got;
  } else if (want == 0.0) {
    EXPECT_EQ(got, 0.0f) << what;
  } else {
    EXPECT_NEAR(got, want, 5e-4 * std::fabs(want)) << what;
  }
}

// The six results of a site, each to 4 significant figures.
struct six_results {
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

inline void expect_site_results(const region_estimates& got, const six_results& want) {
  expect_4_figures(got.q72.value, want.q72, "q72");
  expect_4_figures(got.q72.lower, want.q72lo, "q72lo");
  expect_4_figures(got.q72.upper, want.q72hi, "q72hi");
  expect_4_figures(got.q710.value, want.q710, "q710");
  expect_4_figures(got.q710.lower, want.q710lo, "q710lo");
  expect_4_figures(got.q710.upper, want.q710hi, "q710hi");
}
