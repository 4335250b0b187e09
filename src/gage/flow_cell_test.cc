/*
 * Pins down how one text cell of a flow record is read: to a kind and, for a number, a value; to
 * the words that explain a refused cell; and to the bits of its qualifier codes. The larger sets
 * of cases are tables of cells beside their expected results, and a failed row names its cell
 * through the streamed message. The tests share no state, so their order does not matter.
 */
#include "gage/flow_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(FlowCell, KindsAndValues) {
  struct Case {
    const char* cell;
    // 0 accepts no grouping: 1,234 is then of the kind thousands, where ',' makes it the number
    // 1234. Groups must hold three digits, so 1,5 with 0 and 1,23 with ',' are both not_a_number.
    char thousands;
    flow_kind kind;
    double value;  // for a number
  };
  const Case cases[] = {
      {"2.5", 0, flow_kind::number, 2.5},
      {" +3e0 ", 0, flow_kind::number, 3.0},
      {".5", 0, flow_kind::number, 0.5},
      {"-0", 0, flow_kind::number, 0.0},
      {"1e-400", 0, flow_kind::number, 0.0},
      {"-3.5", 0, flow_kind::number, -3.5},  // negative: the series refuses it
      {"", 0, flow_kind::text, 0},
      {"Ice", 0, flow_kind::text, 0},
      {"Eqp", 0, flow_kind::text, 0},
      {"***", 0, flow_kind::text, 0},
      {"-", 0, flow_kind::text, 0},
      {"--", 0, flow_kind::text, 0},
      {"nan", 0, flow_kind::text, 0},
      {"-inf", 0, flow_kind::text, 0},
      {"1e999", 0, flow_kind::too_large, 0},
      {"1.5x", 0, flow_kind::not_a_number, 0},
      {"12.5 cfs", 0, flow_kind::not_a_number, 0},
      {"0x10", 0, flow_kind::not_a_number, 0},
      {"1,5", 0, flow_kind::not_a_number, 0},
      {"1,234", 0, flow_kind::thousands, 0},
      {"-1,234,567.25", 0, flow_kind::thousands, 0},
      {"1,234", ',', flow_kind::number, 1234.0},
      {"12,345,678.5", ',', flow_kind::number, 12345678.5},
      {"999,000", ',', flow_kind::number, 999000.0},
      {"1234", ',', flow_kind::number, 1234.0},
      {"1,23", ',', flow_kind::not_a_number, 0},
      {"1234,567", ',', flow_kind::not_a_number, 0},
      {"1,2345", ',', flow_kind::not_a_number, 0},
      {"1,,234", ',', flow_kind::not_a_number, 0},
      {"1,234,56", ',', flow_kind::not_a_number, 0},
  };
  for (const Case& c : cases) {
    // NaN equals nothing, itself included, so a cell called a number without its value being
    // written fails the comparison below.
    double value = std::nan("");
    EXPECT_EQ(read_flow_cell(c.cell, c.thousands, value), c.kind) << c.cell;
    if (c.kind == flow_kind::number) {
      // The comparison is exact, but 0.0 == -0.0, so the cell -0 may come back with either sign.
      EXPECT_EQ(value, c.value) << c.cell;
    }
  }
}

TEST(FlowCell, Problems) {
  EXPECT_EQ(flow_cell_problem(" 1,234 ", flow_kind::thousands),
            "\"1,234\" has a thousands separator (--thousands , reads such flows)");
  EXPECT_EQ(flow_cell_problem("1.5x", flow_kind::not_a_number), "\"1.5x\" is not a number");
  EXPECT_EQ(flow_cell_problem("1e999", flow_kind::too_large), "1e999 is too large");
  // The cell has 47 characters; the message quotes the first 40, the 1 and 39 zeros, and puts dots
  // for the rest.
  EXPECT_EQ(flow_cell_problem("1" + std::string(45, '0') + "x", flow_kind::not_a_number),
            "\"1" + std::string(39, '0') + "...\" is not a number");
}

TEST(FlowCell, Qualifiers) {
  struct Case {
    const char* cell;
    unsigned char bits;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 0},
      {"P", provisional_day},
      {"e", estimated_day},
      {"E", estimated_day},
      {"A:e", estimated_day},
      {"P:e", provisional_day | estimated_day},
      {"P:e:Ice", provisional_day | estimated_day | ice_day},
      {"A i", ice_day},
      {"A:<", 0},
      {"Pe", 0},  // one code, and not one of these
      {"p", 0},   // the codes' own case
  };
  for (const Case& c : cases) EXPECT_EQ(qualifier_bits(c.cell), c.bits) << c.cell;
  // Case and the blanks around the word do not matter, but the whole cell must be the word.
  EXPECT_TRUE(ice_text(" ice "));
  EXPECT_TRUE(ice_text("Ice"));
  EXPECT_FALSE(ice_text("Ice2"));
}

TEST(FlowCell, ExcludedQualifierLists) {
  struct Case {
    const char* list;
    unsigned char bits;
    const char* problem;
  };
  // Case is free here, unlike in qualifier_bits: p stands for P, and Ice for i. One unknown or
  // empty item refuses the list.
  const Case cases[] = {
      {"e,P", estimated_day | provisional_day, ""},    {"i", ice_day, ""},
      {"Ice, p", ice_day | provisional_day, ""},       {"e,A", 0, "\"A\" is not a qualifier: P, e or i"},
      {"e,", 0, "\"\" is not a qualifier: P, e or i"},
  };
  for (const Case& c : cases) {
    unsigned char bits = 0;
    const std::string problem = read_qualifier_list(c.list, bits);
    EXPECT_EQ(problem, c.problem) << c.list;
    if (problem.empty()) {
      EXPECT_EQ(bits, c.bits) << c.list;
    }
  }
  EXPECT_EQ(qualifier_codes(provisional_day | estimated_day | ice_day), "P, e, i");
  EXPECT_EQ(qualifier_codes(estimated_day), "e");
}

}  // namespace
