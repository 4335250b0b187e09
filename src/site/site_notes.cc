#include "site/site_notes.h"

#include <charconv>
#include <cmath>

#include "site/column_names.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"

namespace {

void start_part(std::string& note) {
  if (!note.empty()) note += "; ";
}

// P to 2 decimals, or as many more as it takes for the text to read as more
// than the threshold (trailing zeros dropped); never more than round-trip
// digits. A P more than 0.015 above the threshold shows that at 2 decimals
// whatever their rounding, and takes the short way to them.
void append_probability(std::string& text, double p, float threshold, decimal_mark mark) {
  char digits[number_room];
  if (p > double(threshold) + 0.015) {
    if (char* const end = write_hundredths(digits, p)) {
      put_decimal_mark(digits, end, mark);
      text.append(digits, end);
      return;
    }
  }
  for (int decimals = 2; decimals < 17; ++decimals) {
    char* const end = write_number(digits, p, trimmed_format(decimals));
    double shown = 0.0;
    std::from_chars(digits, end, shown);
    if (shown > double(threshold)) {
      put_decimal_mark(digits, end, mark);
      text.append(digits, end);
      return;
    }
  }
  append_number(text, p, shortest_format(mark));
}

// The thresholds' shortest digits, written once here rather than for every
// row (SiteNotes.ThresholdsAsTheirShortestDigits compares them with
// write_shortest's).
void append_threshold(std::string& text, float threshold, decimal_mark mark) {
  text += threshold == q72_zero_flow_threshold ? "0.5" : "0.1";
  if (mark != decimal_mark::point) text[text.size() - 2] = static_cast<char>(mark);
}

}  // namespace

void note_zero_flow(std::string& note, double p_zero, std::string_view whose, decimal_mark mark) {
  const bool q72_zero = p_zero > double(q72_zero_flow_threshold);
  const bool q710_zero = p_zero > double(q710_zero_flow_threshold);
  if (!q710_zero) return;
  start_part(note);
  note += whose;
  note += q72_zero ? "Q(7,2) and Q(7,10) are zero: zero-flow probability " : "Q(7,10) is zero: zero-flow probability ";
  const float threshold = q72_zero ? q72_zero_flow_threshold : q710_zero_flow_threshold;
  append_probability(note, p_zero, threshold, mark);
  note += " exceeds ";
  append_threshold(note, threshold, mark);
}

void note_slope_not_applicable(std::string& note, std::string_view whose) {
  start_part(note);
  note += whose;
  note += "Q(7,10) not estimated: slope given as ";
  append_shortest(note, slope_not_applicable);
  note += " (not applicable)";
  if (!whose.empty()) note += ", nor the basin's";
}

void note_equations_cross(std::string& note) {
  start_part(note);
  note += "Q(7,10) exceeds Q(7,2): the two equations cross here";
}

void note_weights(std::string& note, const std::array<double, 3>& weights, decimal_mark mark) {
  start_part(note);
  note += "weighted: ";
  bool first = true;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] == 0.0) continue;
    if (!first) note += ", ";
    first = false;
    append_number(note, weights[i] * 100.0, trimmed_format(1, mark));
    note += "% region ";
    note += static_cast<char>('1' + i);
  }
}

void note_outside(std::string& part, region_id region, characteristic which, float value, decimal_mark mark) {
  const applicable_range range = range_of(region, which);
  const bool below = value < range.lower;
  const float bound = below ? range.lower : range.upper;
  if (!part.empty()) part += ", ";
  part += column_name(which);
  part += ' ';
  append_number(part, value, shortest_format(mark));
  part += below ? " is below region " : " is above region ";
  part += static_cast<char>('0' + number_of(region));
  part += "'s ";
  append_number(part, bound, shortest_format(mark));
  part += " by ";
  // To 3 significant digits: 390, 1.8, 0.01.
  append_number(part, std::fabs(double(value) - double(bound)), significant_format(3, mark));
}

void note_extrapolated(std::string& note, std::string_view part) {
  start_part(note);
  note += "extrapolated: ";
  note += part;
  note += "; intervals withheld";
}

// The batch's columns of the characteristics are their names.
static_assert(words_of(characteristic::area).name == role_name(input_role::area));
static_assert(words_of(characteristic::slope).name == role_name(input_role::slope));
static_assert(words_of(characteristic::precip).name == role_name(input_role::precip));

std::string_view column_name(characteristic which) { return words_of(which).name; }
