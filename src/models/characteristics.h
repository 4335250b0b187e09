#pragma once
#include <span>
#include <string_view>

#include "models/region_id.h"

// The basin characteristics each region's equations read, the applicable
// range of each, and the rules that decide on a value as given: what every
// front end (dialogue, batch, Python) asks and refuses.

enum class characteristic { area, slope, precip };

// What a characteristic is called where a front end names it (the batch's
// column, a form's label) and the unit its values are in.
//   words_of(characteristic::slope) -> {"slope", "Channel slope", "feet per mile"}
struct characteristic_words {
  std::string_view name;
  std::string_view label;
  std::string_view unit;
};
constexpr characteristic_words words_of(characteristic which) {
  switch (which) {
    case characteristic::area: return {"area", "Drainage area", "square miles"};
    case characteristic::slope: return {"slope", "Channel slope", "feet per mile"};
    case characteristic::precip: return {"precip", "Precipitation index", "inches"};
  }
  return {};
}

// A site's characteristics as given: drainage area in square miles, channel
// slope in feet per mile (in region 2 the answer 99 means "not applicable"),
// precipitation index in inches. A value a region does not read is ignored.
struct site_characteristics {
  float area = 0.0f;
  float slope = 0.0f;
  float precip = 0.0f;
};

// Both ends included, compared on the 32-bit value as given.
struct applicable_range {
  float lower;
  float upper;
  constexpr bool contains(float value) const { return lower <= value && value <= upper; }
};

// Region 2's slope answer that means "not applicable".
inline constexpr float slope_not_applicable = 99.0f;

// The precipitation index enters region 2's equations as its excess over
// this many inches.
inline constexpr float precip_offset = 50.0f;

// The characteristics of a region, in the order the dialogue asks for them.
//   region one: area, slope, precip    region three: area, slope
std::span<const characteristic> characteristics_of(region_id region);

//   range_of(region_id::three, characteristic::area) -> {3.7f, 510.0f}
applicable_range range_of(region_id region, characteristic which);

// What a region makes of one value.
enum class value_verdict {
  in_range,
  not_applicable,  // region 2's slope 99: accepted, the slope counts as 0
  below_range,     // smaller than the lower bound (zero and negatives too)
  above_range,     // larger than the upper bound (+infinity too)
  not_a_number,    // NaN: neither, and never accepted
};

//   judge(region_id::two, characteristic::slope, 99) -> not_applicable
//   judge(region_id::two, characteristic::slope, 98) -> above_range
//   judge(region_id::one, characteristic::precip, 61) -> above_range
//   judge(region_id::three, characteristic::area, 100) -> in_range
value_verdict judge(region_id region, characteristic which, float value);

// Whether the equations can take `value` for `which` at all, in range or
// not: a positive, finite value (region 2's precipitation index above the
// 50 inches it is offset by). Zero, negatives, infinities and NaN never are.
//   usable(region_id::three, characteristic::area, 900) -> true
//   usable(region_id::two, characteristic::precip, 50)  -> false
bool usable(region_id region, characteristic which, float value);

constexpr bool accepted(value_verdict verdict) {
  return verdict == value_verdict::in_range || verdict == value_verdict::not_applicable;
}

// The value of `which` in `site`.
constexpr float& value_of(site_characteristics& site, characteristic which) {
  switch (which) {
    case characteristic::area: return site.area;
    case characteristic::slope: return site.slope;
    case characteristic::precip: return site.precip;
  }
  return site.area;
}
constexpr float value_of(const site_characteristics& site, characteristic which) {
  switch (which) {
    case characteristic::area: return site.area;
    case characteristic::slope: return site.slope;
    case characteristic::precip: return site.precip;
  }
  return site.area;
}
