/*
 * Reads the text cells of a daily record: flows into numbers or a reason why not, and qualifier
 * codes into bits and back. read_flow_cell first sorts out texts that do not begin like a number,
 * then tries a plain reading, and looks for grouped digits only when that fails. The same grouping
 * check serves both to accept separators and to report them when they were not asked for.
 */
#include "gage/flow_cell.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "numbers/number_text.h"
#include "table/name_folding.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text a number would be without its separators, when the digits
// before the point are grouped in threes by `separator`: "1,234.5" ->
// "1234.5"; empty when they are not.
std::string ungrouped(std::string_view text, char separator) {
  std::string digits;
  // Needs a text that is not empty; read_flow_cell returns before this call when nothing is left
  // of the cell.
  std::size_t at = text.front() == '-' ? 1 : 0;
  if (at > 0) digits += '-';
  std::size_t group = 0;
  bool grouped = false;
  for (; at < text.size() && text[at] != '.'; ++at) {
    if (text[at] == separator) {
      // The first group may have one to three digits and each later one exactly three: "1,234,567"
      // passes, while "1234,567" fails at its comma with a first group of four.
      if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return {};
      grouped = true;
      group = 0;
      continue;
    }
    if (!is_digit(text[at])) return {};
    digits += text[at];
    ++group;
  }
  // No separator follows the last group, so it is checked here: "12,34" ends with a group of 2 and
  // is refused, as is a text without any separator.
  if (!grouped || group != 3) return {};
  // What follows the point is copied unchecked, and read_number still has to judge it.
  digits += text.substr(at);
  return digits;
}

flow_kind read_number(std::string_view text, double& value) {
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "1.5x" parses as 1.5 but ends short
  // of the text's end and is refused.
  if (r.ptr != text.data() + text.size() || r.ptr == text.data()) return flow_kind::not_a_number;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod tells overflow (a
    // huge value) from underflow (a tiny one, a zero flow in all but name).
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::fabs(value) >= 1.0) return flow_kind::too_large;
    // The sign of a vanished number is kept, yet -0.0 is not below zero, so a test for negative
    // flows lets it through.
    value = std::signbit(value) ? -0.0 : 0.0;
    return flow_kind::number;
  }
  if (r.ec != std::errc() || std::isnan(value) || std::isinf(value)) return flow_kind::not_a_number;
  return flow_kind::number;
}

}  // namespace

flow_kind read_flow_cell(std::string_view cell, char thousands, double& value) {
  std::string_view text = trim_blanks(cell);
  // from_chars takes no leading plus sign, so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return flow_kind::text;
  // A number begins with a digit, or a sign or point and a digit; anything
  // else is a code for a day without a flow.
  const std::size_t lead = text.front() == '-' ? 1 : 0;
  // Finds where the first digit should stand: index 0 for "5", 1 for ".5" and 2 for "-.5". A lone
  // "-" puts it past the end, which makes the cell text.
  const std::size_t first_digit = lead < text.size() && text[lead] == '.' ? lead + 1 : lead;
  if (first_digit >= text.size() || !is_digit(text[first_digit])) return flow_kind::text;
  const flow_kind plain = read_number(text, value);
  if (plain != flow_kind::not_a_number) return plain;
  const std::string digits = ungrouped(text, ',');
  if (digits.empty()) return flow_kind::not_a_number;
  // The digits are well grouped but the caller did not allow it, so the cell gets its own kind,
  // and with it a message that names the option.
  if (thousands != ',') return flow_kind::thousands;
  return read_number(digits, value);
}

std::string flow_cell_problem(std::string_view cell, flow_kind kind) {
  std::string_view text = trim_blanks(cell);
  if (text.size() > 40) text = text.substr(0, 40);
  // The length is taken from the cell again because text may already be cut to 40 characters.
  const std::string shown = "\"" + std::string(text) + (trim_blanks(cell).size() > 40 ? "...\"" : "\"");
  switch (kind) {
    case flow_kind::thousands: return shown + " has a thousands separator (--thousands , reads such flows)";
    case flow_kind::not_a_number: return shown + " is not a number";
    case flow_kind::too_large: return std::string(text) + " is too large";
    case flow_kind::number:
    case flow_kind::text: break;
  }
  return {};
}

bool ice_text(std::string_view cell) { return names_match(cell, "ice"); }

unsigned char qualifier_bits(std::string_view cell) {
  unsigned char bits = 0;
  std::size_t at = 0;
  while (at < cell.size()) {
    std::size_t end = at;
    while (end < cell.size() && cell[end] != ':' && cell[end] != ' ' && cell[end] != '\t') ++end;
    const std::string_view code = cell.substr(at, end - at);
    // Codes are compared exactly, so "p" or "ICE" sets no bit here.
    if (code == "P") bits |= provisional_day;
    if (code == "e" || code == "E") bits |= estimated_day;
    if (code == "i" || code == "Ice" || code == "ice") bits |= ice_day;
    // Steps over the separator; two in a row, as in "A::e", give an empty code that matches
    // nothing.
    at = end + 1;
  }
  return bits;
}

std::string read_qualifier_list(std::string_view list, unsigned char& bits) {
  bits = 0;
  std::size_t at = 0;
  for (;;) {
    // Without a further comma find returns npos, and min turns that into the list's end, which
    // also marks the last item.
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view code = trim_blanks(list.substr(at, comma - at));
    if (names_match(code, "p")) {
      bits |= provisional_day;
    } else if (names_match(code, "e")) {
      bits |= estimated_day;
    } else if (names_match(code, "i") || names_match(code, "ice")) {
      bits |= ice_day;
    } else {
      // The bits of the codes before the bad one stay set, so the returned text must be looked at
      // before bits is used.
      return "\"" + std::string(code) + "\" is not a qualifier: P, e or i";
    }
    if (comma == list.size()) return {};
    at = comma + 1;
  }
}

std::string qualifier_codes(unsigned char bits) {
  std::string codes;
  // The order is that of this list, whatever order the codes were read in: bits read from "e,P"
  // come back as "P, e".
  for (const auto& [bit, code] : {std::pair{provisional_day, "P"}, {estimated_day, "e"}, {ice_day, "i"}}) {
    if ((bits & bit) == 0) continue;
    if (!codes.empty()) codes += ", ";
    codes += code;
  }
  return codes;
}
