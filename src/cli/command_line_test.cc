/*
 * Checks how a word list becomes a command_request, without running the command it asks for. Three
 * table-driven tests send the words of a row through read, which lays them out as main's argv, and
 * compare the result with the row's expectations. The first covers the choice of action, the exact
 * wording of usage errors and the general batch options; the second covers the input options,
 * where one option changes what another defaults to; the third covers the number of jobs. The
 * tables are constant and each row is parsed afresh, so no row depends on an earlier one.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using action = command_request::action;

// One command line and what it must be read as. Rows fill the fields by position and leave off the
// tail, which then takes the defaults below; these stand for a plain batch with no options. A row
// that sets a late field must therefore spell out those before it: an output needs file, format,
// delimiter and extrapolate first. A new field belongs at the end, or the existing rows shift.
struct Case {
  std::vector<const char*> words;  // after the program's name
  action what;
  // Compared for every action, so a row that is not a usage error also asserts that no message was
  // left behind.
  std::string message;       // a usage error's
  std::string file = "-";    // a batch's
  batch_format format = batch_format::csv;
  char delimiter = ',';
  // The option is a plain switch: giving it twice is accepted and still means true, whereas a
  // repeated --format, --delimiter, --max-line or --output is an error.
  bool extrapolate = false;
  // Empty means that -o was not given. With "-o -" the "-" is expected back unchanged, so code
  // that uses the request has to take both forms as standard output.
  std::string output = "";   // a batch's -o
  // Tied to the constant rather than to a number, so rows without --max-line stay right when the
  // default changes.
  std::size_t max_line = default_max_line;
};

// Builds the argument vector as main would receive it and parses it. The vector is gone on return,
// while file and output in the result are string_views; the tests can still read them because the
// words are string literals, which live as long as the program. Words built at run time would have
// to outlive the request.
command_request read(const std::vector<const char*>& words) {
  std::vector<const char*> argv{"q7est"};
  argv.insert(argv.end(), words.begin(), words.end());
  // The language guarantees main that argv[argc] is null, so the same terminator is supplied here.
  argv.push_back(nullptr);
  // The terminator is not counted: {"batch"} gives three entries and argc 2.
  return read_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// The tail of a message, from the closing quote on. A row puts the option and the refused word in
// front: "--max-line: \"0" + bad_size reads --max-line: "0" is not a size, and so on. Both tails
// must be defined above the table, since objects at namespace scope in one source file are
// initialized in order of definition and the table copies their text.
const std::string bad_size = "\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB";
// The doubled backslash puts a backslash and the letter t in the message, not a tab character.
const std::string bad_delimiter = "\" is not a delimiter: , ; or a tab (tab or \\t)";

// Besides single options, the rows pin which outcome wins when several apply. "--version batch
// --format xml" is the version, but without the xml the missing value wins. Three --format options
// ending in x report the bad value, not the count. With both --delimiter | and --format xml the
// format is reported, though it comes second on the line. Errors name the long option even when -o
// was typed. The largest size is 1024G = 1024 * 1024 * 1024 * 1024 = 1099511627776 bytes, and one
// byte more is refused; these literals need a 64-bit size_t.
const std::vector<Case> cases = {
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
    {{"batch", "sites.csv", "--extrapolate", "--format", "jsonl"}, action::batch, "", "sites.csv", batch_format::jsonl,
     ',', true},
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
    {{"batch", "sites.csv", "--output", "out.csv"}, action::batch, "", "sites.csv", batch_format::csv, ',', false,
     "out.csv"},
    {{"batch", "--output=out.csv"}, action::batch, "", "-", batch_format::csv, ',', false, "out.csv"},
    {{"batch", "-o", "-"}, action::batch, "", "-", batch_format::csv, ',', false, "-"},
    {{"batch", "-o", "--extrapolate"}, action::batch, "", "-", batch_format::csv, ',', false, "--extrapolate"},

    // The ranges and their format.
    {{"ranges"}, action::ranges, ""},
    {{"ranges", "--format", "jsonl"}, action::ranges, "", "-", batch_format::jsonl},
    {{"--", "ranges", "--format=csv"}, action::ranges, ""},
    {{"ranges", "--help"}, action::ranges_help, ""},
    {{"-h", "ranges"}, action::ranges_help, ""},
    // The longest row: bytes, KiB, MiB, GiB, up to 1024G.
    {{"batch", "--max-line", "1"}, action::batch, "", "-", batch_format::csv, ',', false, "", 1},
    {{"batch", "--max-line=4096"}, action::batch, "", "-", batch_format::csv, ',', false, "", 4096},
    {{"batch", "--max-line", "8k"}, action::batch, "", "-", batch_format::csv, ',', false, "", 8192},
    {{"batch", "--max-line", "64M"}, action::batch, "", "-", batch_format::csv, ',', false, "", 67108864},
    {{"batch", "--max-line", "3g"}, action::batch, "", "-", batch_format::csv, ',', false, "", 3221225472},
    {{"batch", "--max-line", "1024G"}, action::batch, "", "-", batch_format::csv, ',', false, "", 1099511627776},
    {{"batch", "--max-line", "1099511627776"}, action::batch, "", "-", batch_format::csv, ',', false, "", 1099511627776},

    // Help and version.
    {{"--help"}, action::help, ""},
    {{"-h"}, action::help, ""},
    {{"--frobnicate", "--help"}, action::help, ""},
    {{"--version"}, action::version, ""},
    {{"--help", "--version"}, action::version, ""},
    {{"x", "--version"}, action::version, ""},
    {{"--version", "batch", "--format", "xml"}, action::version, ""},
    {{"batch", "--help"}, action::batch_help, ""},
    {{"batch", "-h"}, action::batch_help, ""},
    {{"-h", "batch"}, action::batch_help, ""},
    {{"batch", "sites.csv", "--help"}, action::batch_help, ""},
    {{"batch", "--extrapolate", "--help"}, action::batch_help, ""},
    {{"batch", "--frobnicate", "a", "b", "--help"}, action::batch_help, ""},

    // Usage errors, each as it ends up after "q7est: ".
    {{"--frobnicate"}, action::usage_error, "The following argument was not expected: --frobnicate"},
    {{"-"}, action::usage_error, "The following argument was not expected: -"},
    {{""}, action::usage_error, "The following argument was not expected: "},
    {{"batch", "--version"}, action::usage_error, "The following argument was not expected: --version"},
    {{"batch", "-", "-"}, action::usage_error, "The following argument was not expected: -"},
    {{"batch", "--extrapolate=yes"}, action::usage_error, "The following argument was not expected: --extrapolate=yes"},
    {{"batch", "--extrapolat"}, action::usage_error, "The following argument was not expected: --extrapolat"},
    {{"-hh"}, action::usage_error, "The following argument was not expected: -hh"},
    {{"--help=1"}, action::usage_error, "The following argument was not expected: --help=1"},
    {{"--", "--help"}, action::usage_error, "The following argument was not expected: --help"},
    {{"batch", "a", "b", "c"}, action::usage_error, "The following arguments were not expected: b c"},
    {{"-x", "batch", "--zap", "a", "b"}, action::usage_error, "The following arguments were not expected: -x --zap b"},
    {{"--format", "csv"}, action::usage_error, "The following arguments were not expected: --format csv"},
    {{"--"}, action::usage_error, "no command: the commands are basin, batch, gage, ranges and serve, and no arguments at all run the dialogue"},
    {{"batch", "--format"}, action::usage_error, "--format: 1 required TEXT:{csv,jsonl} missing"},
    {{"batch", "--format="}, action::usage_error, "--format: 1 required TEXT:{csv,jsonl} missing"},
    {{"--version", "batch", "--format"}, action::usage_error, "--format: 1 required TEXT:{csv,jsonl} missing"},
    {{"batch", "--delimiter"}, action::usage_error, "--delimiter: 1 required CHAR missing"},
    {{"batch", "--delimiter="}, action::usage_error, "--delimiter: 1 required CHAR missing"},
    {{"batch", "--format", ""}, action::usage_error, "--format:  not in {csv,jsonl}"},
    {{"batch", "--format", "--help"}, action::usage_error, "--format: --help not in {csv,jsonl}"},
    {{"batch", "--format", "--extrapolate"}, action::usage_error, "--format: --extrapolate not in {csv,jsonl}"},
    {{"batch", "--format", "xml", "--help"}, action::usage_error, "--format: xml not in {csv,jsonl}"},
    {{"batch", "--format", "csv", "--format", "jsonl"}, action::usage_error,
     "--format: At Most 1 required but received 2"},
    {{"batch", "--format", "csv", "--format", "jsonl", "--format", "x"}, action::usage_error,
     "--format: x not in {csv,jsonl}"},
    {{"batch", "--delimiter", "|", "--format", "xml"}, action::usage_error, "--format: xml not in {csv,jsonl}"},
    {{"batch", "--delimiter", "|", "--help"}, action::usage_error, "--delimiter: \"|" + bad_delimiter},
    {{"batch", "--delimiter", ";", "--delimiter", ";"}, action::usage_error,
     "--delimiter: At Most 1 required but received 2"},
    {{"batch", "--frobnicate", "--format", "xml"}, action::usage_error, "--format: xml not in {csv,jsonl}"},
    {{"batch", "-o"}, action::usage_error, "--output: 1 required FILE missing"},
    {{"batch", "--output="}, action::usage_error, "--output: 1 required FILE missing"},
    {{"batch", "-o", "a", "--output", "b"}, action::usage_error, "--output: At Most 1 required but received 2"},
    {{"ranges", "sites.csv"}, action::usage_error, "The following argument was not expected: sites.csv"},
    {{"ranges", "--delimiter", ";"}, action::usage_error, "The following arguments were not expected: --delimiter ;"},
    {{"ranges", "-o", "x"}, action::usage_error, "The following arguments were not expected: -o x"},
    {{"ranges", "--max-line", "1M"}, action::usage_error, "The following arguments were not expected: --max-line 1M"},
    {{"ranges", "--extrapolate"}, action::usage_error, "The following argument was not expected: --extrapolate"},
    {{"ranges", "--format", "xml"}, action::usage_error, "--format: xml not in {csv,jsonl}"},
    {{"-o", "x", "batch"}, action::usage_error, "The following arguments were not expected: -o x"},

    // A file's name where the command belongs: the batch was meant.
    {{"sites.csv"}, action::usage_error, "sites.csv is not a command; to estimate its sites: q7est batch sites.csv"},
    {{"Sites.CSV", "--format", "jsonl"}, action::usage_error,
     "Sites.CSV is not a command; to estimate its sites: q7est batch Sites.CSV"},
    {{"gis/export.tsv"}, action::usage_error,
     "gis/export.tsv is not a command; to estimate its sites: q7est batch gis/export.tsv"},
    {{"sites.jsonl"}, action::usage_error, "sites.jsonl is not a command; to estimate its sites: q7est batch sites.jsonl"},
    {{".csv"}, action::usage_error, "The following argument was not expected: .csv"},
    {{"--frobnicate", "sites.csv"}, action::usage_error,
     "The following arguments were not expected: --frobnicate sites.csv"},
    {{"sites.csv", "--help"}, action::help, ""},
    {{"batch", "--max-line"}, action::usage_error, "--max-line: 1 required BYTES missing"},
    {{"batch", "--max-line", "0"}, action::usage_error, "--max-line: \"0" + bad_size},
    {{"batch", "--max-line", "0K"}, action::usage_error, "--max-line: \"0K" + bad_size},
    {{"batch", "--max-line", "1.5M"}, action::usage_error, "--max-line: \"1.5M" + bad_size},
    {{"batch", "--max-line", "2T"}, action::usage_error, "--max-line: \"2T" + bad_size},
    {{"batch", "--max-line", "M"}, action::usage_error, "--max-line: \"M" + bad_size},
    {{"batch", "--max-line", "-5"}, action::usage_error, "--max-line: \"-5" + bad_size},
    {{"batch", "--max-line", "1025G"}, action::usage_error, "--max-line: \"1025G" + bad_size},
    {{"batch", "--max-line", "1099511627777"}, action::usage_error, "--max-line: \"1099511627777" + bad_size},
    {{"batch", "--max-line", "99999999999999999999"}, action::usage_error,
     "--max-line: \"99999999999999999999" + bad_size},
    {{"batch", "--max-line", "1M", "--max-line", "2M"}, action::usage_error,
     "--max-line: At Most 1 required but received 2"},
};

TEST(ReadCommandLine, EachCase) {
  for (const Case& c : cases) {
    // Adds the row's words to a failure inside this iteration. They are copied to std::string
    // first, because GoogleTest prints a const char* with its address as well as its text.
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.what, c.what);
    EXPECT_EQ(request.message, c.message);
    // The remaining fields describe a batch, so for another action the comparison ends with what
    // and message.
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
  // There is no expected action here: an empty message means a batch, and any other a usage error
  // with exactly that text.
  struct InputCase {
    std::vector<const char*> words;
    std::string message;  // a usage error's, or empty
    batch_format input_format = batch_format::csv;
    // Depends on the decimal comma: --decimal-comma alone turns it into ';', but an explicit
    // --delimiter wins on either side of it, even when it names the default ','.
    char delimiter = ',';
    bool decimal_comma = false;
    // The column read for the area role; without a mapping it is the role's own name.
    std::string area_column = "area";
  };
  // An explicit --input-format beats the file's ending, and the ending counts in lower case only:
  // sites.JSONL is read as CSV. In --column=area=DA_SQMI the first '=' ends the option and the
  // second parts role from name. Mapping area to slope alone is an error because the slope role
  // still reads the column slope by default; adding slope=CSL frees that name, so the pair is
  // accepted.
  const InputCase cases[] = {
      {{"batch", "sites.jsonl"}, "", batch_format::jsonl},
      {{"batch", "--input-format", "jsonl"}, "", batch_format::jsonl},
      {{"batch", "--input-format=csv", "sites.jsonl"}, "", batch_format::csv},
      {{"batch", "sites.JSONL"}, "", batch_format::csv},
      {{"batch", "--input-format", "xml"}, "--input-format: xml not in {csv,jsonl}"},
      {{"batch", "--input-format", "csv", "--input-format", "csv"}, "--input-format: At Most 1 required but received 2"},
      {{"batch", "--decimal-comma"}, "", batch_format::csv, ';', true},
      {{"batch", "--decimal-comma", "--delimiter", "tab"}, "", batch_format::csv, '\t', true},
      {{"batch", "--delimiter", ",", "--decimal-comma"}, "", batch_format::csv, ',', true},
      {{"batch", "--decimal-comma", "a.jsonl"},
       "--decimal-comma: JSON Lines numbers have a decimal point; the option is for CSV files"},
      {{"batch", "--column", "area=DA_SQMI"}, "", batch_format::csv, ',', false, "DA_SQMI"},
      {{"batch", "--column=area=DA_SQMI", "--column", "slope=CSL"}, "", batch_format::csv, ',', false, "DA_SQMI"},
      {{"batch", "--column"}, "--column: 1 required ROLE=NAME missing"},
      {{"batch", "--column", "area"}, "--column: \"area\" needs a name: --column area=NAME"},
      {{"batch", "--column", "area=A", "--column", "area=B"}, "--column: area is given twice"},
      {{"batch", "--column", "area=slope"}, "--column: area and slope would both read the column slope"},
      {{"batch", "--column", "area=slope", "--column", "slope=CSL"}, "", batch_format::csv, ',', false, "slope"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    // Compared before the branch, so a line that is refused unexpectedly shows its message in the
    // failure.
    EXPECT_EQ(request.message, c.message);
    if (!c.message.empty()) {
      EXPECT_EQ(request.what, action::usage_error);
      continue;
    }
    // An ASSERT, unlike the checks around it: the options mean something only for a batch, so a
    // mismatch leaves the test at this row and later rows are not run.
    ASSERT_EQ(request.what, action::batch);
    EXPECT_EQ(request.options.input_format, c.input_format);
    EXPECT_EQ(request.options.delimiter, c.delimiter);
    EXPECT_EQ(request.options.estimating.decimal_comma, c.decimal_comma);
    // Only the area role is looked up; the row that also maps slope shows that a second --column
    // leaves the first in place.
    EXPECT_EQ(request.options.columns.name_of(input_role::area), c.area_column);
  }
}

}  // namespace

namespace {

TEST(ReadCommandLine, Jobs) {
  struct JobsCase {
    std::vector<const char*> words;
    // The -1 is a mark of this table and is never compared with options.jobs.
    int jobs;  // 0: one per core; -1: a usage error
  };
  // Hides the larger table of the same name above. The bounds are tested from both sides: 1 and
  // 256 pass, 0 and 257 do not. The 0 that stands for one per core thus comes only from leaving
  // the option out. Leading zeros are allowed, so 007 is 7, but a sign or a space is refused, and
  // -j given twice is an error even with equal values.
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
    if (c.jobs < 0) {
      EXPECT_EQ(request.what, action::usage_error);
      // Only the start of the message is fixed, so its wording can change freely; it must carry
      // the long name although most of these rows type -j. The message is streamed because
      // EXPECT_TRUE would otherwise report just a false condition.
      EXPECT_TRUE(request.message.starts_with("--jobs: ")) << request.message;
    } else {
      EXPECT_EQ(request.what, action::batch);
      EXPECT_EQ(request.options.jobs, c.jobs);
    }
  }
}

}  // namespace
