/*
 * Checks flow_text against literal texts, among them values whose rounding carries into one more
 * digit: 9.996 gives "10.0" and 999.6 gives "1000".
 */
#include "gage/gage_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FlowText, ThreeSignificantFigures) {
  struct Case {
    double flow;
    const char* text;
  };
  const Case cases[] = {
      {4.09252, "4.09"},     {10.0, "10.0"},   {9.999999999999998, "10.0"},
      {9.996, "10.0"},       {1234.5, "1230"}, {99960.0, "100000"},
      {0.0123456, "0.0123"}, {0.0, "0"},       {123.4, "123"},
      {999.6, "1000"},       {-2.5, "-2.50"},  {INFINITY, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(flow_text(c.flow), c.text) << c.flow;
}

}  // namespace
