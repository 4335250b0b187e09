/*
 * Checks read_command_line with tables of command lines, each beside the request or the usage
 * error expected of it. The helper read builds an argv from a case's words and returns the
 * command_request, whose fields are then compared; no command is run. The first table covers the
 * commands and their messages; smaller ones cover the input options, the jobs, the usage line
 * after a fault and the place where other commands' words begin. A first word that is no command
 * is looked up with stat, so the expected messages assume that the working directory holds no
 * regular file called, say, bach or range.
 */
#include "cli/command_line.h"
#include "cli/batch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using action = command_request::action;

// The braces of command_cases fill the members in this order, and those left out keep their
// defaults, which are the results expected of a batch without options. A new member therefore
// belongs at the end, or the values in the longer rows would land in the wrong members.
struct Case {
  std::vector<const char*> words;  // after the program's name
  action what;
  std::string message;     // a usage error's
  std::string file = "-";  // a batch's
  batch_format format = batch_format::csv;
  char delimiter = ',';
  bool extrapolate = false;
  std::string output = "";  // a batch's -o
  // The largest size accepted, 1024G, is 1024 x 1073741824 = 1099511627776 bytes. It needs a
  // 64-bit std::size_t; with 32 bits the table would not compile, as braces refuse a constant that
  // does not fit.
  std::size_t max_line = default_max_line;
};

// Builds the argv that main would get: the program's name first and, after the last word, a null
// pointer that argc does not count. For {"batch", "-"} the vector has 4 entries and argc is 3. The
// vector is gone on return, but the request's views refer to the characters of the words, which
// are literals in the tables.
command_request read(const std::vector<const char*>& words) {
  std::vector<const char*> argv{"q7est"};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back(nullptr);
  return read_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// The text after a refused value, starting with the quote that closes it; a case puts the value in
// front. This string and the next must stand above command_cases, since within a file such objects
// are initialized in the order of their definitions.
const std::string bad_size = "\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB";
const std::string bad_delimiter = "\" is not a delimiter: , ; or a tab (tab or \\t)";

// Each row is words, action and message, then a batch's fields. The rows pin which outcome wins:
// --version before the command beats all else, while after batch it is an unknown option. A value
// is taken as it comes, so "--format --help" refuses "--help" as a format instead of giving help.
// Within batch, a bad value of a known option beats help, and help beats unknown options and extra
// FILEs. The sizes try both ends: 1 and 1099511627776 pass, 0 and 1099511627777 fail, and so does
// 99999999999999999999, which is more than 64 bits hold.
const std::vector<Case> command_cases = {
    // The batch and its options, in any order around one FILE.
    {{"batch"}, action::batch, ""},
    {{"batch", "-"}, action::batch, ""},
    {{"batch", "sites.csv"}, action::batch, "", "sites.csv"},
    {{"batch", "sites.csv", "--format", "jsonl"}, action::batch, "", "sites.csv", batch_format::jsonl},
    {{"batch", "--format=jsonl", "--delimiter=;", "a.csv"}, action::batch, "", "a.csv", batch_format::jsonl, ';'},
    {{"batch", "--delimiter", "tab"}, action::batch, "", "-", batch_format::csv, '\t'},
    {{"batch", "--delimiter", "\\t"}, action::batch, "", "-", batch_format::csv, '\t'},
    {{"batch", "--delimiter", "\t"}, action::batch, "", "-", batch_format::csv, '\t'},
    {{"batch", "--format", "csv"}, action::batch, ""},
    // --extrapolate takes no value: the word after it is the FILE.
    {{"batch", "--extrapolate"}, action::batch, "", "-", batch_format::csv, ',', true},
    {{"batch", "--extrapolate", "sites.csv"}, action::batch, "", "sites.csv", batch_format::csv, ',', true},
    {{"batch", "sites.csv", "--extrapolate", "--format", "jsonl"},
     action::batch,
     "",
     "sites.csv",
     batch_format::jsonl,
     ',',
     true},
    {{"batch", "--extrapolate", "--extrapolate"}, action::batch, "", "-", batch_format::csv, ',', true},
    // A value is the next word, whatever it looks like; after "--" words are FILEs.
    {{"batch", "--", "--format"}, action::batch, "", "--format"},
    {{"batch", "--", "-h"}, action::batch, "", "-h"},
    {{"batch", "--", "--extrapolate"}, action::batch, "", "--extrapolate"},
    {{"--", "batch", "--format", "jsonl"}, action::batch, "", "-", batch_format::jsonl},
    {{"batch", "batch"}, action::batch, "", "batch"},
    {{"batch", "ranges"}, action::batch, "", "ranges"},
    // -o and --output, before or after the FILE; "-" is standard output.
    {{"batch", "-o", "out.csv", "sites.csv"}, action::batch, "", "sites.csv", batch_format::csv, ',', false, "out.csv"},
    {{"batch", "sites.csv", "--output", "out.csv"},
     action::batch,
     "",
     "sites.csv",
     batch_format::csv,
     ',',
     false,
     "out.csv"},
    {{"batch", "--output=out.csv"}, action::batch, "", "-", batch_format::csv, ',', false, "out.csv"},
    {{"batch", "-o", "-"}, action::batch, "", "-", batch_format::csv, ',', false, "-"},
    {{"batch", "-o", "--extrapolate"}, action::batch, "", "-", batch_format::csv, ',', false, "--extrapolate"},

    // The ranges and their format.
    {{"ranges"}, action::ranges, ""},
    {{"ranges", "--format", "jsonl"}, action::ranges, "", "-", batch_format::jsonl},
    {{"--", "ranges", "--format=csv"}, action::ranges, ""},
    {{"ranges", "--help"}, action::help_of_ranges, ""},
    {{"-h", "ranges"}, action::help_of_ranges, ""},
    // The longest row: bytes, KiB, MiB, GiB, up to 1024G.
    {{"batch", "--max-line", "1"}, action::batch, "", "-", batch_format::csv, ',', false, "", 1},
    {{"batch", "--max-line=4096"}, action::batch, "", "-", batch_format::csv, ',', false, "", 4096},
    {{"batch", "--max-line", "8k"}, action::batch, "", "-", batch_format::csv, ',', false, "", 8192},
    {{"batch", "--max-line", "64M"}, action::batch, "", "-", batch_format::csv, ',', false, "", 67108864},
    {{"batch", "--max-line", "3g"}, action::batch, "", "-", batch_format::csv, ',', false, "", 3221225472},
    {{"batch", "--max-line", "1024G"}, action::batch, "", "-", batch_format::csv, ',', false, "", 1099511627776},
    {{"batch", "--max-line", "1099511627776"},
     action::batch,
     "",
     "-",
     batch_format::csv,
     ',',
     false,
     "",
     1099511627776},

    // Help and version.
    {{"--help"}, action::help, ""},
    {{"-h"}, action::help, ""},
    {{"--frobnicate", "--help"}, action::help, ""},
    {{"--version"}, action::version, ""},
    {{"--help", "--version"}, action::version, ""},
    {{"x", "--version"}, action::version, ""},
    {{"--version", "batch", "--format", "xml"}, action::version, ""},
    {{"batch", "--help"}, action::help_of_batch, ""},
    {{"batch", "-h"}, action::help_of_batch, ""},
    {{"-h", "batch"}, action::help_of_batch, ""},
    {{"batch", "sites.csv", "--help"}, action::help_of_batch, ""},
    {{"batch", "--extrapolate", "--help"}, action::help_of_batch, ""},
    {{"batch", "--frobnicate", "a", "b", "--help"}, action::help_of_batch, ""},

    // Usage errors, each as it ends up after "q7est: ".
    {{"--frobnicate"}, action::usage_error, "--frobnicate: unknown option"},
    {{"-"}, action::usage_error, "-: unknown command"},
    {{""}, action::usage_error, "\"\": unknown command"},
    {{"batch", "--version"}, action::usage_error, "batch: --version: unknown option"},
    {{"batch", "-", "-"}, action::usage_error, "batch: -: unexpected argument (- is the FILE)"},
    {{"batch", "--extrapolate=yes"}, action::usage_error, "batch: --extrapolate: takes no value"},
    {{"batch", "--extrapolat"},
     action::usage_error,
     "batch: --extrapolat: unknown option; did you mean --extrapolate?"},
    {{"-hh"}, action::usage_error, "-hh: unknown option"},
    {{"--help=1"}, action::usage_error, "--help: takes no value"},
    {{"--", "--help"}, action::usage_error, "--help: unknown command"},
    {{"batch", "a", "b", "c"}, action::usage_error, "batch: b: unexpected argument (a is the FILE)"},
    {{"-x", "batch", "--zap", "a", "b"}, action::usage_error, "-x: unknown option"},
    {{"--format", "csv"}, action::usage_error, "--format: unknown option"},
    {{"--"},
     action::usage_error,
     "no command: the commands are basin, batch, gage, network, ranges and serve, and no arguments at all run the "
     "dialogue"},
    {{"batch", "--format"}, action::usage_error, "batch: --format: a value is missing"},
    {{"batch", "--format="}, action::usage_error, "batch: --format: a value is missing"},
    {{"--version", "batch", "--format"}, action::version, ""},
    {{"batch", "--delimiter"}, action::usage_error, "batch: --delimiter: a value is missing"},
    {{"batch", "--delimiter="}, action::usage_error, "batch: --delimiter: a value is missing"},
    {{"batch", "--format", ""}, action::usage_error, "batch: --format: \"\" is not csv or jsonl"},
    {{"batch", "--format", "--help"}, action::usage_error, "batch: --format: \"--help\" is not csv or jsonl"},
    {{"batch", "--format", "--extrapolate"},
     action::usage_error,
     "batch: --format: \"--extrapolate\" is not csv or jsonl"},
    {{"batch", "--format", "xml", "--help"}, action::usage_error, "batch: --format: \"xml\" is not csv or jsonl"},
    {{"batch", "--format", "csv", "--format", "jsonl"}, action::usage_error, "batch: --format: given twice"},
    {{"batch", "--format", "csv", "--format", "jsonl", "--format", "x"},
     action::usage_error,
     "batch: --format: given twice"},
    // Between faults of known options, the first word's.
    {{"batch", "--delimiter", "|", "--format", "xml"}, action::usage_error, "batch: --delimiter: \"|" + bad_delimiter},
    {{"batch", "--format", "xml", "--delimiter", "|"},
     action::usage_error,
     "batch: --format: \"xml\" is not csv or jsonl"},
    {{"batch", "--delimiter", "|", "--help"}, action::usage_error, "batch: --delimiter: \"|" + bad_delimiter},
    {{"batch", "--delimiter", ";", "--delimiter", ";"}, action::usage_error, "batch: --delimiter: given twice"},
    // A known option's fault before an unknown word's, whatever their order.
    {{"batch", "--frobnicate", "--format", "xml"}, action::usage_error, "batch: --format: \"xml\" is not csv or jsonl"},
    {{"batch", "-o"}, action::usage_error, "batch: -o: a value is missing"},
    {{"batch", "--output="}, action::usage_error, "batch: --output: a value is missing"},
    {{"batch", "-o", "a", "--output", "b"}, action::usage_error, "batch: --output: given twice"},
    {{"batch", "--output", "a", "-o", "b"}, action::usage_error, "batch: -o: given twice"},
    {{"ranges", "sites.csv"}, action::usage_error, "ranges: sites.csv: unexpected argument"},
    {{"ranges", "--delimiter", ";"}, action::usage_error, "ranges: --delimiter: unknown option"},
    {{"ranges", "-o", "x"}, action::usage_error, "ranges: -o: unknown option"},
    {{"ranges", "--max-line", "1M"}, action::usage_error, "ranges: --max-line: unknown option"},
    {{"ranges", "--extrapolate"}, action::usage_error, "ranges: --extrapolate: unknown option"},
    {{"ranges", "--format", "xml"}, action::usage_error, "ranges: --format: \"xml\" is not csv or jsonl"},
    {{"ranges", "--formats=csv"}, action::usage_error, "ranges: --formats: unknown option; did you mean --format?"},
    {{"-o", "x", "batch"}, action::usage_error, "-o: unknown option"},
    // Near misses of an option or a command.
    {{"batch", "--delim", ";", "f.csv"},
     action::usage_error,
     "batch: --delim: unknown option; did you mean --delimiter?"},
    {{"batch", "--fromat", "csv"}, action::usage_error, "batch: --fromat: unknown option; did you mean --format?"},
    {{"batch", "--jbos=2"}, action::usage_error, "batch: --jbos: unknown option; did you mean --jobs?"},
    {{"bach", "sites.csv"}, action::usage_error, "bach: unknown command; did you mean batch?"},
    {{"range"}, action::usage_error, "range: unknown command; did you mean ranges?"},
    {{"dialogue"}, action::usage_error, "dialogue: unknown command"},
    {{"--verison"}, action::usage_error, "--verison: unknown option; did you mean --version?"},
    {{"batch", "--column", "area:DA_SQMI"},
     action::usage_error,
     "batch: --column: \"area:DA_SQMI\" is not ROLE=NAME, e.g. --column area=DA_SQMI"},
    {{"batch", "-j", "0"}, action::usage_error, "batch: -j: \"0\" is not a number of threads from 1 to 256"},

    // A file's name where the command belongs: the batch was meant.
    {{"sites.csv"}, action::usage_error, "sites.csv: not a command; to estimate its sites: q7est batch sites.csv"},
    {{"Sites.CSV", "--format", "jsonl"},
     action::usage_error,
     "Sites.CSV: not a command; to estimate its sites: q7est batch Sites.CSV"},
    {{"gis/export.tsv"},
     action::usage_error,
     "gis/export.tsv: not a command; to estimate its sites: q7est batch gis/export.tsv"},
    {{"sites.jsonl"},
     action::usage_error,
     "sites.jsonl: not a command; to estimate its sites: q7est batch sites.jsonl"},
    {{".csv"}, action::usage_error, ".csv: unknown command"},
    {{"--frobnicate", "sites.csv"}, action::usage_error, "--frobnicate: unknown option"},
    {{"sites.csv", "--help"}, action::help, ""},
    {{"batch", "--max-line"}, action::usage_error, "batch: --max-line: a value is missing"},
    {{"batch", "--max-line", "0"}, action::usage_error, "batch: --max-line: \"0" + bad_size},
    {{"batch", "--max-line", "0K"}, action::usage_error, "batch: --max-line: \"0K" + bad_size},
    {{"batch", "--max-line", "1.5M"}, action::usage_error, "batch: --max-line: \"1.5M" + bad_size},
    {{"batch", "--max-line", "2T"}, action::usage_error, "batch: --max-line: \"2T" + bad_size},
    {{"batch", "--max-line", "M"}, action::usage_error, "batch: --max-line: \"M" + bad_size},
    {{"batch", "--max-line", "-5"}, action::usage_error, "batch: --max-line: \"-5" + bad_size},
    {{"batch", "--max-line", "1025G"}, action::usage_error, "batch: --max-line: \"1025G" + bad_size},
    {{"batch", "--max-line", "1099511627777"}, action::usage_error, "batch: --max-line: \"1099511627777" + bad_size},
    {{"batch", "--max-line", "99999999999999999999"},
     action::usage_error,
     "batch: --max-line: \"99999999999999999999" + bad_size},
    {{"batch", "--max-line", "1M", "--max-line", "2M"}, action::usage_error, "batch: --max-line: given twice"},
};

// Runs the whole table in one test. The checks are EXPECTs, which record a failure and go on, so
// one wrong row does not hide the ones after it.
TEST(ReadCommandLine, EachCase) {
  for (const Case& c : command_cases) {
    // Names the row in a failure's output, as the rows have no names. The words are copied into
    // strings because a const char* would be printed with its address.
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.what, c.what);
    EXPECT_EQ(request.message, c.message);
    // The fields below are compared for a batch only; words_at, which matters to the commands that
    // read their own words, has a test further down.
    if (c.what != action::batch) continue;
    EXPECT_EQ(request.file, c.file);
    EXPECT_EQ(request.options.format, c.format);
    EXPECT_EQ(request.options.delimiter, c.delimiter);
    EXPECT_EQ(request.options.estimating.extrapolate, c.extrapolate);
    EXPECT_EQ(request.output, c.output);
    EXPECT_EQ(request.options.max_line, c.max_line);
  }
}

}  // namespace

namespace {

// The options of the batch's input: its format (by option or by the FILE's
// name), the decimal comma and its delimiter, the column mapping.
TEST(ReadCommandLine, InputOptions) {
  // There is no member for the action, because the message tells it: empty means a batch, anything
  // else a usage error. An error row can stop after its message, as its other members are not
  // compared.
  struct InputCase {
    std::vector<const char*> words;
    std::string message;  // a usage error's, or empty
    batch_format input_format = batch_format::csv;
    char delimiter = ',';
    bool decimal_comma = false;
    std::string area_column = "area";
  };
  // For the input format the ending .jsonl counts in lower case only, so sites.JSONL is read as
  // CSV, and --input-format wins over the name. --decimal-comma changes the default delimiter to
  // ';' but leaves a given one alone, even a ',' given before it. The option's value begins after
  // the first '=', so --column=area=DA_SQMI maps area to DA_SQMI. area=slope is refused while
  // slope still reads its default column of that name; with slope=CSL beside it the clash is gone,
  // so the check has to wait for the last word.
  const InputCase cases[] = {
      {{"batch", "sites.jsonl"}, "", batch_format::jsonl},
      {{"batch", "--input-format", "jsonl"}, "", batch_format::jsonl},
      {{"batch", "--input-format=csv", "sites.jsonl"}, "", batch_format::csv},
      {{"batch", "sites.JSONL"}, "", batch_format::csv},
      {{"batch", "--input-format", "xml"}, "batch: --input-format: \"xml\" is not csv or jsonl"},
      {{"batch", "--input-format", "csv", "--input-format", "csv"}, "batch: --input-format: given twice"},
      {{"batch", "--decimal-comma"}, "", batch_format::csv, ';', true},
      {{"batch", "--decimal-comma", "--delimiter", "tab"}, "", batch_format::csv, '\t', true},
      {{"batch", "--delimiter", ",", "--decimal-comma"}, "", batch_format::csv, ',', true},
      {{"batch", "--decimal-comma", "a.jsonl"},
       "batch: --decimal-comma: JSON Lines numbers have a decimal point; the option is for CSV files"},
      {{"batch", "--column", "area=DA_SQMI"}, "", batch_format::csv, ',', false, "DA_SQMI"},
      {{"batch", "--column=area=DA_SQMI", "--column", "slope=CSL"}, "", batch_format::csv, ',', false, "DA_SQMI"},
      {{"batch", "--column"}, "batch: --column: a value is missing"},
      {{"batch", "--column", "area"}, "batch: --column: \"area\" needs a name: --column area=NAME"},
      {{"batch", "--column", "area=A", "--column", "area=B"}, "batch: --column: area is given twice"},
      {{"batch", "--column", "area=slope"}, "batch: --column: area and slope would both read the column slope"},
      {{"batch", "--column", "area=slope", "--column", "slope=CSL"}, "", batch_format::csv, ',', false, "slope"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.message, c.message);
    // A faulty line has no options to compare: usage_error in command_line.cc fills in only the
    // action, the message and the usage line.
    if (!c.message.empty()) {
      EXPECT_EQ(request.what, action::usage_error);
      continue;
    }
    // ASSERT, unlike EXPECT, leaves the test here, since for another action the option fields
    // below would not be a batch's.
    ASSERT_EQ(request.what, action::batch);
    EXPECT_EQ(request.options.input_format, c.input_format);
    EXPECT_EQ(request.options.delimiter, c.delimiter);
    EXPECT_EQ(request.options.estimating.decimal_comma, c.decimal_comma);
    EXPECT_EQ(request.options.columns.name_of(input_role::area), c.area_column);
  }
}

}  // namespace

namespace {

TEST(ReadCommandLine, Jobs) {
  struct JobsCase {
    std::vector<const char*> words;
    int jobs;  // 0: one per core; -1: a usage error
  };
  // Both ends of the range are tried, 1 and 256 against 0 and 257. The 0 expected of a bare batch
  // comes only from leaving the option out; typed as a value it is refused. Leading zeros are
  // allowed, so 007 is 7, but a sign or a space is not, though strtol would skip both. An empty
  // word is a value that is no number, while a last -j has no value at all. Repeating the option
  // is a fault even with the same number.
  const std::vector<JobsCase> cases = {
      {{"batch"}, 0},
      {{"batch", "-j", "1"}, 1},
      {{"batch", "--jobs", "4", "a.csv"}, 4},
      {{"batch", "-j=16"}, 16},
      {{"batch", "--jobs=256"}, 256},
      {{"batch", "-j", "007"}, 7},
      {{"batch", "-j", "0"}, -1},
      {{"batch", "-j", "257"}, -1},
      {{"batch", "-j", "1000"}, -1},
      {{"batch", "-j", "+2"}, -1},
      {{"batch", "-j", " 2"}, -1},
      {{"batch", "-j", ""}, -1},
      {{"batch", "-j"}, -1},
      {{"batch", "-j", "2", "-j", "2"}, -1},
  };
  for (const JobsCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    // No line that is read gives -1, since the jobs are 0 to 256, so it is free to mark the rows
    // that must fail.
    if (c.jobs < 0) {
      EXPECT_EQ(request.what, action::usage_error);
      // Only the beginning is compared, since the reasons differ: a bad number, a missing value or
      // the option given twice. A new failing row must use -j, as a fault names the option the way
      // it was typed. The message is streamed in because EXPECT_TRUE alone would not show it.
      EXPECT_TRUE(request.message.starts_with("batch: -j: ")) << request.message;
    } else {
      EXPECT_EQ(request.what, action::batch);
      EXPECT_EQ(request.options.jobs, c.jobs);
    }
  }
}

}  // namespace

namespace {

// A fault is followed by the usage line of the command it is in, or the
// program's when it comes before any command.
TEST(ReadCommandLine, UsageLineOfTheFault) {
  struct UsageCase {
    std::vector<const char*> words;
    // A view of the same constants that the code hands out, so rewording a usage line needs no
    // change here.
    std::string_view usage;
  };
  // What decides is where the fault lies, not which command is found: -x before batch gives the
  // program's line although batch follows. The --decimal-comma row fails only when the options are
  // checked together, after the words are read, and must still give the batch's line.
  const UsageCase cases[] = {
      {{"batch", "--frobnicate"}, batch_usage},
      {{"batch", "-j", "0"}, batch_usage},
      {{"batch", "--decimal-comma", "a.jsonl"}, batch_usage},
      {{"ranges", "x"}, ranges_usage},
      {{"bach"}, program_usage},
      {{"-x", "batch"}, program_usage},
      {{"--"}, program_usage},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.what, action::usage_error);
    EXPECT_EQ(request.usage, c.usage);
  }
}

// The commands that read their own words start where they follow.
TEST(ReadCommandLine, OtherCommandsReadTheirOwnWords) {
  struct OwnCase {
    std::vector<const char*> words;
    action what;
    // The index in argv of the first word after the command's name, so 1 more than the index of
    // the name itself.
    int words_at;
  };
  // For {"--", "serve"} argv is q7est, --, serve: the name is at 2 and words_at is 3, equal to
  // argc, as no words follow. "serve --frobnicate" is no fault here, because the word is left for
  // the serve command to judge. With --help or --version in front the answer is the program's own
  // and words_at keeps its default, 0; a --help before gage does not become the help of gage, as
  // it would for batch.
  const OwnCase cases[] = {
      {{"gage", "a.csv"}, action::gage, 2},  {{"serve", "--frobnicate"}, action::serve, 2},
      {{"basin"}, action::basin, 2},         {{"--", "serve"}, action::serve, 3},
      {{"--help", "gage"}, action::help, 0}, {{"--version", "serve"}, action::version, 0},
  };
  for (const OwnCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.what, c.what);
    EXPECT_EQ(request.words_at, c.words_at);
  }
}

}  // namespace
