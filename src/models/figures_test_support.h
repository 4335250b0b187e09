#pragma once
#include <gtest/gtest.h>

#include <cmath>

// A result given to 4 significant figures: within half a unit of the fourth
// figure, i.e. a relative 5e-4 of the given value; a given 0 must be exact.
inline void expect_4_figures(float got, double want, const char* what) {
  if (want == 0.0) {
    EXPECT_EQ(got, 0.0f) << what;
  } else {
    EXPECT_NEAR(got, want, 5e-4 * std::fabs(want)) << what;
  }
}
