#pragma once
#include <span>
#include <string_view>

#include "dialogue/statements.h"
#include "models/site_record.h"

// The basin characteristics each region's equations need, in the order they
// are asked for, with their applicable ranges. The batch mode uses the same
// table and the same acceptance rule as the dialogue.

enum class characteristic { area, slope, precip };

// Both ends included, compared on the 32-bit value as stored.
struct applicable_range {
  float lower;
  float upper;
  constexpr bool contains(float value) const { return lower <= value && value <= upper; }
};

struct characteristic_question {
  characteristic which;
  float site_record::*field;
  std::string_view prompt;         // a formatted record, so its first blank is not shown
  std::string_view range_message;  // a free-form record, shown with all its blanks
  applicable_range range;
  statement::entry_statements statements;
};

// The questions of region 1, 2 or 3.
std::span<const characteristic_question> questions_of(int region);

// Region 2's slope answer that means "not applicable".
inline constexpr float slope_not_applicable = 99.0f;

// Decides on the value just stored in `record.*question.field`: tests it
// against the range and stores what is derived from it (the logarithms of
// regions 2 and 3). Region 2's slope takes its logarithm before the test,
// and 99 is accepted as "not applicable", leaving slope 0 and lslope
// log10(99).
//   region 3, area 100 -> accepted, larea 2;  region 1, precip 61 -> refused
bool accept_characteristic(int region, const characteristic_question& question, site_record& record);
