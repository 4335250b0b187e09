#include "batch/site_estimate.h"

#include "batch/number_text.h"
#include "models/regions.h"
#include "models/site_record.h"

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

void refuse_range(std::string& status, int region, const characteristic_question& question,
                  std::string_view given) {
  start_reason(status);
  status += column_name(question.which);
  status += ' ';
  status += given;
  status += " is out of range: region ";
  status += static_cast<char>('0' + region);
  status += " takes ";
  append_number(status, question.range.lower);
  status += " to ";
  append_number(status, question.range.upper);
  // The same case as accept_characteristic's "not applicable" rule.
  if (region == 2 && question.which == characteristic::slope) {
    status += ", or ";
    append_number(status, slope_not_applicable);
    status += " for not applicable";
  }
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
  c1 = site_record{};

  int region = 0;
  const bool whole = parse_whole(fields.region, region);
  // The regions are those the dialogue has questions for.
  if (!whole || questions_of(region).empty()) {
    const std::string_view given = trim_blanks(fields.region);
    status += "region must be 1, 2 or 3, not ";
    if (given.empty()) {
      status += "empty";
    } else {
      status += '"';
      status += given;
      status += '"';
    }
    return false;
  }

  for (const characteristic_question& question : questions_of(region)) {
    const std::string_view given = trim_blanks(text_of(fields, question.which));
    const real_text parsed = parse_real(given);
    switch (parsed.kind) {
      case real_kind::number:
        c1.*question.field = parsed.value;
        if (!accept_characteristic(region, question, c1)) refuse_range(status, region, question, given);
        break;
      case real_kind::out_of_float:
        refuse_range(status, region, question, given);
        break;
      case real_kind::empty:
        start_reason(status);
        status += column_name(question.which);
        status += " is empty, region ";
        status += static_cast<char>('0' + region);
        status += " needs it";
        break;
      case real_kind::not_a_number:
        start_reason(status);
        status += column_name(question.which);
        status += " \"";
        status += given;
        status += "\" is not a number";
        break;
    }
  }
  if (!status.empty()) return false;

  estimate_region(region);
  results = {c1.q72, c1.q72lo, c1.q72hi, c1.q710, c1.q710lo, c1.q710hi};
  status = "ok";
  return true;
}
