#include "console/report_text.h"

#include <gtest/gtest.h>

namespace {

// Expected texts by hand: the float's stored value (0.05f is 0.0500000007,
// 0.04f is 0.0399999991, 0.00017815427f is 0.000178154270...) rounded to one
// decimal, or to three significant figures where that shows 0.0.
constexpr struct {
  float flow;
  const char* want;
} cases[] = {
    {9.185227f, "9.2"},
    {42.25f, "42.3"},
    {0.25f, "0.2"},
    {1234.56f, "1234.6"},
    {123456789.0f, "123456792.0"},
    {0.0f, "0.0"},
    {-0.0f, "0.0"},
    {0.05f, "0.1"},
    {0.0499f, "0.0499"},
    {0.04f, "0.0400"},
    {0.00017815427f, "0.000178"},
    {0.0009996f, "0.00100"},
    {0.01f, "0.0100"},
    {1.0e-6f, "0.00000100"},
};

TEST(ReportText, OneDecimalOrThreeFiguresForAFlowOneDecimalHides) {
  for (const auto& c : cases) EXPECT_EQ(report_text(c.flow), c.want) << c.flow;
}

}  // namespace
