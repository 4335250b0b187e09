/*
 * Pins the edges of the share rules and of the weighted sum of regional estimates. Two tests drive
 * weights_of and share_verdict from tables of inputs and expected verdicts; the third gives
 * weighted small made-up estimates whose sums can be worked by hand. The comparisons are exact, so
 * a change in how a weight is divided or where a result is rounded shows even in the last bit.
 */
#include "models/weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Every rule on a basin's shares, each at its edge.
TEST(Weighting, TheRulesOnShares) {
  struct Case {
    const char* name;
    region_shares shares;
    shares_verdict verdict;
    std::size_t share;              // negative, above_100: the share at fault
    std::array<double, 3> weights;  // usable
  };
  using enum shares_verdict;
  // Some refused rows add up to 100, such as {50, 150, -100}, so they hold only while single
  // shares are judged before the sum. Expected weights are written as quotients over the shares
  // kept: 0.5 is dropped from {59.5, 0.5, 40}, which leaves 59.5 / 99.5.
  const Case cases[] = {
      {"two regions", {60, 0, 40}, usable, 0, {60.0 / 100, 0, 40.0 / 100}},
      {"a share below 1 percent left out", {59.5, 0.5, 40}, usable, 0, {59.5 / 99.5, 0, 40 / 99.5}},
      {"1 percent kept", {1, 0, 99}, usable, 0, {1.0 / 100, 0, 99.0 / 100}},
      {"0.9 percent left out", {0.9, 0, 99.1}, usable, 0, {0, 0, 1}},
      {"one region", {100, 0, 0}, usable, 0, {1, 0, 0}},
      {"0.4 short of 100", {99.6, 0, 0}, usable, 0, {1, 0, 0}},
      {"0.5 over 100, the over left out", {100, 0.5, 0}, usable, 0, {1, 0, 0}},
      {"0.6 short of 100", {99.4, 0, 0}, not_100, 0, {}},
      {"0.6 over 100", {100, 0.6, 0}, not_100, 0, {}},
      {"nothing", {0, 0, 0}, not_100, 0, {}},
      {"short by a region", {60, 0, 30}, not_100, 0, {}},
      {"negative first", {-5, 5, 100}, negative, 0, {}},
      {"not a number", {nan, 50, 50}, negative, 0, {}},
      {"the first share at fault is named", {50, 150, -100}, above_100, 1, {}},
      {"above 100 by a hair", {0, 0, 100.000001}, above_100, 2, {}},
      {"infinite", {0, 0, inf}, above_100, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const share_weights got = weights_of(c.shares);
    EXPECT_EQ(got.verdict, c.verdict);
    // For the other verdicts the share index carries no meaning, so it is not compared.
    if (c.verdict == negative || c.verdict == above_100) {
      EXPECT_EQ(got.share, c.share);
    }
    if (c.verdict == usable) {
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got.weights[i], c.weights[i]) << "region " << i + 1;
    }
  }
}

// The rule on one share, at its edges.
TEST(Weighting, TheRuleOnOneShare) {
  using enum shares_verdict;
  const std::pair<double, shares_verdict> cases[] = {
      {0.0, usable},    {-0.0, usable},  {100.0, usable},      {0.001, usable},  {-0.001, negative},
      {-inf, negative}, {nan, negative}, {100.001, above_100}, {inf, above_100},
  };
  for (const auto& [share, verdict] : cases) EXPECT_EQ(share_verdict(share), verdict) << share;
}

TEST(Weighting, WeightedResults) {
  constexpr float nan32 = std::numeric_limits<float>::quiet_NaN();
  const region_estimates first{{10, 5, 20}, {2, 1, 4}};
  const region_estimates third{{20, 10, 40}, {4, 2, 8}};
  // NaN times 0 is still NaN, so adding in a region of weight 0 would spoil the sum and fail the
  // comparisons below.
  const region_estimates unread{{nan32, nan32, nan32}, {nan32, nan32, nan32}};

  // A region of weight 0 is not read, and weight 1 gives the region's own bits.
  const region_estimates alone = weighted({first, unread, unread}, {1, 0, 0});
  EXPECT_EQ(alone.q72.value, 10.0f);
  EXPECT_EQ(alone.q72.lower, 5.0f);
  EXPECT_EQ(alone.q710.upper, 4.0f);

  // 60 % and 40 %: 0.6·10 + 0.4·20 = 14, 0.6·5 + 0.4·10 = 7, and so on.
  const region_estimates mixed = weighted({first, unread, third}, {0.6, 0, 0.4});
  EXPECT_EQ(mixed.q72.value, 14.0f);
  EXPECT_EQ(mixed.q72.lower, 7.0f);
  EXPECT_EQ(mixed.q72.upper, 28.0f);
  // 0.6·2 + 0.4·4 = 2.8 has no exact float; equality relies on summing in double and rounding once
  // at the end.
  EXPECT_EQ(mixed.q710.value, 2.8f);
  EXPECT_EQ(mixed.q710.lower, 1.4f);
  EXPECT_EQ(mixed.q710.upper, 5.6f);
}

}  // namespace
