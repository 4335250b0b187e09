/*
 * Turns the words after `q7est gage` into a gage_request, or into a fault that says what is wrong.
 * read_gage_words hands gage_table and take_file to read_options; their functions store a value in
 * the request and return an empty string, or the reason it is refused. Conditions that span
 * several options wait for check_together, which runs after all the words are read, since options
 * may come in any order. It also settles the output format of a --sites run.
 */
#include "cli/gage_options.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "cli/size_option.h"
#include "gage/flow_cell.h"
#include "table/csv_reader.h"
#include "numbers/number_text.h"
#include "table/quoted.h"

namespace {

// Written by hand, not built from gage_table: a new option, default or limit has to be changed
// here, in gage_usage and in the code that checks it.
constexpr std::string_view help_text =
    "Q(7,2) and Q(7,10) of a gauged site from its daily-flow record, weighted with\n"
    "the regression estimate when the basin's characteristics are given\n"
    "Usage: q7est gage [OPTIONS] FILE\n"
    "       q7est gage --sites FILE [OPTIONS]\n"
    "       q7est gage --minima FILE [OPTIONS]\n"
    "\n"
    "Positionals:\n"
    "  FILE TEXT                   the daily record: CSV or tab-separated, a header\n"
    "                              row, a date column (YYYY-MM-DD) and a flow column\n"
    "                              (cubic feet per second); - for standard input\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --date NAME                 the date column (default: date, else datetime,\n"
    "                              else an unnamed first column)\n"
    "  --flow NAME                 the flow column (default: flow, else the column\n"
    "                              of daily mean discharge, ..._00060_00003, else\n"
    "                              the other of two columns)\n"
    "  --exclude-qualifiers LIST   leave out the days qualified so, as days without\n"
    "                              a flow: P provisional, e estimated, i\n"
    "                              ice-affected, e.g. e,P\n"
    "  --thousands ,               read flows whose digits are grouped by commas\n"
    "                              (\"1,234\" is 1234; refused otherwise)\n"
    "  --days N                    the n of the n-day minima (default 7)\n"
    "  --year-start MM-DD          the first day of each year (default 04-01); a\n"
    "                              year is named by the calendar year it ends in\n"
    "  --allow-missing N           count a year with up to N days without a flow\n"
    "                              (default 0); such years are marked\n"
    "  --window TEXT:{rolling,within-year}\n"
    "                              rolling: a year's first windows reach into the\n"
    "                              year before (the default, as published minima\n"
    "                              are computed); within-year: every window lies\n"
    "                              inside its year\n"
    "  --recurrence LIST           recurrence intervals in years (default 2,10)\n"
    "  --min-years N               the fewest nonzero years to fit (default 10)\n"
    "  --limits TEXT:{exact,approximate}\n"
    "                              the confidence limits from the noncentral t\n"
    "                              (the default) or its normal-theory\n"
    "                              approximation; both take the skew as known\n"
    "  --format TEXT:{report,csv,jsonl}\n"
    "                              the report (the default for FILE) or one\n"
    "                              machine-readable row (csv, the default for\n"
    "                              --sites, or jsonl)\n"
    "  --region R --area A --slope S [--precip P]\n"
    "                              the basin's characteristics, as the batch reads\n"
    "                              them: the regression estimate and the weighted\n"
    "  --pct-region1 X, --pct-region2 X, --pct-region3 X\n"
    "                              a basin across regions, instead of --region\n"
    "  --extrapolate               estimate values outside a region's ranges, as\n"
    "                              the batch does (not weighted)\n"
    "  --sites FILE                a CSV table of gauges: a column record naming\n"
    "                              each record file (relative to the table), and\n"
    "                              optionally region, area, slope, precip,\n"
    "                              pct_region1..3, date_column and flow_column (the\n"
    "                              record's --date and --flow); one output row per\n"
    "                              gauge\n"
    "  --minima FILE               fit annual minima given as a table (columns\n"
    "                              year and minimum, zero years included) instead\n"
    "                              of a daily record; - for standard input\n"
    "  --column ROLE=NAME          read ROLE of the --sites table from the column\n"
    "                              NAME, e.g. --column record=FILE; repeatable\n"
    "  --delimiter CHAR            the field separator of the --sites table and of\n"
    "                              the CSV rows: , (the default), ; or a tab\n"
    "  --max-line BYTES            the longest row read, in bytes, or with K, M or\n"
    "                              G (default 64M)\n"
    "\n"
    "Exit status: 0 when the report or every row was written, 1 for a file that\n"
    "cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line. See q7est(1).\n";

// The parse writes to `value` before the range is tested, so on false it may hold a refused
// number: --days 400 leaves 400 there. The caller has to turn false into a fault and not use the
// value.
bool whole_in(std::string_view text, int lowest, int highest, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so without the end test `7x` would pass
  // as 7. Empty text and a number too big for int fail through ec.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= lowest && value <= highest;
}

// Takes exactly five characters: `04-01` gives month 4 and day 1, while `4-1` is refused for its
// length. `o` is written only when both parts are right, so a refused value leaves it unchanged.
std::string read_year_start(std::string_view text, minima_options& o) {
  int month = 0;
  int day = 0;
  if (text.size() == 5 && text[2] == '-' && whole_in(text.substr(0, 2), 1, 12, month) &&
      whole_in(text.substr(3, 2), 1, 31, day)) {
    // February has 28 because the day must exist in every year: `02-29` passes the 1 to 31 test
    // above but fails 29 <= 28.
    static constexpr int longest[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day <= longest[month - 1]) {
      o.start_month = month;
      o.start_day = day;
      return {};
    }
  }
  return "\"" + std::string(text) + "\" is not a day of every year (MM-DD, not 02-29)";
}

// Splits at commas and returns the first fault. For `2,10` the first pass takes `2` and moves `at`
// to 2; the second finds no further comma, takes `10` and ends. The order given is kept, and
// statistic_keys follows it.
std::string read_recurrence(std::string_view text, std::vector<double>& list) {
  // The intervals given replace those already in the list, defaults included, instead of adding to
  // them.
  list.clear();
  std::size_t at = 0;
  for (;;) {
    // With no comma left, find gives npos and min turns that into the end of the text, which the
    // test further down takes as the last item.
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = text.substr(at, comma - at);
    double t = 0.0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), t);
    // !(t > 1.0) refuses NaN as well, which t <= 1.0 would let by; from_chars also reads `inf`,
    // which isfinite stops. An empty item, as in `2,,10` or after a final comma, is a fault.
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() || !(t > 1.0) || !std::isfinite(t)) {
      return "\"" + std::string(item) + "\" is not a recurrence interval (a number of years above 1)";
    }
    // Compared as numbers, not as text: `2,2.0` is refused as given twice.
    for (double before : list) {
      if (before == t) return std::string(item) + " is given twice";
    }
    list.push_back(t);
    // Tested after the push, so 20 intervals pass and the 21st is refused.
    if (list.size() > 20) return "at most 20 recurrence intervals";
    if (comma == text.size()) return {};
    at = comma + 1;
  }
}

// Keeps report and format in step: `report` clears the format, the other two set it and turn
// report off. write_analysis relies on a format being there when report is off.
std::string take_format(gage_request& request, std::string_view value) {
  if (value == "report") {
    request.format.reset();
    request.report = true;
    // Tells a report asked for from the default one, since check_together refuses only the first
    // with --sites.
    request.report_asked = true;
  } else if (value == "csv" || value == "jsonl") {
    request.format = value == "csv" ? gage_format::csv : gage_format::jsonl;
    request.report = false;
  } else {
    return quoted(value) + " is not report, csv or jsonl";
  }
  return {};
}

// A characteristic that is not a number is a wrong command line; one out of
// a region's ranges is the regression's to refuse, as the batch does.
std::string not_a_number(std::string_view value) {
  const real_kind kind = parse_real(value).kind;
  if (kind == real_kind::number || kind == real_kind::out_of_float) return {};
  return quoted(value) + " is not a number";
}

// The basin's characteristics, read as the batch reads a row's.
template <std::string_view site_fields::*field>
std::string take_basin(gage_request& request, std::string_view value) {
  // The field is a view of the text passed in, not a copy, so that text must outlive the request.
  // basin_given is set even when the value is refused; the fault returned is what stops the run.
  request.basin.*field = value;
  request.basin_given = true;
  return not_a_number(value);
}

// Stricter than take_basin: the region is checked in full here, so a number such as 4 is already a
// wrong command line.
std::string take_region(gage_request& request, std::string_view value) {
  request.basin.region = value;
  request.basin_given = true;
  const std::optional<int> region = parse_whole(value);
  if (region && *region >= 1 && *region <= 3) return {};
  return quoted(value) + " is not a region: 1, 2 or 3";
}

// `share` counts from 0 while the options count from 1: --pct-region1 fills shares[0] and
// --pct-region3 shares[2]. It is a template argument because a table entry holds a plain function
// pointer, with no room for an index.
template <std::size_t share>
std::string take_share(gage_request& request, std::string_view value) {
  request.basin.shares[share] = value;
  request.basin_given = true;
  return not_a_number(value);
}

// Once the first test has passed only two words are possible, so whatever is not within-year is
// rolling.
std::string take_window(gage_request& request, std::string_view value) {
  if (value != "rolling" && value != "within-year") return quoted(value) + " is not rolling or within-year";
  request.options.minima.within_year = value == "within-year";
  return {};
}

std::string take_limits(gage_request& request, std::string_view value) {
  if (value != "exact" && value != "approximate") return quoted(value) + " is not exact or approximate";
  request.options.fit.limits = value == "exact" ? limits_method::exact : limits_method::approximate;
  return {};
}

// file_given, not a test for an empty name, marks the FILE as taken, so an empty argument counts
// as one too and a second word after it is refused.
std::string take_file(gage_request& request, std::string_view word) {
  if (request.file_given) return "unexpected argument (" + std::string(request.file) + " is the FILE)";
  request.file = word;
  request.file_given = true;
  return {};
}

// The lambdas capture nothing, as a store is a plain function pointer; what they change they reach
// through the request. --extrapolate has an empty value name and ignores the text it is handed.
// The closing `true` of --column makes it repeatable.
constexpr option<gage_request> gage_table[] = {
    {"--date", "", "NAME",
     [](gage_request& r, std::string_view v) {
       // Nothing is checked here, as the record's header has not been read yet.
       r.columns.date = v;
       return std::string();
     }},
    {"--flow", "", "NAME",
     [](gage_request& r, std::string_view v) {
       r.columns.flow = v;
       return std::string();
     }},
    {"--exclude-qualifiers", "", "LIST",
     [](gage_request& r, std::string_view v) { return read_qualifier_list(v, r.columns.exclude); }},
    {"--thousands", "", ",",
     [](gage_request& r, std::string_view v) {
       if (v != ",") return quoted(v) + " is not a thousands separator: ,";
       r.columns.thousands = ',';
       return std::string();
     }},
    {"--days", "", "N",
     [](gage_request& r, std::string_view v) {
       return whole_in(v, 1, 366, r.options.minima.days) ? std::string()
                                                         : quoted(v) + " is not a whole number from 1 to 366";
     }},
    {"--year-start", "", "MM-DD",
     [](gage_request& r, std::string_view v) { return read_year_start(v, r.options.minima); }},
    {"--allow-missing", "", "N",
     [](gage_request& r, std::string_view v) {
       return whole_in(v, 0, 365, r.options.minima.allow_missing) ? std::string()
                                                                  : quoted(v) + " is not a whole number from 0 to 365";
     }},
    {"--window", "", "rolling|within-year", take_window},
    {"--recurrence", "", "LIST",
     [](gage_request& r, std::string_view v) { return read_recurrence(v, r.options.fit.recurrence); }},
    {"--min-years", "", "N",
     [](gage_request& r, std::string_view v) {
       // Parsed into a local first, so min_years changes only when the value is accepted.
       int years = 0;
       if (!whole_in(v, 3, 100000, years)) return quoted(v) + " is not a whole number of at least 3";
       r.options.fit.min_years = years;
       return std::string();
     }},
    {"--limits", "", "exact|approximate", take_limits},
    {"--format", "", "report|csv|jsonl", take_format},
    {"--region", "", "R", take_region},
    {"--area", "", "A", take_basin<&site_fields::area>},
    {"--slope", "", "S", take_basin<&site_fields::slope>},
    {"--precip", "", "P", take_basin<&site_fields::precip>},
    {"--pct-region1", "", "X", take_share<0>},
    {"--pct-region2", "", "X", take_share<1>},
    {"--pct-region3", "", "X", take_share<2>},
    {"--extrapolate", "", "",
     [](gage_request& r, std::string_view) {
       r.options.regression.extrapolate = true;
       return std::string();
     }},
    {"--sites", "", "FILE",
     [](gage_request& r, std::string_view v) {
       r.sites = v;
       r.sites_given = true;
       return std::string();
     }},
    {"--minima", "", "FILE",
     [](gage_request& r, std::string_view v) {
       r.minima = v;
       r.minima_given = true;
       return std::string();
     }},
    {"--column", "", "ROLE=NAME", [](gage_request& r, std::string_view v) { return r.sites_columns.take(v); }, true},
    {"--delimiter", "", "CHAR",
     [](gage_request& r, std::string_view v) {
       const std::optional<char> delimiter = delimiter_named(v);
       if (!delimiter) return quoted(v) + " is not a delimiter: , ; or a tab (tab or \\t)";
       // One character serves both ways: run_sites reads the table with it and writes the rows
       // with it.
       r.delimiter = *delimiter;
       return std::string();
     }},
    {"--max-line", "", "BYTES", [](gage_request& r, std::string_view v) { return read_size(v, r.columns.max_line); }},
};

// An option of a daily record given with --minima, whose minima are given
// as they are: a fault, or empty.
std::string record_only(const gage_request& request) {
  // The defaults to compare with, so an option given its default value, such as --allow-missing 0,
  // passes. When several differ, later tests overwrite earlier ones: --date together with
  // --year-start names --year-start.
  const minima_options plain;
  const char* option = nullptr;
  if (!request.columns.date.empty()) option = "--date";
  if (!request.columns.flow.empty()) option = "--flow";
  if (request.options.minima.allow_missing != plain.allow_missing) option = "--allow-missing";
  if (request.options.minima.within_year) option = "--window";
  if (request.options.minima.start_month != plain.start_month || request.options.minima.start_day != plain.start_day) {
    option = "--year-start";
  }
  if (option == nullptr) return {};
  return std::string(option) + ": reads a daily record; --minima takes the minima as given";
}

// What the options mean together: a fault, or empty.
std::string check_together(gage_request& request) {
  // When several faults hold, the order of these tests decides which one is told.
  if (std::string conflict = request.sites_columns.conflict(); !conflict.empty()) return "--column: " + conflict;
  if (request.sites_given && request.file_given) return "--sites: give a record FILE or --sites, not both";
  if (request.minima_given && request.file_given) return "--minima: give a record FILE or --minima, not both";
  if (request.minima_given && request.sites_given) return "--minima: give --sites or --minima, not both";
  // write_gauge takes characteristics from the table's rows alone, so those on the command line
  // would have no effect.
  if (request.sites_given && request.basin_given) {
    return "--sites: the characteristics come from the sites table, not the command line";
  }
  if (request.minima_given) {
    if (std::string fault = record_only(request); !fault.empty()) return fault;
  }
  // With the clashes ruled out above, passing this test means exactly one input is given, which
  // run_gage_command counts on.
  if (!request.file_given && !request.sites_given && !request.minima_given)
    return "FILE: missing: the daily record, --sites FILE or --minima FILE";
  const site_fields& basin = request.basin;
  // --area 12 alone sets basin_given with neither region nor share, and stops here. One nonempty
  // share is enough to pass.
  if (request.basin_given && basin.region.empty() && basin.shares[0].empty() && basin.shares[1].empty() &&
      basin.shares[2].empty()) {
    return "--region: missing: the basin's region (1, 2 or 3), or --pct-region1..3 for a basin across regions";
  }
  if (request.sites_given && request.report_asked) return "--format: --sites writes rows: csv (the default) or jsonl";
  // Plain --sites comes with the default report and no format, and leaves with csv; --format jsonl
  // has already turned report off and is kept. run_sites uses the format without testing it, so a
  // --sites request must leave here with one.
  if (request.sites_given && request.report && !request.format) request.format = gage_format::csv;
  if (request.sites_given) request.report = false;
  return {};
}

}  // namespace

// A view of gage_table, which lasts as long as the program. The table has 25 entries;
// add_forwarded stops at 32, so that limit has to grow before a longer table could be forwarded
// whole.
const std::span<const option<gage_request>> gage_option_table = gage_table;
// Holds no newline, so that it stays one line under the error; write_error_line adds the one at
// its end.
const std::string_view gage_usage =
    "Usage: q7est gage [--date NAME] [--flow NAME] [--exclude-qualifiers LIST] [--thousands ,] [--days N]"
    " [--year-start MM-DD] [--allow-missing N] [--window rolling|within-year] [--recurrence LIST] [--min-years N]"
    " [--limits exact|approximate] [--format report|csv|jsonl] [--region R --area A --slope S [--precip P]"
    " | --pct-region1 X --pct-region2 X --pct-region3 X] [--extrapolate] [--column ROLE=NAME]... [--delimiter CHAR]"
    " [--max-line BYTES] (FILE | --sites FILE | --minima FILE)";
const std::string_view gage_help = help_text;

options_read read_gage_words(std::span<const char* const> words, gage_request& request) {
  const command_table<gage_request> table{"gage", gage_table, gage_usage, take_file};
  options_read read = read_options(table, words, request);
  // `q7est gage --help` names no FILE and must not be refused for it, and a fault already found is
  // not replaced by one that may only follow from it.
  if (read.fault.empty() && !read.help) {
    if (const std::string fault = check_together(request); !fault.empty()) read.fault = "gage: " + fault;
  }
  return read;
}
