/*
 * Holds the questions each region asks about a site, with prompts, ranges and statement numbers,
 * and judges the answers. questions_of gives a region's questions in asking order;
 * accept_characteristic then checks one answer already stored in the site_record and, for regions
 * 2 and 3, stores its logarithm beside it.
 */
#include "dialogue/characteristics.h"

#include <cmath>

namespace {

constexpr std::string_view area_prompt = "  Enter drainage area, in square miles";
constexpr std::string_view slope_prompt = "  Enter slope, in feet per mile";
constexpr std::string_view slope_prompt_region2 = "  Enter slope, in feet per mile or (\"99\" if not applicable)";
constexpr std::string_view precip_prompt = "  Enter precipitation index, in inches";
constexpr std::string_view wide_message =
    "  Value out of range: Check applicable ranges in table 3, p.16 of the report.";
constexpr std::string_view narrow_message =
    " Value out of range: Check applicable ranges in table 3, p.16 of the report.";

using enum characteristic;

constexpr characteristic_question region1[] = {
    {area, &site_record::area, area_prompt, wide_message, {5.27f, 360.0f}, {135, 137, 139, 140, 143}},
    {slope, &site_record::slope, slope_prompt, narrow_message, {3.7f, 25.9f}, {147, 149, 151, 152, 155}},
    {precip, &site_record::precip, precip_prompt, wide_message, {52.0f, 60.0f}, {158, 160, 162, 163, 166}},
};

constexpr characteristic_question region2[] = {
    {area, &site_record::area, area_prompt, wide_message, {2.08f, 423.0f}, {68, 70, 72, 73, 76}},
    {slope, &site_record::slope, slope_prompt_region2, narrow_message, {2.2f, 47.8f}, {81, 83, 89, 90, 93}},
    {precip, &site_record::precip, precip_prompt, wide_message, {52.0f, 72.0f}, {96, 98, 100, 101, 104}},
};

constexpr characteristic_question region3[] = {
    {area, &site_record::area, area_prompt, wide_message, {3.7f, 510.0f}, {110, 112, 114, 115, 118}},
    {slope, &site_record::slope, slope_prompt, narrow_message, {3.8f, 21.9f}, {122, 124, 126, 127, 130}},
};

// The precipitation index enters region 2's equations as its excess over 50.
constexpr double precip_offset = 50.0;

float log10_of(double value) { return static_cast<float>(std::log10(value)); }

}  // namespace

// An unknown region gives an empty span, so a loop over its questions does nothing.
std::span<const characteristic_question> questions_of(int region) {
  switch (region) {
    case 1: return region1;
    case 2: return region2;
    case 3: return region3;
    default: return {};
  }
}

// The answer must be in the record before the call. A refused one stays there, and false is
// returned.
bool accept_characteristic(int region, const characteristic_question& question, site_record& record) {
  if (region == 2 && question.which == slope) {
    // The logarithm is taken before slope is overwritten: an answer of 99 leaves lslope at about
    // 1.9956 and slope at 0. The test for 99 must precede the range check, since 99 lies above
    // 47.8.
    record.lslope = log10_of(record.slope);
    if (record.slope == slope_not_applicable) {
      record.slope = 0.0f;
      return true;
    }
    return question.range.contains(record.slope);
  }
  if (!question.range.contains(record.*question.field)) return false;
  if (region == 1) return true;
  switch (question.which) {
    case area: record.larea = log10_of(record.area); break;
    case slope: record.lslope = log10_of(record.slope); break;
    // Region 2's range of 52 to 72 has been checked by now, so the excess is positive and has a
    // logarithm: 60 gives log10(10) = 1.
    case precip: record.lprecip = log10_of(record.precip - precip_offset); break;
  }
  return true;
}
