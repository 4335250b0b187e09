// The checks of the daily-record fuzz target, shared with the test that
// replays the kept inputs (tests/fuzz_regressions_test.cc).
//
// The first byte picks the device's chunk (1 to 256 bytes a read) and the
// column names asked for; the rest is the record file. The reader must
// finish with a record or an error with its line, never crash, and read the
// same whatever the chunking; a record read is then analysed whole (minima,
// fit) without a crash, every counted minimum a finite flow of at least 0.
#ifndef Q7EST_FUZZ_RECORD_CHECKS_H_
#define Q7EST_FUZZ_RECORD_CHECKS_H_

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "io/memory_devices.h"
#include "gage/gage_analysis.h"
#include "gage/record_reader.h"

namespace q7est_fuzz {

inline std::string check_record(std::string_view input) {
  if (input.empty()) return "";
  const unsigned char control = static_cast<unsigned char>(input[0]);
  const std::string file(input.substr(1));
  record_columns columns;
  if (control & 0x80) columns = {"Day", "q"};

  daily_series whole;
  memory_input at_once(file);
  const record_outcome first = read_daily_record(at_once, columns, whole);
  daily_series pieces;
  memory_input chunked(file, (control & 0x7F) + 1);
  const record_outcome second = read_daily_record(chunked, columns, pieces);
  if (first.faulty() != second.faulty() || first.line != second.line || first.message != second.message) {
    return "the chunking changed the outcome: " + first.message + " / " + second.message;
  }
  if (first.faulty()) return "";
  if (whole.flows.size() != pieces.flows.size() || whole.first_day != pieces.first_day ||
      std::memcmp(whole.flows.data(), pieces.flows.data(), whole.flows.size() * sizeof(double)) != 0) {
    return "the chunking changed the series";
  }
  if (whole.flows.empty() || static_cast<long>(whole.flows.size()) > max_record_days) return "series size";
  long missing = 0;
  for (double f : whole.flows) {
    if (std::isnan(f)) {
      ++missing;
    } else if (!(f >= 0.0) || std::isinf(f)) {
      return "a flow below zero or infinite";
    }
  }
  if (missing != whole.listed_missing + whole.gap_days) return "missing days miscounted";

  gage_options options;
  options.fit.min_years = 3;
  options.minima.days = 1 + (control % 7);
  gage_analysis analysis;
  analyse_gage(whole, options, nullptr, analysis);
  for (const climatic_year& y : analysis.years) {
    if (y.verdict == year_verdict::counted && !(y.minimum >= 0.0 && std::isfinite(y.minimum))) {
      return "a counted minimum that is no flow";
    }
  }
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_RECORD_CHECKS_H_
