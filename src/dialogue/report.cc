#include "dialogue/report.h"

#include <cstring>
#include <string_view>

#include "console/formatted_write.h"
#include "dialogue/banner.h"
#include "dialogue/statements.h"

namespace {

constexpr std::string_view no_site_id = "<no site id given>";

constexpr field_item heading_then_two_empty[] = {text_field(), new_record(), new_record()};

constexpr field_item table_head[] = {
    literal(" Flow Char."), tab_to(20), literal("Estimated"), tab_to(35), literal("90 Percent Prediction Interval"),
    new_record(),       tab_to(20), literal("Value"),     tab_to(35), literal("Lower limit   Upper limit"),
    new_record(),
};

constexpr field_item q72_row[] = {move_right(1), literal("Q(7,2)"), tab_to(9), repeat(3), fixed_field(15, 1)};
constexpr field_item q710_row[] = {move_right(1), literal("Q(7,10)"), tab_to(9), repeat(3), fixed_field(15, 1)};

constexpr field_item warning[] = {new_record(), new_record(),
                                  literal(" WARNING Estimate beyond range of observed data")};

constexpr field_item region_number[] = {integer_field(2)};

// Characters of the identifier before its first blank; the substitute for a
// missing identifier counts whole, blanks and all.
std::size_t shown_length(const char (&siteid)[32]) {
  const std::string_view id(siteid, sizeof siteid);
  if (id.substr(0, no_site_id.size()) == no_site_id &&
      id.find_first_not_of(' ', no_site_id.size()) == std::string_view::npos) {
    return no_site_id.size();
  }
  const std::size_t blank = id.find(' ');
  return blank == std::string_view::npos ? id.size() : blank;
}

}  // namespace

void build_heading(const char (&siteid)[32], std::int32_t region, char (&heading)[80]) {
  constexpr std::string_view lead = " Estimate of low flows for ";
  constexpr std::string_view in_region = "in region ";
  char headwork[80];
  std::memset(headwork, ' ', sizeof headwork);
  std::memcpy(headwork, lead.data(), lead.size());
  std::memcpy(headwork + lead.size(), siteid, sizeof siteid);

  const std::size_t length = shown_length(siteid);
  char regtext[2];
  const field_value region_value[] = {region};
  format_to_text(region_number, region_value, regtext, sizeof regtext);

  // From column 29 + L "in region ", from column 39 + L the region number;
  // column 28 + L keeps the blank after the identifier.
  std::memset(headwork + 28 + length, ' ', sizeof headwork - (28 + length));
  std::memcpy(headwork + 28 + length, in_region.data(), in_region.size());
  std::memcpy(headwork + 38 + length, regtext, sizeof regtext);

  const std::size_t k = (40 - length) / 2;
  std::memset(heading, ' ', k - 1);
  std::memcpy(heading + (k - 1), headwork, 81 - k);
}

void print_report(const dialogue_session& session, const region_estimates& estimates) {
  int at = statement::report_first;
  write_free(at++);
  write_free(at++);
  write_title_lines(session.banner, at);
  at += 4;
  write_free(at++);
  write_free(at++);

  char heading[80];
  build_heading(session.siteid, session.region, heading);
  const field_value heading_value[] = {std::string_view(heading, sizeof heading)};
  write_formatted(statement::report_heading, heading_then_two_empty, heading_value);
  write_free(statement::report_after_heading);
  write_formatted(statement::report_table_head, table_head);

  const flow_estimate& q72 = estimates.q72;
  const field_value q72_values[] = {q72.value, q72.lower, q72.upper};
  write_formatted(statement::report_row_q72, q72_row, q72_values);
  const flow_estimate& q710 = estimates.q710;
  const field_value q710_values[] = {q710.value, q710.lower, q710.upper};
  write_formatted(statement::report_row_q710, q710_row, q710_values);

  if (session.outflag == 1) write_formatted(statement::report_warning, warning);
}
