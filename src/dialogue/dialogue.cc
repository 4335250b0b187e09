#include "dialogue/dialogue.h"

#include <cstring>
#include <string_view>

#include "console/diagnostics.h"
#include "console/free_input.h"
#include "dialogue/characteristic_entry.h"
#include "dialogue/session.h"
#include "dialogue/statements.h"
#include "dialogue/writes.h"
#include "models/estimates.h"

namespace {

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
  read_text_field(statement::site_read, session.siteid, sizeof session.siteid);
  if (quits_at_site(session.siteid)) end_run();
  if (blank(session.siteid, sizeof session.siteid)) {
    constexpr std::string_view substitute = "<no site id given>";
    std::memset(session.siteid, ' ', sizeof session.siteid);
    std::memcpy(session.siteid, substitute.data(), substitute.size());
  }
}

region_id ask_region(dialogue_session& session) {
  write_region_prompt();
  for (;;) {
    // A null answer leaves the region as it was: 0 at the first site, which
    // is no region, and the earlier site's region after that.
    read_free_integer(statement::region_read, session.region);
    if (session.region == 99) end_run();
    if (const auto region = region_of(session.region)) return *region;
    write_invalid_region_and_prompt();
  }
}

// Returns when the user has another site; quits the run otherwise. The
// question has been written with the report.
void ask_another(dialogue_session& session) {
  for (;;) {
    read_text_field(statement::another_read, session.answer, sizeof session.answer);
    const char* answer = session.answer;
    if (is(answer, 3, "y  ") || is(answer, 3, "Y  ") || is(answer, 3, "yes") || is(answer, 3, "YES")) return;
    if (is(answer, 3, "   ") || is(answer, 3, "q  ") || is(answer, 3, "Q  ")) end_run();
    write_improper_response_and_prompt();
  }
}

}  // namespace

void run_dialogue() {
  dialogue_session session;
  for (;;) {
    write_banner_and_site_prompt();
    ask_site(session);
    const region_id region = ask_region(session);
    const site_characteristics site = enter_characteristics(region, session);
    // The estimates write nothing, so they may come before the empty line
    // that goes ahead of the report.
    const region_estimates estimates = estimate(region, site);
    write_report_and_another_prompt(session, estimates);
    ask_another(session);
  }
}
