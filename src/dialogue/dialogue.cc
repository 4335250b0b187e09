#include "dialogue/dialogue.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "io/descriptor_devices.h"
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

void ask_site(console_state& console, dialogue_session& session) {
  read_text_field(console, statement::site_read, session.siteid, sizeof session.siteid);
  if (quits_at_site(session.siteid)) end_run(console);
  if (blank(session.siteid, sizeof session.siteid)) {
    constexpr std::string_view substitute = "<no site id given>";
    std::memset(session.siteid, ' ', sizeof session.siteid);
    std::memcpy(session.siteid, substitute.data(), substitute.size());
  }
}

region_id ask_region(console_state& console, dialogue_session& session) {
  write_region_prompt(console);
  for (;;) {
    // A null answer leaves the region as it was: 0 at the first site, which
    // is no region, and the earlier site's region after that.
    read_free_integer(console, statement::region_read, session.region);
    if (session.region == 99) end_run(console);
    if (const auto region = region_of(session.region)) return *region;
    write_invalid_region_and_prompt(console);
  }
}

// Returns when the user has another site; quits the run otherwise. The
// question has been written with the report.
void ask_another(console_state& console, dialogue_session& session) {
  for (;;) {
    read_text_field(console, statement::another_read, session.answer, sizeof session.answer);
    const char* answer = session.answer;
    if (is(answer, 3, "y  ") || is(answer, 3, "Y  ") || is(answer, 3, "yes") || is(answer, 3, "YES")) return;
    if (is(answer, 3, "   ") || is(answer, 3, "q  ") || is(answer, 3, "Q  ")) end_run(console);
    write_improper_response_and_prompt(console);
  }
}

}  // namespace

void run_dialogue(const console_streams& streams, process_end end, console_shortcuts shortcuts) {
  // Made anew for every run, and once per run: the console holds the
  // writer's and the reader's blocks.
  const std::unique_ptr<console_state> made = std::make_unique<console_state>(streams, end, shortcuts);
  console_state& console = *made;
  dialogue_session session;
  for (;;) {
    write_banner_and_site_prompt(console);
    ask_site(console, session);
    const region_id region = ask_region(console, session);
    const site_characteristics site = enter_characteristics(console, region, session);
    // The estimates write nothing, so they may come before the empty line
    // that goes ahead of the report.
    const region_estimates estimates = estimate(region, site);
    write_report_and_another_prompt(console, session, estimates);
    ask_another(console, session);
  }
}

void run_dialogue_on_standard_streams() {
  descriptor_input input{0};
  descriptor_output output{1};
  descriptor_output error{2};
  run_dialogue({&input, &output, &error, {isatty(0) == 1, isatty(1) == 1, isatty(2) == 1}},
               [](int status) { std::exit(status); });
}
