// The batch's estimates against the plain equations of estimate_reference.h:
// each row the batch estimated, read back from its CSV output, must carry
// the reference's Q(7,2) and Q(7,10) and, where written, their limits.
//
// Tolerance: the batch reads each input as a 32-bit float and works in
// floats (powers, logarithms, the interval's quadratic form, each stored
// to 32 bits); the reference takes the same 32-bit inputs and works in
// doubles. A value may then differ by a few tens of units of 2^-24 of its
// size (a power a^b rounded as it is formed loses about |b·ln a| units):
// 1e-5 relative (about 170 units) bounds that with room, and is ten times
// smaller than the change a wrong constant's fourth digit makes. Region 1's
// sums are measured against the sum of their terms' sizes, so that a
// difference of nearly equal terms is not held to a relative bound it
// cannot keep. Limits add the spread rounding the quadratic form can give
// T (estimate_reference.h). Near region 1's zero-flow thresholds (the
// probability within 1e-6 of 1/2 or 1/10) either side is right.
#ifndef Q7EST_FUZZ_ESTIMATE_CHECKS_H_
#define Q7EST_FUZZ_ESTIMATE_CHECKS_H_

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "estimate_reference.h"

namespace q7est_fuzz {

// The column named exactly `name`, where no other name is it in another
// letter case or with blanks around it; none otherwise (the check then
// leaves the file alone rather than guess the batch's matching).
inline std::optional<std::size_t> exact_column(const std::vector<std::string>& header, std::string_view name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string folded;
    for (const char c : header[i]) {
      if (c != ' ' && c != '\t') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (folded != name) continue;
    if (found || header[i] != name) return std::nullopt;
    found = i;
  }
  return found;
}

// A field as the 32-bit float its whole text names, finite; none otherwise.
inline std::optional<float> float_field(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// One written figure against the reference's, within `slack` of `size`.
inline std::string check_figure(std::string_view written, double want, double slack, double size, const char* what) {
  const std::optional<float> got = float_field(written);
  if (!got) return std::string(what) + " " + std::string(written) + " is not a finite number";
  if (!(std::fabs(double(*got) - want) <= slack * size)) {
    return std::string(what) + " " + std::string(written) + ", the equations give " + std::to_string(want);
  }
  return "";
}

inline std::string check_statistic(const std::vector<std::string>& fields, std::size_t first,
                                   const reference_statistic& want, double size, const char* name) {
  constexpr double relative = 1e-5;
  if (std::string problem = check_figure(fields[first], want.value, relative, size, name); !problem.empty()) {
    return problem;
  }
  if (fields[first + 1].empty() && fields[first + 2].empty()) return "";  // limits withheld
  const double limit_slack = relative + want.limit_slack;
  if (std::string problem = check_figure(fields[first + 1], want.lower, limit_slack, want.lower, "its lower limit");
      !problem.empty()) {
    return std::string(name) + ": " + problem;
  }
  return check_figure(fields[first + 2], want.upper, limit_slack, want.upper, "its upper limit");
}

// Every estimated row of `output` (the batch's CSV, read back) against the
// reference, from the input's region, area, slope and precip; rows across
// regions (a pct_region column filled), and files whose columns the check
// cannot name for sure, are left alone. `results` is where q72 stands.
inline std::string check_estimates(const std::vector<std::vector<std::string>>& input,
                                   const std::vector<std::vector<std::string>>& output, std::size_t results) {
  if (input.empty()) return "";
  const std::vector<std::string>& header = input[0];
  const auto region = exact_column(header, "region"), area = exact_column(header, "area");
  const auto slope = exact_column(header, "slope"), precip = exact_column(header, "precip");
  if (!region || !area || !slope) return "";
  std::vector<std::size_t> shares;
  for (const char* name : {"pct_region1", "pct_region2", "pct_region3"}) {
    for (std::size_t i = 0; i < header.size(); ++i) {
      std::string folded;
      for (const char c : header[i]) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (folded.find(name) != std::string::npos) shares.push_back(i);
    }
  }
  const auto field = [](const std::vector<std::string>& row, std::size_t i) {
    return i < row.size() ? std::string_view(row[i]) : std::string_view();
  };
  for (std::size_t r = 1; r < input.size() && r < output.size(); ++r) {
    const std::vector<std::string>& row = input[r];
    if (output[r].size() < results + 6 || output[r][results].empty()) continue;  // refused
    bool across = false;
    for (const std::size_t i : shares) across = across || !field(row, i).empty();
    const std::string_view region_text = field(row, *region);
    if (across || region_text.size() != 1 || region_text[0] < '1' || region_text[0] > '3') continue;
    const int number = region_text[0] - '0';
    const auto a = float_field(field(row, *area)), s = float_field(field(row, *slope));
    const std::optional<float> p = precip ? float_field(field(row, *precip)) : std::optional<float>(0.0f);
    if (!a || !s || (number != 3 && !p)) continue;
    const reference_estimate want = reference_of(number, *a, *s, number == 3 ? 0.0 : double(*p));
    const std::string where = " (output record " + std::to_string(r + 1) + ", region " + std::string(region_text) +
                              ", area " + std::string(field(row, *area)) + ", slope " +
                              std::string(field(row, *slope)) + ")";
    const bool near72 = want.p_zero >= 0 && std::fabs(want.p_zero - 0.5) < 1e-6;
    const bool near710 = want.p_zero >= 0 && std::fabs(want.p_zero - 0.1) < 1e-6;
    // Region 1's sums, measured against their terms' sizes.
    const double size72 = number == 1 ? 0.35 + 5.6e-05 * double(*a) * *a : want.q72.value;
    const double size710 =
        number == 1 ? 7.1 + 0.0072 * std::fabs(double(*a)) + 5.5 * std::pow(double(*s), 0.093) : want.q710.value;
    if (!near72) {
      if (std::string problem = check_statistic(output[r], results, want.q72, size72, "q72"); !problem.empty()) {
        return problem + where;
      }
    }
    // Region 2's slope of 99 is "not applicable": no Q(7,10) at all.
    if (number == 2 && *s == 99) {
      if (!output[r][results + 3].empty()) return "a Q(7,10) for a slope not applicable" + where;
    } else if (!near710) {
      if (std::string problem = check_statistic(output[r], results + 3, want.q710, size710, "q710"); !problem.empty()) {
        return problem + where;
      }
    }
  }
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_ESTIMATE_CHECKS_H_
