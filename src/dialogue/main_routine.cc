/*
 * Runs the dialogue site by site: identifier, region, characteristics, estimates, report, then the
 * question whether to go on. The loop has no exit of its own; quitting answers leave through
 * end_run. The identifier, region and reply live in file-level variables that stay between sites.
 * The later steps are handed the region number, so they must come after ask_region has accepted
 * it.
 */
#include "dialogue/main_routine.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/diagnostics.h"
#include "console/formatted_write.h"
#include "console/free_input.h"
#include "dialogue/banner.h"
#include "dialogue/characteristic_entry.h"
#include "dialogue/report.h"
#include "dialogue/statements.h"
#include "models/regions.h"

namespace {

char siteid[32];
// Not reset between sites: a read that stores nothing leaves the earlier site's number, or 0 at
// the first site, which the range test refuses.
std::int32_t region = 0;
char answer[3];

constexpr field_item site_prompt[] = {literal("  Enter site id, if any (q or Q to quit)")};
constexpr field_item region_prompt[] = {literal("  Enter region number from figure #3 (1,2,3, or 99 to quit)")};
constexpr field_item invalid_region[] = {literal(" Invalid region: Please enter 1, 2, or 3."), new_record()};
constexpr field_item another_prompt[] = {
    new_record(), new_record(), new_record(),
    literal(" Do you have another site? Enter (<y> = yes) or (<cr> = quit)")};
constexpr field_item improper_response[] = {new_record(), new_record(), literal(" Improper response.")};

bool is(const char* text, std::size_t width, std::string_view padded) {
  return std::string_view(text, width) == padded;
}

// Only the letter followed by 31 blanks quits: "quit" or " q" is an identifier.
bool quits_at_site(const char (&id)[32]) {
  return is(id, 32, "q                               ") || is(id, 32, "Q                               ");
}

bool blank(const char* text, std::size_t width) {
  return std::string_view(text, width).find_first_not_of(' ') == std::string_view::npos;
}

void ask_region() {
  for (;;) {
    write_formatted(statement::region_prompt, region_prompt);
    read_free_integer(statement::region_read, region);
    // Tested before the refusal below, which would otherwise take 99 for an invalid region.
    if (region == 99) end_run();
    if (region >= 1 && region <= 3) return;
    write_free(statement::invalid_region_blank1);
    write_free(statement::invalid_region_blank2);
    write_formatted(statement::invalid_region_message, invalid_region);
    write_free(statement::invalid_region_blank3);
  }
}

// Returns when the user has another site; quits the run otherwise.
void ask_another() {
  for (;;) {
    write_formatted(statement::another_prompt, another_prompt);
    read_text_field(statement::another_read, answer, sizeof answer);
    // The match is exact, so "Yes" in mixed case fits neither line and the question is asked
    // again.
    if (is(answer, 3, "y  ") || is(answer, 3, "Y  ") || is(answer, 3, "yes") || is(answer, 3, "YES")) return;
    if (is(answer, 3, "   ") || is(answer, 3, "q  ") || is(answer, 3, "Q  ")) end_run();
    write_formatted(statement::improper_response, improper_response);
  }
}

}  // namespace

void MAIN__() {
  build_banner();
  for (;;) {
    write_banner();
    write_formatted(statement::site_prompt, site_prompt);
    read_text_field(statement::site_read, siteid, sizeof siteid);
    if (quits_at_site(siteid)) end_run();
    if (blank(siteid, sizeof siteid)) {
      // build_heading compares against its own copy of this text to show it whole, so the two must
      // stay equal; otherwise the heading would stop at the blank after "<no".
      constexpr std::string_view substitute = "<no site id given>";
      std::memset(siteid, ' ', sizeof siteid);
      std::memcpy(siteid, substitute.data(), substitute.size());
    }
    ask_region();
    enter_characteristics(region);
    write_free(statement::before_estimate);
    estimate_region(region);
    print_report(siteid, region);
    ask_another();
  }
}
