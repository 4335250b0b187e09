#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "models/site_record.h"

// A result given to 4 significant figures: within half a unit of the fourth
// figure, i.e. a relative 5e-4 of the given value; a given 0 must be exact.
inline void expect_4_figures(float got, double want, const char* what) {
  if (want == 0.0) {
    EXPECT_EQ(got, 0.0f) << what;
  } else {
    EXPECT_NEAR(got, want, 5e-4 * std::fabs(want)) << what;
  }
}

// The six results of a region routine in the site record, each to 4
// significant figures.
struct six_results {
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

inline void expect_site_results(const six_results& want) {
  expect_4_figures(c1.q72, want.q72, "q72");
  expect_4_figures(c1.q72lo, want.q72lo, "q72lo");
  expect_4_figures(c1.q72hi, want.q72hi, "q72hi");
  expect_4_figures(c1.q710, want.q710, "q710");
  expect_4_figures(c1.q710lo, want.q710lo, "q710lo");
  expect_4_figures(c1.q710hi, want.q710hi, "q710hi");
  EXPECT_EQ(c1.outflag, 0);
}

