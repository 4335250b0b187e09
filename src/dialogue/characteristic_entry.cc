#include "dialogue/characteristic_entry.h"

#include "console/free_input.h"
#include "dialogue/statements.h"
#include "dialogue/writes.h"

site_characteristics enter_characteristics(console_state& console, region_id region, dialogue_session& session) {
  site_characteristics given = session.kept;
  for (const characteristic which : characteristics_of(region)) {
    const int read = statement::entry_of[number_of(region) - 1][static_cast<int>(which)].read;
    float& kept = value_of(session.kept, which);
    write_characteristic_prompt(console, region, which);
    for (;;) {
      // A null answer leaves `kept` as it was.
      read_free_real(console, read, kept);
      const value_verdict verdict = judge(region, which, kept);
      if (accepted(verdict)) {
        value_of(given, which) = kept;
        // What the next site's null answer finds: "not applicable" is kept as
        // a slope of 0, which no region accepts.
        if (verdict == value_verdict::not_applicable) kept = 0.0f;
        break;
      }
      write_refusal_and_prompt(console, region, which);
    }
  }
  return given;
}
