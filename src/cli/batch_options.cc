/*
 * Turns the words after batch or ranges into a batch_words, driven by tables that pair each option
 * with a function taking its value. Such a function returns an empty string when it accepts the
 * value and otherwise the reason for refusing it. Rules that involve more than one option wait
 * until read_options has gone through the words, so the order on the command line does not matter
 * to them. Both commands fill the same type, and their help and usage texts stand beside the
 * tables.
 */
#include "cli/batch_options.h"

#include <cstdint>
#include <string>

#include "batch/batch_header.h"
#include "table/quoted.h"

namespace {

// Written by hand, while the parser goes by batch_table: a new option, a changed default or
// another limit on the threads has to be entered here too, and a new option in batch_usage as
// well.
constexpr std::string_view batch_help_text_ =
    "Estimate every site of a CSV file, one output row each\n"
    "Usage: q7est batch [OPTIONS] [FILE]\n"
    "\n"
    "Positionals:\n"
    "  FILE TEXT                   CSV file of sites; - for standard input\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object per\n"
    "                              site\n"
    "  --delimiter CHAR            the field separator: , (the default), ; or a tab\n"
    "                              (tab or \\t)\n"
    "  --max-line BYTES            the longest row read, in bytes, or with K, M or G\n"
    "                              for KiB, MiB or GiB (default 64M); a longer row\n"
    "                              is an error in the file\n"
    "  --input-format TEXT:{csv,jsonl}\n"
    "                              csv, or jsonl: one JSON object per line, its keys\n"
    "                              the column names (the default for a FILE ending in\n"
    "                              .jsonl)\n"
    "  --column ROLE=NAME          read ROLE from the column NAME, e.g.\n"
    "                              --column area=DA_SQMI; ROLE is site_id, region,\n"
    "                              area, slope, precip or pct_region1..3; repeatable\n"
    "  --decimal-comma             read 100,5 as 100.5 (and refuse 100.5) and write\n"
    "                              numbers so; the delimiter is then ; unless\n"
    "                              --delimiter says otherwise\n"
    "  --extrapolate               estimate values outside a region's applicable\n"
    "                              range (but positive and finite) by the same\n"
    "                              equations; the four limit columns stay empty,\n"
    "                              status is \"extrapolated\" and the note names each\n"
    "                              value outside its range, e.g.\n"
    "    extrapolated: area 900 is above region 3's 510 by 390; intervals withheld\n"
    "  -o,--output FILE            write the results to FILE (- for standard output,\n"
    "                              the default); FILE appears only once whole, and a\n"
    "                              run that fails or is stopped leaves it as it was\n"
    "  -j,--jobs N                 threads that estimate rows, 1 to 256 (default:\n"
    "                              one per core, at most 16); 1 estimates each row\n"
    "                              as it is read; the output is the same for any N\n"
    "\n"
    "FILE is a CSV file (standard input when it is absent or -) whose header row\n"
    "names the columns site_id, region, area and slope, in any order, and precip\n"
    "where a row is in region 1 or 2; other columns are passed through, and columns\n"
    "without a name are dropped. NA, N/A, #N/A, NaN, nan, null, NULL and None read\n"
    "as an empty field. The area is in square miles, the slope in feet per mile\n"
    "(99 in region 2: not applicable), precip in inches (`q7est ranges` prints each\n"
    "region's ranges). Optional input columns:\n"
    "  pct_region1..3  percent of the drainage area in regions 1, 2 and 3, for a\n"
    "                  basin across regions; its region is left empty. The row\n"
    "                    Big Basin,,250,10,56,60,,40\n"
    "                  (site_id, region, area, slope, precip, pct_region1,\n"
    "                  pct_region2, pct_region3) is weighted 60% region 1, 40%\n"
    "                  region 3, with the note\n"
    "                    weighted: 60% region 1, 40% region 3\n"
    "Each row gets one output row, in input order: its columns, then the results\n"
    "q72, q72_lo, q72_hi, q710, q710_lo, q710_hi and status, with these among them:\n"
    "  note            what else there is to know about the row, e.g.\n"
    "                    Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1\n"
    "                    Q(7,10) not estimated: slope given as 99 (not applicable)\n"
    "                    Q(7,10) exceeds Q(7,2): the two equations cross here\n"
    "  p_zero          region 1's zero-flow probability\n"
    "The flows are in cubic feet per second.\n"
    "A row that cannot be estimated, or whose results would not be finite, gets\n"
    "empty results and a status that says why.\n"
    "Exit status: 0 when every row was written (refused rows included), 1 for a file\n"
    "that cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line. SIGINT, SIGTERM or SIGHUP stop the batch: the rows estimated so\n"
    "far are written, whole, and it ends by that signal.\n";

constexpr std::string_view ranges_help_text_ =
    "Print each region's characteristics, units and applicable ranges\n"
    "Usage: q7est ranges [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object per\n"
    "                              range\n"
    "\n"
    "One row per region and characteristic, in the order the dialogue asks: the\n"
    "region, the characteristic's column name in the batch, its unit, the lowest\n"
    "and the highest value accepted (both included), and the value that stands for\n"
    "\"not applicable\" (region 2's slope 99), if any.\n";

// The length check in jobs_named relies on this having at most three digits, and the help text
// repeats the number.
constexpr int most_jobs = 256;

// A number of threads, 1 to most_jobs, as plain decimal digits.
std::optional<int> jobs_named(std::string_view text) {
  int jobs = 0;
  // Three digits make at most 999, so the sum below cannot overflow. 007 passes as 7, while 0256
  // is refused for its length alone.
  if (text.empty() || text.size() > 3) return std::nullopt;
  for (const char c : text) {
    // Signs and blanks are refused too: +4 is not a number of threads here.
    if (c < '0' || c > '9') return std::nullopt;
    // For 16, the first digit gives 0 * 10 + 1 = 1 and the second 1 * 10 + 6 = 16.
    jobs = jobs * 10 + (c - '0');
  }
  if (jobs < 1 || jobs > most_jobs) return std::nullopt;
  return jobs;
}

// Sets format only when the value is exactly one of the two words, in lower case, and leaves it as
// it was otherwise. The optional lets a caller tell a format not given from csv, which the choice
// of the input format needs.
std::string take_format(std::optional<batch_format>& format, std::string_view value) {
  if (value == "csv" || value == "jsonl") {
    format = value == "csv" ? batch_format::csv : batch_format::jsonl;
    return {};
  }
  return quoted(value) + " is not csv or jsonl";
}

// The value goes through a local optional and is copied only once accepted, so a refused word
// leaves the output format unchanged.
std::string take_output_format(batch_words& words, std::string_view value) {
  std::optional<batch_format> format;
  std::string why = take_format(format, value);
  if (format) words.options.format = *format;
  return why;
}

std::string take_delimiter(batch_words& words, std::string_view value) {
  const std::optional<char> delimiter = delimiter_named(value);
  if (!delimiter) return quoted(value) + " is not a delimiter: , ; or a tab (tab or \\t)";
  words.options.delimiter = *delimiter;
  // Remembers that the separator was chosen, even when it is the default comma, so that
  // --decimal-comma does not replace it with a semicolon.
  words.delimiter_given = true;
  return {};
}

std::string take_max_line(batch_words& words, std::string_view value) {
  // read_size is handed max_line to set, and its reason for a refusal is passed on as it is.
  return read_size(value, words.options.max_line);
}

// ROLE=NAME, worded by the column finder as for every table.
std::string take_column(batch_words& words, std::string_view value) { return words.options.columns.take(value); }

std::string take_jobs(batch_words& words, std::string_view value) {
  const std::optional<int> jobs = jobs_named(value);
  if (!jobs) return quoted(value) + " is not a number of threads from 1 to " + std::to_string(most_jobs);
  words.options.jobs = *jobs;
  return {};
}

// Each entry gives the long name, the short one or nothing, a word for the value, and the function
// that takes it. An empty third field belongs to an option without a value, whose function ignores
// its second argument. The last field, true only for --column, goes with that option being
// repeatable.
constexpr option<batch_words> batch_table[] = {
    {"--format", "", "csv|jsonl", take_output_format},
    {"--delimiter", "", "CHAR", take_delimiter},
    {"--max-line", "", "BYTES", take_max_line},
    {"--input-format", "", "csv|jsonl",
     [](batch_words& words, std::string_view value) { return take_format(words.input_format, value); }},
    {"--column", "", "ROLE=NAME", take_column, true},
    {"--decimal-comma", "", "",
     [](batch_words& words, std::string_view) {
       // Only noted here: the separator and the clash with JSON Lines depend on words that may
       // still follow.
       words.options.estimating.decimal_comma = true;
       return std::string();
     }},
    {"--extrapolate", "", "",
     [](batch_words& words, std::string_view) {
       words.options.estimating.extrapolate = true;
       return std::string();
     }},
    {"--output", "-o", "FILE",
     [](batch_words& words, std::string_view value) {
       words.output = value;
       return std::string();
     }},
    {"--jobs", "-j", "N", take_jobs},
};

// Shares the batch's format function, so both commands accept and refuse the same words for
// --format.
constexpr option<batch_words> ranges_table[] = {
    {"--format", "", "csv|jsonl", take_output_format},
};

}  // namespace

// The arrays last as long as the program, so these spans stay valid wherever they are kept.
const std::span<const option<batch_words>> batch_option_table = batch_table;
const std::span<const option<batch_words>> ranges_option_table = ranges_table;
const std::string_view batch_usage =
    "Usage: q7est batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES] [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]";
const std::string_view ranges_usage = "Usage: q7est ranges [--format csv|jsonl]";
const std::string_view batch_help = batch_help_text_;
const std::string_view ranges_help = ranges_help_text_;

// Reads the words first and then settles what depends on several of them: the input file, the
// columns, the input format and at last the separator. The first fault found ends the work, and
// what was read up to then stays in read, so a caller has to look at the outcome before using it.
options_read read_batch_words(std::span<const char* const> words, batch_words& read) {
  // Has to come before read_options, or it would overwrite the number given with -j. A 0 cannot
  // come from the command line, since jobs_named refuses it.
  read.options.jobs = 0;  // one per core unless -j says otherwise
  const command_table<batch_words> table{"batch", batch_table, batch_usage,
                                         one_operand<batch_words, &batch_words::file>};
  options_read outcome = read_options(table, words, read);
  // A null pointer means that no operand was given at all. An operand that is an empty string has
  // a pointer, so it stays an empty file name and does not turn into standard input.
  if (read.file.data() == nullptr) read.file = "-";
  if (!outcome.fault.empty() || outcome.help) return outcome;
  // Left until all --column options are in, as a conflict can lie between two of them.
  if (std::string conflict = read.options.columns.conflict(); !conflict.empty()) {
    outcome.fault = with_command("batch", "--column", conflict);
    return outcome;
  }
  // JSON Lines by its option, or by the name a file of it has.
  if (read.input_format ? *read.input_format == batch_format::jsonl : read.file.ends_with(".jsonl")) {
    // --input-format wins over the name, so --input-format csv with sites.jsonl reads CSV.
    // Standard input has no name to go by and needs the option for JSON Lines.
    read.options.input_format = batch_format::jsonl;
  }
  if (read.options.estimating.decimal_comma) {
    // Looks at the settled input format, so sites.jsonl with --decimal-comma is refused even
    // without --input-format.
    if (read.options.input_format == batch_format::jsonl) {
      outcome.fault = with_command("batch", "--decimal-comma",
                                   "JSON Lines numbers have a decimal point; the option is for CSV files");
      return outcome;
    }
    // The files that write 100,5 separate their fields with ';'.
    if (!read.delimiter_given) read.options.delimiter = ';';
  }
  return outcome;
}

// The table gets no function for an operand, and no rule here joins two options, so what
// read_options finds is returned as it is.
options_read read_ranges_words(std::span<const char* const> words, batch_words& read) {
  const command_table<batch_words> table{"ranges", ranges_table, ranges_usage};
  return read_options(table, words, read);
}
