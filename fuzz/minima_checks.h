// The checks of the given-minima fuzz target (`q7est gage --minima`),
// shared with the test that replays the kept inputs
// (tests/fuzz_regressions_test.cc).
//
// The first byte picks the device's chunk (1 to 128 bytes a read) and the
// longest row (bit 7: 40 bytes, else the default); the rest is the table.
// The reader must finish with years or an error with its line, never
// crash, and read the same whatever the chunking; years read are
// ascending, each minimum a finite flow of at least 0, and they are then
// fitted and reported without a crash.
#ifndef Q7EST_FUZZ_MINIMA_CHECKS_H_
#define Q7EST_FUZZ_MINIMA_CHECKS_H_

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/minima_reader.h"
#include "io/memory_devices.h"

namespace q7est_fuzz {

inline std::string check_minima(std::string_view input) {
  if (input.empty()) return "";
  const unsigned char control = static_cast<unsigned char>(input[0]);
  const std::string file(input.substr(1));
  const std::size_t max_line = (control & 0x80) ? 40 : csv_reader::default_max_record;

  std::vector<climatic_year> whole;
  memory_input at_once(file);
  const minima_outcome first = read_given_minima(at_once, max_line, whole);
  std::vector<climatic_year> pieces;
  memory_input chunked(file, (control & 0x7F) + 1);
  const minima_outcome second = read_given_minima(chunked, max_line, pieces);
  if (first.faulty() != second.faulty() || first.line != second.line || first.message != second.message) {
    return "the chunking changed the outcome: " + first.message + " / " + second.message;
  }
  if (first.faulty()) return "";
  if (whole.empty() || whole.size() != pieces.size()) return "years miscounted";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const climatic_year& y = whole[i];
    if (y.year != pieces[i].year || y.minimum != pieces[i].minimum) return "the chunking changed the years";
    if (y.year < 1 || y.year > 9999 || (i > 0 && y.year <= whole[i - 1].year)) return "years out of order";
    if (!(y.minimum >= 0.0) || !std::isfinite(y.minimum) || std::signbit(y.minimum)) return "a minimum that is no flow";
    if (y.verdict != year_verdict::counted) return "a given year not counted";
  }
  gage_options options;
  options.fit.min_years = 3;
  gage_analysis analysis;
  analyse_given_minima(whole, options, nullptr, analysis);
  if (analysis.fit.years != static_cast<int>(whole.size())) return "the fit's years miscounted";
  if (gage_report("fuzz", daily_series{}, options, analysis).empty()) return "an empty report";
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_MINIMA_CHECKS_H_
