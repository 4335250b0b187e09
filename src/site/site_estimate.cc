#include "site/site_estimate.h"

#include <charconv>
#include <cmath>

#include "site/column_names.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"
#include "site/site_notes.h"

namespace {

// One characteristic as given: its kind, its value and the text to show.
// A value given as a number has no text until a refusal shows it (`shown`):
// an estimated site never needs one.
struct given_value {
  real_kind kind = real_kind::empty;
  float value = 0.0f;
  std::string_view text;
  bool text_from_value = false;  // given as a number: shown is its shortest text

  bool absent = false;  // the file has no column for it
  // value_text's text, read once: a missing-value marker is looked for
  // only in a text that is no number.
  void from_text(std::string_view field, const estimate_options& options, std::string& room) {
    text = trim_blanks(field);
    const real_text parsed = options.decimal_comma ? parse_comma_real(text, room) : parse_trimmed_real(text);
    kind = parsed.kind;
    value = parsed.value;
    if (kind == real_kind::not_a_number && is_missing_value_marker(text)) {
      text = {};
      kind = real_kind::empty;
    }
  }
  void from_number(float number) {
    if (std::isnan(number)) {
      kind = real_kind::empty;
      return;
    }
    kind = real_kind::number;
    value = number;
    text_from_value = true;
  }
  // The text a refusal shows, written in `room` for a value given as a number.
  std::string_view shown(char (&room)[shortest_room]) const {
    if (!text_from_value) return text;
    return {room, static_cast<std::size_t>(write_shortest(room, value) - room)};
  }
};

using given_values = std::array<given_value, 3>;  // area, slope, precip

given_value& given_of(given_values& values, characteristic which) { return values[static_cast<int>(which)]; }

void start_reason(std::string& status) {
  if (!status.empty()) status += "; ";
}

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

// A range refusal: "area 400 is out of range: region 2 takes 2.08 to 422,
// or 99 for not applicable" (the last for the slope that also takes "not
// applicable"). Valid rows never come here.
void refuse_range(std::string& status, region_id region, characteristic which, std::string_view given,
                  decimal_mark mark) {
  start_reason(status);
  status += column_name(which);
  status += ' ';
  status += given;
  status += " is out of range: region ";
  status += static_cast<char>('0' + number_of(region));
  status += " takes ";
  const applicable_range range = range_of(region, which);
  append_number(status, range.lower, shortest_format(mark));
  status += " to ";
  append_number(status, range.upper, shortest_format(mark));
  if (judge(region, which, slope_not_applicable) == value_verdict::not_applicable) {
    status += ", or ";
    append_shortest(status, slope_not_applicable);
    status += " for not applicable";
  }
}

// The regions a row's equations run for, and the weight of each.
struct region_plan {
  std::array<bool, 3> kept{};
  std::array<double, 3> weights{};
  bool across_regions = false;
};

// Judges every value the kept regions read. Refusals go to `status`; values
// outside a range that may be extrapolated go to `outside`. An empty or
// unreadable value is told once, however many regions read it.
void judge_values(const region_plan& plan, const given_values& given, const estimate_options& options,
                  std::string& status, std::string& outside) {
  std::array<bool, 3> told{};
  char room[shortest_room];
  for (int r = 0; r < 3; ++r) {
    if (!plan.kept[r]) continue;
    const region_id region = *region_of(r + 1);
    for (const characteristic which : characteristics_of(region)) {
      const given_value& value = given[static_cast<int>(which)];
      bool& told_this = told[static_cast<int>(which)];
      switch (value.kind) {
        case real_kind::number: {
          if (accepted(judge(region, which, value.value))) break;
          if (options.extrapolate && usable(region, which, value.value)) {
            note_outside(outside, region, which, value.value, options.mark());
          } else {
            refuse_range(status, region, which, value.shown(room), options.mark());
          }
          break;
        }
        case real_kind::out_of_float: refuse_range(status, region, which, value.text, options.mark()); break;
        case real_kind::empty:
          if (told_this) break;
          told_this = true;
          start_reason(status);
          if (value.absent) status += "the file has no column ";
          status += column_name(which);
          status += value.absent ? ", region " : " is empty, region ";
          status += static_cast<char>('0' + number_of(region));
          status += " needs it";
          break;
        case real_kind::not_a_number:
          if (told_this) break;
          told_this = true;
          start_reason(status);
          status += column_name(which);
          status += " \"";
          status += value.text;
          status += "\" is not a number";
          if (options.decimal_comma && value.text.find('.') != std::string_view::npos) {
            status += " (the decimal mark is a comma)";
          }
          break;
      }
    }
  }
}

void start_outcome(site_outcome& outcome) {
  outcome.estimated = false;
  outcome.results = {};
  outcome.p_zero = std::numeric_limits<double>::quiet_NaN();
  outcome.status.clear();
  outcome.note.clear();
  outcome.outside.clear();
}

constexpr float not_estimated = std::numeric_limits<float>::quiet_NaN();

// What is not finite among the results that are written (the estimates,
// Q(7,10) unless it is not estimated, the limits unless withheld), as a
// refusal; empty when all are. Far outside the ranges the equations overflow
// a 32-bit float, and an infinite flow is no estimate.
//   q72 inf, q710 inf, limits withheld -> no finite result: Q(7,2) is inf, Q(7,10) is inf
std::string not_finite(const region_estimates& e, bool q710_estimated, bool with_limits) {
  std::string problem;
  const auto check = [&](float value, std::string_view what) {
    if (std::isfinite(value)) return;
    problem += problem.empty() ? "no finite result: " : ", ";
    problem += what;
    problem += " is ";
    append_shortest(problem, value);
  };
  check(e.q72.value, "Q(7,2)");
  if (with_limits) {
    check(e.q72.lower, "Q(7,2)'s lower limit");
    check(e.q72.upper, "Q(7,2)'s upper limit");
  }
  if (q710_estimated) {
    check(e.q710.value, "Q(7,10)");
    if (with_limits) {
      check(e.q710.lower, "Q(7,10)'s lower limit");
      check(e.q710.upper, "Q(7,10)'s upper limit");
    }
  }
  return problem;
}

// Estimates a row whose values were all judged usable.
void estimate_planned(const region_plan& plan, const given_values& given, std::string_view outside, decimal_mark mark,
                      site_outcome& outcome) {
  const site_characteristics site{given[0].value, given[1].value, given[2].value};
  std::array<region_estimates, 3> each{};
  const std::string_view whose = plan.across_regions ? "region 1's " : "";
  bool q710_estimated = true;
  for (int r = 0; r < 3; ++r) {
    if (!plan.kept[r]) continue;
    const region_id region = *region_of(r + 1);
    // Only region 1's probability of zero flow is read from the trace.
    estimate_trace trace;
    each[r] = estimate(region, site, region == region_id::one ? &trace : nullptr);
    if (region == region_id::one) {
      outcome.p_zero = trace.zero_flow_probability;
      note_zero_flow(outcome.note, outcome.p_zero, whose, mark);
    }
    // The equations' Q(7,10) for "not applicable" is 0, which a study would
    // count as a site without flow; it is not estimated instead, and neither
    // is a basin's that has a part in region 2.
    if (region == region_id::two && judge(region, characteristic::slope, site.slope) == value_verdict::not_applicable) {
      each[r].q710 = {not_estimated, not_estimated, not_estimated};
      q710_estimated = false;
      note_slope_not_applicable(outcome.note, plan.across_regions ? "region 2's " : "");
    }
  }
  region_estimates e{};
  if (plan.across_regions) {
    e = weighted(each, plan.weights);
    note_weights(outcome.note, plan.weights, mark);
  } else {
    for (int r = 0; r < 3; ++r) {
      if (plan.kept[r]) e = each[r];
    }
  }
  const bool extrapolated = !outside.empty();
  if (std::string problem = not_finite(e, q710_estimated, !extrapolated); !problem.empty()) {
    start_outcome(outcome);
    outcome.status = std::move(problem);
    return;
  }
  if (q710_estimated && e.q710.value > e.q72.value) note_equations_cross(outcome.note);
  outcome.results = e;
  outcome.estimated = true;
  outcome.status = "ok";
  if (extrapolated) {
    // Outside the data the equations were fitted to, their error is unknown.
    outcome.results.q72.lower = outcome.results.q72.upper = not_estimated;
    outcome.results.q710.lower = outcome.results.q710.upper = not_estimated;
    outcome.status = "extrapolated";
    note_extrapolated(outcome.note, outside);
  }
}

// Why shares that weights_of refused cannot be used: every share out of
// its range (`shown` as given), or their sum.
void refuse_shares(const region_shares& shares, const std::array<std::string_view, 3>& shown, shares_verdict verdict,
                   decimal_mark mark, std::string& status) {
  if (verdict == shares_verdict::not_100) {
    status += share_columns[0];
    status += " to ";
    status += share_columns[2];
    status += " add up to ";
    append_number(status, float(shares[0] + shares[1] + shares[2]), shortest_format(mark));
    status += ", not 100";
    return;
  }
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const shares_verdict each = share_verdict(shares[i]);
    if (each == shares_verdict::usable) continue;
    start_reason(status);
    status += share_columns[i];
    status += ' ';
    status += shown[i];
    status += each == shares_verdict::above_100 ? " is above 100" : " is negative";
  }
}

// A basin across regions planned from its shares: the models' verdict on
// them (weights_of), and when they are usable the regions kept and their
// weights.
struct shares_plan {
  shares_verdict verdict;
  region_plan plan;
};

shares_plan plan_shares(const region_shares& shares) {
  const share_weights planned = weights_of(shares);
  shares_plan result{planned.verdict, {}};
  if (planned.verdict != shares_verdict::usable) return result;
  result.plan.weights = planned.weights;
  result.plan.across_regions = true;
  for (int r = 0; r < 3; ++r) result.plan.kept[r] = planned.weights[r] != 0.0;
  return result;
}

constexpr std::string_view both_given = "give region or pct_region1 to pct_region3, not both";

void estimate_given(const region_plan& plan, const given_values& given, const estimate_options& options,
                    site_outcome& outcome) {
  judge_values(plan, given, options, outcome.status, outcome.outside);
  if (!outcome.status.empty()) return;
  estimate_planned(plan, given, outcome.outside, options.mark(), outcome);
}

}  // namespace

void estimate_site(const site_fields& fields, const estimate_options& options, site_outcome& outcome) {
  start_outcome(outcome);
  // value_text of the region, a missing-value marker looked for only in a
  // text that is no whole number.
  const std::string_view region_trimmed = trim_blanks(fields.region);
  std::optional<int> number = parse_trimmed_whole(region_trimmed);
  if (!number && options.decimal_comma) number = parse_comma_whole(region_trimmed);
  const std::string_view region_text =
      number || !is_missing_value_marker(region_trimmed) ? region_trimmed : std::string_view{};
  bool has_shares = false;
  for (const std::string_view share : fields.shares) has_shares |= !value_text(share).empty();

  region_plan plan;
  if (has_shares) {
    if (!region_text.empty()) {
      outcome.status = both_given;
      return;
    }
    region_shares shares{};
    std::array<std::string_view, 3> shown{};
    for (std::size_t i = 0; i < shares.size(); ++i) {
      shown[i] = value_text(fields.shares[i]);
      const real_text parsed =
          options.decimal_comma ? parse_comma_real(shown[i], outcome.number_room) : parse_trimmed_real(shown[i]);
      if (parsed.kind == real_kind::number) {
        shares[i] = parsed.value;
      } else if (parsed.kind != real_kind::empty) {
        start_reason(outcome.status);
        outcome.status += share_columns[i];
        outcome.status += " \"";
        outcome.status += shown[i];
        outcome.status += "\" is not a number";
      }
    }
    if (!outcome.status.empty()) return;
    const shares_plan planned = plan_shares(shares);
    if (planned.verdict != shares_verdict::usable) {
      refuse_shares(shares, shown, planned.verdict, options.mark(), outcome.status);
      return;
    }
    plan = planned.plan;
  } else {
    const std::optional<region_id> region = number ? region_of(*number) : std::nullopt;
    if (!region) {
      refuse_region(outcome.status, region_text);
      return;
    }
    plan.kept[number_of(*region) - 1] = true;
  }

  given_values given;
  given_of(given, characteristic::area).from_text(fields.area, options, outcome.number_room);
  given_of(given, characteristic::slope).from_text(fields.slope, options, outcome.number_room);
  given_of(given, characteristic::precip).from_text(fields.precip, options, outcome.number_room);
  given_of(given, characteristic::precip).absent = !fields.has_precip_column;
  estimate_given(plan, given, options, outcome);
}

void estimate_numbers(std::optional<long long> region_number, float area, float slope, float precip,
                      const region_shares* shares, const estimate_options& options, site_outcome& outcome) {
  start_outcome(outcome);
  region_plan plan;
  if (shares != nullptr) {
    if (region_number) {
      outcome.status = both_given;
      return;
    }
    const shares_plan planned = plan_shares(*shares);
    if (planned.verdict != shares_verdict::usable) {
      // The shares' texts, only for the refusal that shows them.
      std::array<char[shortest_room], 3> digits{};
      std::array<std::string_view, 3> shown{};
      for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = std::string_view(digits[i], write_shortest(digits[i], (*shares)[i]));
      }
      refuse_shares(*shares, shown, planned.verdict, options.mark(), outcome.status);
      return;
    }
    plan = planned.plan;
  } else {
    const std::optional<region_id> region = region_number ? region_of(*region_number) : std::nullopt;
    if (!region) {
      char digits[24] = {};
      std::string_view shown;
      if (region_number) shown = {digits, std::to_chars(digits, digits + sizeof digits, *region_number).ptr};
      refuse_region(outcome.status, shown);
      return;
    }
    plan.kept[number_of(*region) - 1] = true;
  }

  given_values given;
  given_of(given, characteristic::area).from_number(area);
  given_of(given, characteristic::slope).from_number(slope);
  given_of(given, characteristic::precip).from_number(precip);
  estimate_given(plan, given, options, outcome);
}
