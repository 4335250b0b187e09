#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "cli/option_parser.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/record_reader.h"
#include "gage/sites_table.h"
#include "site/site_estimate.h"

// The options of `q7est gage` as a table (cli/option_parser.h), its usage
// line and its help text.

// What the words after `gage` ask for.
struct gage_request {
  std::string_view file;
  bool file_given = false;
  std::string_view sites;
  bool sites_given = false;
  std::string_view minima;  // --minima FILE: annual minima given as a table
  bool minima_given = false;
  gage_options options;
  record_columns columns;
  std::optional<gage_format> format;
  bool report = true;
  bool report_asked = false;  // --format report given
  site_fields basin;
  bool basin_given = false;
  sites_mapping sites_columns;  // --column ROLE=NAME, for the --sites table
  char delimiter = ',';         // --delimiter: of the --sites table and the CSV rows
};

extern const std::span<const option<gage_request>> gage_option_table;
extern const std::string_view gage_usage;
extern const std::string_view gage_help;

// Reads the words after `gage`: empty, or the fault ("gage: ..."); then
// what the options mean together:
//   --days 0                       -> "gage: --days: \"0\" is not a whole number from 1 to 366"
//   --year-start 02-29             -> "gage: --year-start: \"02-29\" is not a day of every year (MM-DD, not 02-29)"
//   --recurrence 2,2               -> "gage: --recurrence: 2 is given twice"
//   a.csv --sites t.csv            -> "gage: --sites: give a record FILE or --sites, not both"
//   a.csv --area 1O0 ...           -> "gage: --area: \"1O0\" is not a number"
//   a.csv --area 100 --slope 10    -> "gage: --region: missing: ..." (no region, no shares)
//   (no FILE)                      -> "gage: FILE: missing: the daily record, --sites FILE or --minima FILE"
//   --sites t.csv                  -> rows, csv
//   a.csv                          -> the report
options_read read_gage_words(std::span<const char* const> words, gage_request& request);
