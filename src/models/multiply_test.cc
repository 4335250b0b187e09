#include "models/multiply.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr float sentinel = -999.0f;

TEST(Multiply, ReadsBothFactorsByColumns) {
  // U(1,1) = 1, U(2,1) = 2, U(1,2) = 3, U(2,2) = 4.
  const float x[2] = {1.0f, 2.0f};
  const float u[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float w[2] = {sentinel, sentinel};
  multiply(w, x, u, 1, 2, 2, 1, 1, 2);
  EXPECT_EQ(w[0], 5.0f);
  EXPECT_EQ(w[1], 11.0f);

  const float x_column[2] = {1.0f, 2.0f};
  float q = sentinel;
  multiply(&q, w, x_column, 1, 2, 1, 1, 1, 2);
  EXPECT_EQ(q, 27.0f);
}

TEST(Multiply, HonoursLeadingDimensions) {
  // A is the top 2×2 of a 3×2 block (lda 3), C the top 2×2 of a 3×2 block
  // (ldc 3); the third row of C must stay untouched.
  const float a[6] = {1.0f, 2.0f, 100.0f, 3.0f, 4.0f, 100.0f};
  const float b[4] = {5.0f, 6.0f, 7.0f, 8.0f};
  float c[6] = {sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
  multiply(c, a, b, 2, 2, 2, 3, 3, 2);
  // [1 3; 2 4]·[5 7; 6 8] = [23 31; 34 46]
  const float want[6] = {23.0f, 34.0f, sentinel, 31.0f, 46.0f, sentinel};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i], want[i]) << "element " << i;
}

TEST(Multiply, AccumulatesAtDoublePrecision) {
  // In float, 2^24 + 1 + 1 stays 2^24; at double it is 2^24 + 2, which a
  // float holds exactly.
  const float a[3] = {1.0f, 1.0f, 1.0f};
  const float b[3] = {16777216.0f, 1.0f, 1.0f};
  float c = sentinel;
  multiply(&c, a, b, 1, 3, 1, 1, 1, 3);
  EXPECT_EQ(c, 16777218.0f);
}

TEST(Multiply, FormsEachProductExactly) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 exactly at double; a float product
  // would lose the 2^-24 and the sum would be 0.
  const float a[2] = {1.0f + 0x1p-12f, -1.0f};
  const float b[2] = {1.0f + 0x1p-12f, 1.0f + 0x1p-11f};
  float c = sentinel;
  multiply(&c, a, b, 1, 2, 1, 1, 1, 2);
  EXPECT_EQ(c, 0x1p-24f);
}

TEST(Multiply, SummationCountZeroOrLessWritesZeros) {
  const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const float b[4] = {5.0f, 6.0f, 7.0f, 8.0f};
  for (const std::int32_t m : {0, -1}) {
    float c[4] = {sentinel, sentinel, sentinel, sentinel};
    multiply(c, a, b, 2, m, 2, 2, 2, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 0.0f) << "m " << m << ", element " << i;
  }
}

TEST(Multiply, NonPositiveRowOrColumnCountWritesNothing) {
  struct Case {
    std::int32_t l, n;
  };
  constexpr Case cases[] = {{0, 2}, {-1, 2}, {2, 0}, {2, -3}, {0, 0}};
  const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const float b[4] = {5.0f, 6.0f, 7.0f, 8.0f};
  for (const Case& k : cases) {
    float c[4] = {sentinel, sentinel, sentinel, sentinel};
    multiply(c, a, b, k.l, 2, k.n, 2, 2, 2);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c[i], sentinel) << "l " << k.l << ", n " << k.n << ", element " << i;
    }
  }
}

}  // namespace
