#include "dialogue/dialogue.h"

#include <cstring>
#include <string_view>

#include "console/diagnostics.h"
#include "console/formatted_write.h"
#include "console/free_input.h"
#include "dialogue/banner.h"
#include "dialogue/characteristic_entry.h"
#include "dialogue/report.h"
#include "dialogue/session.h"
#include "dialogue/statements.h"
#include "models/estimates.h"

namespace {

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

void ask_site(dialogue_session& session) {
  write_formatted(statement::site_prompt, site_prompt);
  read_text_field(statement::site_read, session.siteid, sizeof session.siteid);
  if (quits_at_site(session.siteid)) end_run();
  if (blank(session.siteid, sizeof session.siteid)) {
    constexpr std::string_view substitute = "<no site id given>";
    std::memset(session.siteid, ' ', sizeof session.siteid);
    std::memcpy(session.siteid, substitute.data(), substitute.size());
  }
}

region_id ask_region(dialogue_session& session) {
  for (;;) {
    write_formatted(statement::region_prompt, region_prompt);
    // A null answer leaves the region as it was: 0 at the first site, which
    // is no region, and the earlier site's region after that.
    read_free_integer(statement::region_read, session.region);
    if (session.region == 99) end_run();
    if (const auto region = region_of(session.region)) return *region;
    write_free(statement::invalid_region_blank1);
    write_free(statement::invalid_region_blank2);
    write_formatted(statement::invalid_region_message, invalid_region);
    write_free(statement::invalid_region_blank3);
  }
}

// Returns when the user has another site; quits the run otherwise.
void ask_another(dialogue_session& session) {
  for (;;) {
    write_formatted(statement::another_prompt, another_prompt);
    read_text_field(statement::another_read, session.answer, sizeof session.answer);
    const char* answer = session.answer;
    if (is(answer, 3, "y  ") || is(answer, 3, "Y  ") || is(answer, 3, "yes") || is(answer, 3, "YES")) return;
    if (is(answer, 3, "   ") || is(answer, 3, "q  ") || is(answer, 3, "Q  ")) end_run();
    write_formatted(statement::improper_response, improper_response);
  }
}

}  // namespace

void run_dialogue() {
  dialogue_session session;
  session.banner = build_banner();
  for (;;) {
    write_banner(session.banner);
    ask_site(session);
    const region_id region = ask_region(session);
    const site_characteristics site = enter_characteristics(region, session);
    write_free(statement::before_estimate);
    const region_estimates estimates = estimate(region, site);
    print_report(session, estimates);
    ask_another(session);
  }
}
