/*
 * Checks the exact text of batch row notes, so a change of wording, rounding or decimal mark shows
 * up as a failed comparison. One test runs whole sites through estimate_site and reads the note
 * from the outcome; the others call the note functions directly, with values picked to sit at
 * thresholds or rounding limits. The note functions append to the string they get, so a test that
 * reuses one has to clear it between notes.
 */
#include "site/site_notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numbers/number_format.h"
#include "numbers/number_text.h"
#include "site/site_estimate.h"

namespace {

site_outcome outcome_of(const site_fields& fields) {
  site_outcome outcome;
  estimate_site(fields, estimate_options{}, outcome);
  return outcome;
}

// The static_asserts beside column_name only hold two name tables equal to each other; this pins
// the spelling itself.
TEST(SiteNotes, ColumnNames) {
  EXPECT_EQ(column_name(characteristic::area), "area");
  EXPECT_EQ(column_name(characteristic::slope), "slope");
  EXPECT_EQ(column_name(characteristic::precip), "precip");
}

TEST(SiteNotes, WhatAReaderOfTheNumbersMustKnow) {
  struct Case {
    site_fields fields;
    const char* note;
    double p_zero;  // to 4 figures; 0 for none
  };
  // The fourth case has a P below both thresholds: the note stays empty, yet p_zero is still
  // reported.
  const Case cases[] = {
      {{"1", "100", "10", "56"}, "Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1", 0.3256},
      {{"1", "50", "8", "54"}, "Q(7,10) is zero: zero-flow probability 0.46 exceeds 0.1", 0.4606},
      {{"1", "5.27", "3.7", "52"}, "Q(7,2) and Q(7,10) are zero: zero-flow probability 0.63 exceeds 0.5", 0.6313},
      {{"1", "360", "25.9", "60"}, "", 0.04829},
      {{"2", "10", "99", "55"}, "Q(7,10) not estimated: slope given as 99 (not applicable)", 0},
      {{"2", "100", "10", "60"}, "", 0},
      {{"3", "100", "10", ""}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const site_outcome got = outcome_of(c.fields);
    ASSERT_TRUE(got.estimated);
    EXPECT_EQ(got.status, "ok");
    EXPECT_EQ(got.note, c.note);
    // 0 marks a site without a zero-flow probability, which the outcome holds as NaN; NaN equals
    // nothing, so it needs isnan.
    if (c.p_zero == 0) {
      EXPECT_TRUE(std::isnan(got.p_zero));
    } else {
      EXPECT_NEAR(got.p_zero, c.p_zero, 5e-4 * c.p_zero);
    }
  }
}

TEST(SiteNotes, ZeroFlowAtAndAroundItsThresholds) {
  struct Case {
    double p;
    const char* note;
  };
  // The thresholds are the 32-bit 0.5 and 0.1; P must exceed them.
  const Case cases[] = {
      {0.09, ""},
      {double(0.1f), ""},
      {0.1000001, "Q(7,10) is zero: zero-flow probability 0.1000001 exceeds 0.1"},
      {0.43, "Q(7,10) is zero: zero-flow probability 0.43 exceeds 0.1"},
      {0.5, "Q(7,10) is zero: zero-flow probability 0.5 exceeds 0.1"},
      {0.5000001, "Q(7,2) and Q(7,10) are zero: zero-flow probability 0.5000001 exceeds 0.5"},
      {0.504, "Q(7,2) and Q(7,10) are zero: zero-flow probability 0.504 exceeds 0.5"},
      {0.62, "Q(7,2) and Q(7,10) are zero: zero-flow probability 0.62 exceeds 0.5"},
  };
  // 0.504 is within 0.015 of its threshold, so digits are added until the text exceeds it: two
  // decimals read 0.5, three read 0.504. double(0.1f) equals its threshold and gives no note.
  for (const Case& c : cases) {
    std::string note;
    note_zero_flow(note, c.p, "");
    EXPECT_EQ(note, c.note) << c.p;
  }
}

// The thresholds in a note are their floats' shortest digits.
TEST(SiteNotes, ThresholdsAsTheirShortestDigits) {
  struct Case {
    double p;
    float threshold;
  };
  const Case cases[] = {{0.43, q710_zero_flow_threshold}, {0.62, q72_zero_flow_threshold}};
  for (const Case& c : cases) {
    for (const decimal_mark mark : {decimal_mark::point, decimal_mark::comma}) {
      std::string note;
      note_zero_flow(note, c.p, "", mark);
      std::string threshold = shortest_text(c.threshold);
      put_decimal_mark(threshold.data(), threshold.data() + threshold.size(), mark);
      const std::string tail = " exceeds " + threshold;
      // The subtraction below is unsigned: a note shorter than the tail would wrap it round and
      // make substr throw.
      ASSERT_GE(note.size(), tail.size());
      EXPECT_EQ(note.substr(note.size() - tail.size()), tail) << note;
    }
  }
}

// Every number in a note takes the decimal mark asked for; the rest of the
// text is as with a point.
TEST(SiteNotes, WithADecimalComma) {
  constexpr decimal_mark comma = decimal_mark::comma;
  std::string note;
  note_zero_flow(note, 0.1000001, "", comma);
  EXPECT_EQ(note, "Q(7,10) is zero: zero-flow probability 0,1000001 exceeds 0,1");
  note.clear();
  note_zero_flow(note, 0.62, "region 1's ", comma);
  EXPECT_EQ(note, "region 1's Q(7,2) and Q(7,10) are zero: zero-flow probability 0,62 exceeds 0,5");
  note.clear();
  note_weights(note, {0.5979899, 0.0, 0.4020101}, comma);
  EXPECT_EQ(note, "weighted: 59,8% region 1, 40,2% region 3");
  note.clear();
  note_weights(note, {0.6, 0.0, 0.4}, comma);
  EXPECT_EQ(note, "weighted: 60% region 1, 40% region 3");
  std::string part;
  note_outside(part, region_id::three, characteristic::slope, 2.0f, comma);
  // The part is kept from the call before, so this value joins after ", ". The distance 390.25 is
  // cut to three significant digits, 390.
  note_outside(part, region_id::three, characteristic::area, 900.25f, comma);
  EXPECT_EQ(part, "slope 2 is below region 3's 3,8 by 1,8, area 900,25 is above region 3's 510 by 390");
  note.clear();
  note_slope_not_applicable(note, "");
  EXPECT_EQ(note, "Q(7,10) not estimated: slope given as 99 (not applicable)");
}

}  // namespace
