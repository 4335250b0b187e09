/*
 * Checks a site's region and characteristics, given as text or as numbers, and either computes its
 * results or says why it can't. The region is settled first, since it decides which
 * characteristics are needed and their ranges. Each refusal appends to `status`, which both entry
 * points clear at the start: still empty after the checks, it means that the site is accepted, and
 * `finish` then estimates and sets it to "ok".
 */
#include "batch/site_estimate.h"

#include <charconv>
#include <cmath>

#include "batch/number_text.h"

namespace {

std::string_view text_of(const site_fields& fields, characteristic which) {
  switch (which) {
    case characteristic::area: return fields.area;
    case characteristic::slope: return fields.slope;
    case characteristic::precip: return fields.precip;
  }
  return {};
}

void append_number(std::string& status, float value) {
  char digits[shortest_room];
  status.append(digits, write_shortest(digits, value));
}

void start_reason(std::string& status) {
  if (!status.empty()) status += "; ";
}

// Needs no separator: an unknown region ends the checks at once, so this reason stands alone, as
// in: region must be 1, 2 or 3, not "7".
void refuse_region(std::string& status, std::string_view given) {
  status += "region must be 1, 2 or 3, not ";
  if (given.empty()) {
    status += "empty";
  } else {
    status += '"';
    status += given;
    status += '"';
  }
}

// `given` is the value as it should read in the message: the input's own spelling for text, the
// shortest digits for a number.
void refuse_range(std::string& status, region_id region, characteristic which, std::string_view given) {
  start_reason(status);
  status += column_name(which);
  status += ' ';
  status += given;
  status += " is out of range: region ";
  // One character is enough, as region numbers are single digits.
  status += static_cast<char>('0' + number_of(region));
  status += " takes ";
  const applicable_range range = range_of(region, which);
  append_number(status, range.lower);
  status += " to ";
  append_number(status, range.upper);
  // The region whose slope also takes "not applicable".
  if (judge(region, which, slope_not_applicable) == value_verdict::not_applicable) {
    status += ", or ";
    append_number(status, slope_not_applicable);
    status += " for not applicable";
  }
}

void refuse_empty(std::string& status, region_id region, characteristic which) {
  start_reason(status);
  status += column_name(which);
  status += " is empty, region ";
  status += static_cast<char>('0' + number_of(region));
  status += " needs it";
}

void refuse_not_a_number(std::string& status, characteristic which, std::string_view given) {
  start_reason(status);
  status += column_name(which);
  status += " \"";
  status += given;
  status += "\" is not a number";
}

// On a refusal `results` is left as it was, so a caller must look at the return value before using
// it.
bool finish(region_id region, const site_characteristics& site, site_results& results, std::string& status) {
  if (!status.empty()) return false;
  const region_estimates e = estimate(region, site);
  // Filled by position: the order here has to follow that of the members of `site_results`.
  results = {e.q72.value, e.q72.lower, e.q72.upper, e.q710.value, e.q710.lower, e.q710.upper};
  status = "ok";
  return true;
}

}  // namespace

std::string_view column_name(characteristic which) {
  switch (which) {
    case characteristic::area: return "area";
    case characteristic::slope: return "slope";
    case characteristic::precip: return "precip";
  }
  return {};
}

bool estimate_site(const site_fields& fields, site_results& results, std::string& status) {
  status.clear();
  int number = 0;
  const bool whole = parse_whole(fields.region, number);
  const std::optional<region_id> region = whole ? region_of(number) : std::nullopt;
  if (!region) {
    refuse_region(status, trim_blanks(fields.region));
    return false;
  }

  site_characteristics site;
  // The loop goes on after a refusal, so that one status names every bad value: an empty area and
  // then a slope of x give: area is empty, region 1 needs it; slope "x" is not a number. A
  // characteristic the region does not use is not even parsed.
  for (const characteristic which : characteristics_of(*region)) {
    const std::string_view given = trim_blanks(text_of(fields, which));
    const real_text parsed = parse_real(given);
    switch (parsed.kind) {
      case real_kind::number:
        value_of(site, which) = parsed.value;
        if (!accepted(judge(*region, which, parsed.value))) refuse_range(status, *region, which, given);
        break;
      // There is no float to judge here, so the text itself is reported as out of range.
      case real_kind::out_of_float: refuse_range(status, *region, which, given); break;
      case real_kind::empty: refuse_empty(status, *region, which); break;
      case real_kind::not_a_number: refuse_not_a_number(status, which, given); break;
    }
  }
  return finish(*region, site, results, status);
}

bool estimate_numbers(long long region_number, float area, float slope, float precip, site_results& results,
                      std::string& status) {
  status.clear();
  const std::optional<region_id> region = region_of(region_number);
  if (!region) {
    // Room for any 64-bit number: the longest takes 20 characters with its sign. `to_chars` writes
    // no terminator, so the view ends at the pointer it returns.
    char digits[24];
    refuse_region(status, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, region_number).ptr));
    return false;
  }

  const site_characteristics site{area, slope, precip};
  for (const characteristic which : characteristics_of(*region)) {
    const float value = value_of(site, which);
    // NaN stands for a missing value here and is caught before the range is judged; it is refused
    // only for a characteristic the region uses.
    if (std::isnan(value)) {
      refuse_empty(status, *region, which);
    } else if (!accepted(judge(*region, which, value))) {
      char digits[shortest_room];
      refuse_range(status, *region, which, std::string_view(digits, write_shortest(digits, value)));
    }
  }
  return finish(*region, site, results, status);
}
