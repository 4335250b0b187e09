/*
 * Prepares the dialogue's terminal output at compile time and picks which prepared run to write.
 * Layouts describe single statements; write steps pair a layout with its statement number and any
 * values, and arrays of steps form the runs that `compiled` turns into `compiled_run` objects. The
 * functions at the end hand one run to `write_run`. The report takes values while the program
 * runs, and they must come in the order of the holes in its steps. Prompts close their runs, so a
 * caller can read the answer straight afterwards.
 */
#include "dialogue/writes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "console/compiled_writes.h"
#include "dialogue/banner.h"
#include "dialogue/report.h"
#include "dialogue/statements.h"

namespace {

// --- The layouts -----------------------------------------------------------

constexpr free_form_layout empty_line = free_form();

// The new-record item closes the text's line, and the empty record after it is left open, so the
// next statement's line end turns it into an empty line. With an 80-character title line, column 1
// is the carriage control and 79 characters show.
constexpr field_item line_then_empty[] = {text_field(), new_record()};
constexpr field_item line_alone[] = {text_field()};
constexpr field_item line_then_two_empty[] = {text_field(), new_record(), new_record()};

// The text starts in column 1, so the first of its two blanks is the carriage control and one
// blank shows. No new-record item follows, which leaves the line open.
constexpr field_item site_prompt[] = {literal("  Enter site id, if any (q or Q to quit)")};
constexpr field_item region_prompt[] = {literal("  Enter region number from figure #3 (1,2,3, or 99 to quit)")};
constexpr field_item invalid_region[] = {literal(" Invalid region: Please enter 1, 2, or 3."), new_record()};
// Three empty records are closed before the text. After a table row the first also supplies the
// row's owed line end, so three empty lines stand between the row and the question.
constexpr field_item another_prompt[] = {new_record(), new_record(), new_record(),
                                         literal(" Do you have another site? Enter (<y> = yes) or (<cr> = quit)")};
constexpr field_item improper_response[] = {new_record(), new_record(), literal(" Improper response.")};

// The closing new-record item leaves an empty record open, which becomes the empty line between
// the head and the first row.
constexpr field_item table_head[] = {
    literal(" Flow Char."), tab_to(20), literal("Estimated"), tab_to(35), literal("90 Percent Prediction Interval"),
    new_record(),           tab_to(20), literal("Value"),     tab_to(35), literal("Lower limit   Upper limit"),
    new_record(),
};
// The blank in column 1 is the carriage control. The repeat applies to the field after it: three
// numbers of 15 columns each, in columns 9 to 23, 24 to 38 and 39 to 53.
constexpr field_item q72_row[] = {move_right(1), literal("Q(7,2)"), tab_to(9), repeat(3), fixed_field(15, 1)};
constexpr field_item q710_row[] = {move_right(1), literal("Q(7,10)"), tab_to(9), repeat(3), fixed_field(15, 1)};
constexpr field_item warning[] = {new_record(), new_record(),
                                  literal(" WARNING Estimate beyond range of observed data")};

// A formatted prompt does not show its first blank; a free-form message shows
// every blank, so the two messages differ by their leading blanks.
constexpr field_item area_prompt[] = {literal("  Enter drainage area, in square miles")};
constexpr field_item slope_prompt[] = {literal("  Enter slope, in feet per mile")};
constexpr field_item slope_prompt_region2[] = {
    literal("  Enter slope, in feet per mile or (\"99\" if not applicable)")};
constexpr field_item precip_prompt[] = {literal("  Enter precipitation index, in inches")};
constexpr free_form_layout wide_message =
    free_form("  Value out of range: Check applicable ranges in table 3, p.16 of the report.");
constexpr free_form_layout narrow_message =
    free_form(" Value out of range: Check applicable ranges in table 3, p.16 of the report.");

// --- The values known before the run ----------------------------------------

constexpr step_value banner_value[6][1] = {{known(banner_line(0))}, {known(banner_line(1))}, {known(banner_line(2))},
                                           {known(banner_line(3))}, {known(banner_line(4))}, {known(banner_line(5))}};
// The report's heading is 80 characters from column 1, and its first is a
// blank (build_heading).
constexpr step_value heading_value[] = {text_hole(80, ' ')};
// One set of holes serves both rows; each row's step takes three further numbers, so the report
// needs six after its heading.
constexpr step_value row_values[] = {number_hole(), number_hole(), number_hole()};

// --- The runs ----------------------------------------------------------------

namespace s = statement;

constexpr write_step banner_and_site_prompt[] = {
    {s::banner_first + 0, empty_line},
    {s::banner_first + 1, empty_line},
    {s::banner_first + 2, empty_line},
    {s::banner_first + 3, line_then_empty, banner_value[0]},
    {s::banner_first + 4, line_then_empty, banner_value[1]},
    {s::banner_first + 5, line_then_empty, banner_value[2]},
    {s::banner_first + 6, line_then_empty, banner_value[3]},
    {s::banner_first + 7, empty_line},
    {s::banner_first + 8, empty_line},
    {s::banner_first + 9, line_alone, banner_value[4]},
    {s::banner_first + 10, line_then_two_empty, banner_value[5]},
    {s::banner_first + 11, empty_line},
    {s::banner_first + 12, empty_line},
    {s::banner_first + 13, empty_line},
    {s::site_prompt, site_prompt},
};
static_assert(s::banner_count == 14);

constexpr write_step region_question[] = {{s::region_prompt, region_prompt}};
// Two empty lines separate the message from the prompt: one from the empty record that ends
// `invalid_region`, one from the blank write after it.
constexpr write_step invalid_region_then_question[] = {
    {s::invalid_region_blank1, empty_line},      {s::invalid_region_blank2, empty_line},
    {s::invalid_region_message, invalid_region}, {s::invalid_region_blank3, empty_line},
    {s::region_prompt, region_prompt},
};

// The report, with and without its warning, and the question that follows.
constexpr write_step report[] = {
    {s::before_estimate, empty_line},
    {s::report_first + 0, empty_line},
    {s::report_first + 1, empty_line},
    {s::report_first + 2, line_then_empty, banner_value[0]},
    {s::report_first + 3, line_then_empty, banner_value[1]},
    {s::report_first + 4, line_then_empty, banner_value[2]},
    {s::report_first + 5, line_then_empty, banner_value[3]},
    {s::report_first + 6, empty_line},
    {s::report_first + 7, empty_line},
    {s::report_heading, line_then_two_empty, heading_value},
    {s::report_after_heading, empty_line},
    {s::report_table_head, table_head},
    {s::report_row_q72, q72_row, row_values},
    {s::report_row_q710, q710_row, row_values},
};
constexpr write_step warning_step = {s::report_warning, warning};
constexpr write_step another_question = {s::another_prompt, another_prompt};

// `first` followed by `then`.
template <std::size_t n, class... steps>
constexpr std::array<write_step, n + sizeof...(steps)> followed(const write_step (&first)[n], steps... then) {
  // The size is fixed by the arguments: the report's 14 steps give 15 with the question, and 16
  // with the warning as well.
  std::array<write_step, n + sizeof...(steps)> run{};
  std::copy(first, first + n, run.begin());
  // The comma fold runs left to right, so the steps land in argument order and the warning comes
  // before the question.
  std::size_t at = n;
  ((run[at++] = then), ...);
  return run;
}

constexpr auto report_then_question = followed(report, another_question);
constexpr auto report_warning_then_question = followed(report, warning_step, another_question);
static_assert(s::report_first_count == 8);

// The question keeps the statement number it has in the report, whichever run asks it.
constexpr write_step improper_then_question[] = {{s::improper_response, improper_response},
                                                 {s::another_prompt, another_prompt}};

// The questions of the characteristics, by region (rows) and characteristic
// (area, slope, precip); region 3 asks for no precipitation index.
template <int region, int which>
struct question {
  // Rows count from 0 here, so `region` is the region number less one. Region 2 has its own slope
  // prompt because it takes 99 as an answer.
  static constexpr field_layout prompts[3][3] = {{area_prompt, slope_prompt, precip_prompt},
                                                 {area_prompt, slope_prompt_region2, precip_prompt},
                                                 {area_prompt, slope_prompt, {}}};
  // Column 1 is the blank that `free_form` adds, so the text's own blanks all show: one for a
  // refused slope, two for area or precipitation.
  static constexpr const free_form_layout& message = which == 1 ? narrow_message : wide_message;
  static constexpr s::entry_statements where = s::entry_of[region][which];
  static constexpr write_step ask[] = {{where.prompt, prompts[region][which]}};
  // Ends by asking again under the prompt's own number. For region 2's slope the steps are 89, 90,
  // 93 and then 81.
  static constexpr write_step refuse[] = {{where.blank_before_message, empty_line},
                                          {where.message, message},
                                          {where.blank_after_message, empty_line},
                                          {where.prompt, prompts[region][which]}};
};

// Pointers let a region and characteristic known only at run time select a run that was built from
// template arguments.
template <int region, int which>
constexpr const compiled_run* asking = &compiled<question<region, which>::ask>::run;
template <int region, int which>
constexpr const compiled_run* refusing = &compiled<question<region, which>::refuse>::run;

constexpr const compiled_run* ask_runs[3][3] = {
    {asking<0, 0>, asking<0, 1>, asking<0, 2>},
    {asking<1, 0>, asking<1, 1>, asking<1, 2>},
    {asking<2, 0>, asking<2, 1>, nullptr},
};
constexpr const compiled_run* refuse_runs[3][3] = {
    {refusing<0, 0>, refusing<0, 1>, refusing<0, 2>},
    {refusing<1, 0>, refusing<1, 1>, refusing<1, 2>},
    {refusing<2, 0>, refusing<2, 1>, nullptr},
};

}  // namespace

void write_banner_and_site_prompt(console_state& console) { write_run(console, compiled<banner_and_site_prompt>::run); }

void write_region_prompt(console_state& console) { write_run(console, compiled<region_question>::run); }

void write_invalid_region_and_prompt(console_state& console) {
  write_run(console, compiled<invalid_region_then_question>::run);
}

// The pair must be one the region asks for: region 3 with precipitation has a null entry, and the
// pointer is followed without a test. The entry loop keeps to this by taking its pairs from
// `characteristics_of`.
void write_characteristic_prompt(console_state& console, region_id region, characteristic which) {
  write_run(console, *ask_runs[number_of(region) - 1][static_cast<int>(which)]);
}

void write_refusal_and_prompt(console_state& console, region_id region, characteristic which) {
  write_run(console, *refuse_runs[number_of(region) - 1][static_cast<int>(which)]);
}

// Needs the site identifier and region already stored in the session, since the heading is built
// from them here.
void write_report_and_another_prompt(console_state& console, const dialogue_session& session,
                                     const region_estimates& estimates) {
  char heading[80];
  build_heading(session.siteid, session.region, heading);
  // The order is that of the holes: heading, then value, lower and upper limit for Q(7,2), then
  // the same for Q(7,10). The first entry is a view of `heading`, which must therefore outlive the
  // write.
  const field_value values[] = {std::string_view(heading, sizeof heading),
                                estimates.q72.value,
                                estimates.q72.lower,
                                estimates.q72.upper,
                                estimates.q710.value,
                                estimates.q710.lower,
                                estimates.q710.upper};
  // The warning step has no holes, so the same seven values fit both runs.
  if (session.outflag == 1) {
    write_run(console, compiled<report_warning_then_question>::run, values);
  } else {
    write_run(console, compiled<report_then_question>::run, values);
  }
}

void write_improper_response_and_prompt(console_state& console) {
  write_run(console, compiled<improper_then_question>::run);
}
