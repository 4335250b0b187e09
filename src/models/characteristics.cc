/*
 * Holds the applicable ranges and decides on single values against them. judge classifies a value
 * by its region's range, after the one special slope answer; usable is the looser test, which
 * ignores the ranges.
 */
#include "models/characteristics.h"

#include <cmath>

namespace {

using enum characteristic;

constexpr characteristic region1[] = {area, slope, precip};
constexpr characteristic region2[] = {area, slope, precip};
constexpr characteristic region3[] = {area, slope};

// The applicable ranges, one row per region, one column per characteristic
// (area, slope, precip). Region 3 reads no precipitation index.
constexpr applicable_range ranges[3][3] = {
    {{5.27f, 360.0f}, {3.7f, 25.9f}, {52.0f, 60.0f}},
    {{2.08f, 423.0f}, {2.2f, 47.8f}, {52.0f, 72.0f}},
    {{3.7f, 510.0f}, {3.8f, 21.9f}, {0.0f, 0.0f}},
};

}  // namespace

std::span<const characteristic> characteristics_of(region_id region) {
  switch (region) {
    case region_id::one: return region1;
    case region_id::two: return region2;
    case region_id::three: return region3;
  }
  return {};
}

applicable_range range_of(region_id region, characteristic which) {
  // Rows follow the region number less one and columns the enum's order, so reordering
  // characteristic would misread the table.
  return ranges[number_of(region) - 1][static_cast<int>(which)];
}

value_verdict judge(region_id region, characteristic which, float value) {
  // Single-precision equality, which a NaN never meets.
  if (region == region_id::two && which == slope && value == slope_not_applicable) {
    return value_verdict::not_applicable;
  }
  const applicable_range range = range_of(region, which);
  if (range.contains(value)) return value_verdict::in_range;
  // NaN fails both comparisons in contains; without this test it would fall through to
  // above_range.
  if (std::isnan(value)) return value_verdict::not_a_number;
  return value < range.lower ? value_verdict::below_range : value_verdict::above_range;
}

bool usable(region_id region, characteristic which, float value) {
  // Written as a negated comparison so that NaN is refused along with zero and negatives.
  if (!(value > 0.0f) || std::isinf(value)) return false;
  if (region == region_id::two && which == precip) return value > precip_offset;
  return true;
}
