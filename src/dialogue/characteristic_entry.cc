#include "dialogue/characteristic_entry.h"

#include <string_view>

#include "console/formatted_write.h"
#include "console/free_input.h"
#include "dialogue/statements.h"

namespace {

constexpr std::string_view area_prompt = "  Enter drainage area, in square miles";
constexpr std::string_view slope_prompt = "  Enter slope, in feet per mile";
constexpr std::string_view slope_prompt_region2 = "  Enter slope, in feet per mile or (\"99\" if not applicable)";
constexpr std::string_view precip_prompt = "  Enter precipitation index, in inches";
// A formatted prompt does not show its first blank; a free-form message shows
// every blank, so the two messages differ by their leading blanks.
constexpr std::string_view wide_message =
    "  Value out of range: Check applicable ranges in table 3, p.16 of the report.";
constexpr std::string_view narrow_message =
    " Value out of range: Check applicable ranges in table 3, p.16 of the report.";

struct question {
  std::string_view prompt;         // a formatted record
  std::string_view range_message;  // a free-form record
  statement::entry_statements at;
};

// The question of each characteristic, by region (rows) and characteristic
// (area, slope, precip); region 3 asks for no precipitation index.
constexpr question questions[3][3] = {
    {{area_prompt, wide_message, statement::region1_area},
     {slope_prompt, narrow_message, statement::region1_slope},
     {precip_prompt, wide_message, statement::region1_precip}},
    {{area_prompt, wide_message, statement::region2_area},
     {slope_prompt_region2, narrow_message, statement::region2_slope},
     {precip_prompt, wide_message, statement::region2_precip}},
    {{area_prompt, wide_message, statement::region3_area},
     {slope_prompt, narrow_message, statement::region3_slope},
     {}},
};

}  // namespace

site_characteristics enter_characteristics(region_id region, dialogue_session& session) {
  site_characteristics given = session.kept;
  for (const characteristic which : characteristics_of(region)) {
    const question& q = questions[number_of(region) - 1][static_cast<int>(which)];
    const field_item prompt[] = {literal(q.prompt)};
    float& kept = value_of(session.kept, which);
    for (;;) {
      write_formatted(q.at.prompt, prompt);
      // A null answer leaves `kept` as it was.
      read_free_real(q.at.read, kept);
      const value_verdict verdict = judge(region, which, kept);
      if (accepted(verdict)) {
        value_of(given, which) = kept;
        // What the next site's null answer finds: "not applicable" is kept as
        // a slope of 0, which no region accepts.
        if (verdict == value_verdict::not_applicable) kept = 0.0f;
        break;
      }
      write_free(q.at.blank_before_message);
      write_free(q.at.message, q.range_message);
      write_free(q.at.blank_after_message);
    }
  }
  return given;
}
