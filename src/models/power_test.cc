#include "models/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct Case {
  float a;
  float b;
  float want;
};

// Results that are exact, so compared for equality (0 compares equal to -0
// here; the sign of a zero result is not part of the contract).
constexpr Case exact_cases[] = {
    // b = 0: 1 whatever a is.
    {10.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 1.0f},
    {-3.5f, 0.0f, 1.0f},
    {inf, 0.0f, 1.0f},
    {nan, 0.0f, 1.0f},
    {2.0f, -0.0f, 1.0f},
    // Whole b from 1 to 7: repeated multiplication.
    {10.0f, 1.0f, 10.0f},
    {10.0f, 2.0f, 100.0f},
    {10.0f, 7.0f, 10000000.0f},
    {3.0f, 7.0f, 2187.0f},
    {0.0f, 3.0f, 0.0f},
    {-2.0f, 3.0f, -8.0f},
    {-2.0f, 2.0f, 4.0f},
    // Each product rounds: (1 + 2^-12)^2 rounds to 1 + 2^-11, so the cube is
    // 1 + 3·2^-12 + 2^-23, one unit below the correctly rounded cube.
    {1.0f + 0x1p-12f, 3.0f, 1.0f + 3.0f * 0x1p-12f + 0x1p-23f},
    // a > 0, other b.
    {2.0f, 8.0f, 256.0f},
    {2.0f, -1.0f, 0.5f},
    {4.0f, 0.5f, 2.0f},
    {10.0f, 39.0f, inf},
    {2.0f, 128.0f, inf},
    {2.0f, -127.0f, 0.0f},  // b·log2 a = -127: 0, though 2^-127 is a float
    {0.5f, 127.0f, 0.0f},
    {4.0f, -63.5f, 0.0f},
    {1.0f, 1.0e10f, 1.0f},
    // a = 0.
    {0.0f, 0.63f, 0.0f},
    {0.0f, 8.0f, 0.0f},
    {0.0f, -1.0f, inf},
    {0.0f, -0.5f, inf},
    {-0.0f, 0.63f, 0.0f},
    // a < 0, b whole: (-a)^b, negated for odd b.
    {-2.0f, 9.0f, -512.0f},
    {-2.0f, 8.0f, 256.0f},
    {-2.0f, -1.0f, -0.5f},
    {-2.0f, -2.0f, 0.25f},
    {-1.0f, 1.0e10f, 1.0f},
    {-1.0f, 16777215.0f, -1.0f},
    {-10.0f, 39.0f, -inf},
};

TEST(Power, ExactCases) {
  for (const Case& c : exact_cases) {
    EXPECT_EQ(power(c.a, c.b), c.want) << c.a << " ^ " << c.b;
  }
}

// Results checked against the C library's correctly rounded square root and
// its exact powers of two, rounded once to float.
TEST(Power, PositiveBaseIsTwoToTheBTimesLog2A) {
  const Case cases[] = {
      {2.0f, 0.5f, float(std::sqrt(2.0))},
      {2.0f, 127.5f, float(std::ldexp(std::sqrt(2.0), 127))},
      {2.0f, -126.5f, float(std::ldexp(std::sqrt(2.0), -127))},  // a subnormal
      {0.5f, -0.5f, float(std::sqrt(2.0))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(power(c.a, c.b), c.want) << c.a << " ^ " << c.b;
  }
}

// One powers_of object per base, each asked for several exponents in turn
// (the later ones use the logarithm taken for the first): the table's
// results, and for other exponents the very bits of power(a, b).
TEST(Power, PowersOfOneBase) {
  for (const Case& c : exact_cases) {
    powers_of of_a(c.a);
    for (const float b : {0.83f, 1.11f, 0.0f, 2.31f, -0.5f, 3.0f, 1.46f, 39.0f, -127.0f}) {
      const float got = of_a(b);
      const float want = power(c.a, b);
      EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << c.a << " ^ " << b;
    }
    EXPECT_EQ(of_a(c.b), c.want) << c.a << " ^ " << c.b;
  }
  for (const float b : {0.559401f, 0.533484f, 0.0f, 2.0f, 7.0f, 38.5f, 39.0f, -0.5f, -45.0f}) {
    EXPECT_EQ(power_of_ten(b), power(10.0f, b)) << "10 ^ " << b;
  }
  EXPECT_EQ(power_of_ten(2.0f), 100.0f);
  EXPECT_EQ(power_of_ten(39.0f), inf);
}

TEST(Power, NaNCases) {
  struct NaNCase {
    float a, b;
  };
  constexpr NaNCase cases[] = {
      {-2.0f, 0.5f}, {-10.0f, 0.63f}, {-1.0f, -1.5f}, {-2.0f, inf}, {nan, 2.0f}, {nan, 0.5f}, {2.0f, nan}, {-2.0f, nan},
  };
  for (const NaNCase& c : cases) {
    EXPECT_TRUE(std::isnan(power(c.a, c.b))) << c.a << " ^ " << c.b;
  }
}

}  // namespace
