// The built q7est run as a child process: its command line, the batch's
// file errors and exit statuses, the summary line on a terminal, and the
// batch and the dialogue agreeing on every field of the report.
//
// Each run's standard input is a file, standard output a file (or
// /dev/full), standard error a file or a pseudo-terminal in raw mode; it
// runs in a scratch directory, so that messages show short file names.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "table/csv_reader.h"
#include "console/fixed_field.h"
#include "io/memory_devices.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "usage_line.h"

namespace {

// Runs the built program and checks its exit status and the text it leaves on standard output and
// standard error. Each test makes its own scratch directory, writes the input files it needs
// there, then starts the program through run_q7est and compares the result; the tables of cases
// are looped over by the tests below them. Strings at namespace scope are initialised in the order
// they stand, and sites_header is copied into good_sites and file_error_cases, so it has to come
// before them. The last test runs both the batch and the dialogue on the same sites and compares
// the numbers field by field.
const std::string sites_header = "site_id,region,area,slope,precip\n";

using q7est_test::Scratch;

struct Setup {
  // The tests fill this struct by position: {good_sites, true} sends the output to /dev/full, {"",
  // false, true} puts standard error on a terminal. Reordering the members would silently change
  // what those runs do.
  std::string input;  // all of standard input
  bool output_to_dev_full = false;
  bool error_on_terminal = false;
};

// q7est run in `dir` with `args`, standard input a file holding
// `setup.input`, standard output a file or /dev/full, standard error a file
// or a terminal.
q7est_test::RunResult run_q7est(const Scratch& dir, const std::vector<std::string>& args, const Setup& setup = {}) {
  q7est_test::ProgramSetup program;
  program.args = args;
  program.directory = dir.path();
  program.stdout_kind = setup.output_to_dev_full ? q7est_test::StdoutKind::dev_full : q7est_test::StdoutKind::captured;
  program.stderr_kind = setup.error_on_terminal ? q7est_test::StderrKind::terminal : q7est_test::StderrKind::file;
  program.seconds_allowed = 60;
  const q7est_test::RunResult run = q7est_test::run_program_with(setup.input, program);
  // This check does not stop the test: the result is still returned, so the caller's own checks
  // fail too and show what the program had written by then.
  EXPECT_FALSE(run.timed_out) << "q7est did not end";
  return run;
}

// --- The command line ---------------------------------------------------

TEST(CommandLine, NoArgumentsRunsTheDialogue) {
  Scratch dir;
  const q7est_test::RunResult quit = run_q7est(dir, {}, {"q\n"});
  EXPECT_TRUE(quit.exited);
  EXPECT_EQ(quit.exit_status, 0);
  EXPECT_EQ(quit.err, "");
  EXPECT_NE(quit.out.find("Enter site id, if any (q or Q to quit)"), std::string::npos);
  EXPECT_EQ(quit.out.find("Usage"), std::string::npos);

  // The lines answer the prompts in order: site id, region, area, slope, and an empty line for no
  // further site. Region 3 gets no precipitation line.
  const q7est_test::RunResult site = run_q7est(dir, {}, {"KL-7\n3\n100\n10\n\n"});
  EXPECT_EQ(site.exit_status, 0);
  EXPECT_NE(site.out.find("Estimate of low flows for KL-7 in region  3"), std::string::npos);
  // End of input is the dialogue's own diagnostic, not a usage error.
  const q7est_test::RunResult cut = run_q7est(dir, {}, {"KL-7\n"});
  EXPECT_NE(cut.exit_status, 0);
  EXPECT_NE(cut.exit_status, 2);
  EXPECT_EQ(cut.err.find("Usage"), std::string::npos);
}

TEST(CommandLine, Help) {
  Scratch dir;
  // The first element spells out its type so that the list's element type can be deduced; the bare
  // {"-h"} is then converted to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}}) {
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    // rfind with position 0 can match only at the very start, so comparing its result with 0 means
    // "starts with". The same form is used for the other outputs whose beginning alone is fixed.
    EXPECT_EQ(run.out.rfind("q7est estimates the 7-day 2-year and 7-day 10-year low flows", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Usage: q7est [OPTIONS] [SUBCOMMAND]"), std::string::npos);
    EXPECT_NE(run.out.find("Without arguments it runs the console dialogue"), std::string::npos);
    EXPECT_NE(run.out.find("  batch "), std::string::npos);
    EXPECT_NE(run.out.find("--version"), std::string::npos);
  }
  const q7est_test::RunResult batch = run_q7est(dir, {"batch", "--help"});
  EXPECT_EQ(batch.exit_status, 0);
  EXPECT_EQ(batch.err, "");
  EXPECT_NE(batch.out.find("Usage: q7est batch [OPTIONS] [FILE]"), std::string::npos);
  EXPECT_NE(batch.out.find("--format"), std::string::npos);
  EXPECT_NE(batch.out.find("the columns site_id, region, area and slope"), std::string::npos);
  for (const char* option : {"--input-format ", "--column ROLE=NAME", "--decimal-comma "}) {
    EXPECT_NE(batch.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(batch.out.find("q710_hi and status"), std::string::npos);
  for (const char* part : {"--extrapolate ", "--max-line BYTES ", "status is \"extrapolated\"", "pct_region1..3 ",
                           " Big Basin,,250,10,56,60,,40\n", "\n  note ", "\n  p_zero "}) {
    EXPECT_NE(batch.out.find(part), std::string::npos) << part;
  }
  // Readable on an 80-column terminal.
  for (std::size_t at = 0, end; (end = batch.out.find('\n', at)) != std::string::npos; at = end + 1) {
    // The length is counted in bytes from the line's start up to its newline, which is left out:
    // "ab\ncd\n" gives 2 and 2. Text after the last newline is not measured.
    EXPECT_LE(end - at, 80u) << batch.out.substr(at, end - at);
  }
}

TEST(CommandLine, Version) {
  Scratch dir;
  const q7est_test::RunResult run = run_q7est(dir, {"--version"});
  EXPECT_EQ(run.exit_status, 0);
  // The whole output is compared, so the version line must be the only thing written.
  EXPECT_EQ(run.out, std::string("q7est ") + Q7EST_EXPECTED_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

struct UsageCase {
  std::vector<std::string> args;
  std::string message;                    // the first line of standard error, after "q7est: "
  // Rows that leave this out expect the general usage line; errors found after the word batch name
  // batch_usage_line instead. Being a reference, it makes a case copyable, as the vector's
  // initialiser list needs, but not assignable.
  const std::string& usage = usage_line;  // the line after it
};

// Options belong to one level: --version is unknown after batch, and --extrapolate is unknown
// before it. An option that needs a value takes the next word whatever it looks like, so in
// "--format --extrapolate" the complaint is about the value, not about a missing one.
const std::vector<UsageCase> usage_cases = {
    {{"--frobnicate"}, "--frobnicate: unknown option"},
    {{"-x"}, "-x: unknown option"},
    // A file's name for a command: its name says so, or it exists.
    {{"sites.csv"}, "sites.csv: not a command; to estimate its sites: q7est batch sites.csv"},
    {{"sites.txt"}, "sites.txt: not a command; to estimate its sites: q7est batch sites.txt"},
    {{"missing.txt"}, "missing.txt: unknown command"},
    {{"dialogue"}, "dialogue: unknown command"},
    {{"--"},
     "no command: the commands are basin, batch, gage, network, ranges and serve, and no arguments at all run the "
     "dialogue"},
    {{"batch", "a.csv", "b.csv"}, "batch: b.csv: unexpected argument (a.csv is the FILE)", batch_usage_line},
    {{"batch", "--frobnicate"}, "batch: --frobnicate: unknown option", batch_usage_line},
    {{"batch", "--format", "xml"}, "batch: --format: \"xml\" is not csv or jsonl", batch_usage_line},
    {{"batch", "--format=CSV"}, "batch: --format: \"CSV\" is not csv or jsonl", batch_usage_line},
    {{"batch", "--format"}, "batch: --format: a value is missing", batch_usage_line},
    {{"batch", "--version"}, "batch: --version: unknown option", batch_usage_line},
    {{"batch", "--extrapolate=yes"}, "batch: --extrapolate: takes no value", batch_usage_line},
    {{"--extrapolate", "batch"}, "--extrapolate: unknown option"},
    {{"batch", "--format", "--extrapolate"},
     "batch: --format: \"--extrapolate\" is not csv or jsonl",
     batch_usage_line},
};

TEST(CommandLine, UsageErrorsExitWith2) {
  Scratch dir;
  dir.write("a.csv", sites_header);
  // This file has to exist: sites.txt gets the hint about q7est batch because there is such a
  // file, while missing.txt, which nobody writes, is just an unknown command. sites.csv is not
  // written either, as its name alone earns the hint.
  dir.write("sites.txt", sites_header);
  for (const UsageCase& c : usage_cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Standard input holds a valid header, so the command line is the only thing wrong in these
    // runs.
    const q7est_test::RunResult run = run_q7est(dir, c.args, {sites_header});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "q7est: " + c.message + "\n" + c.usage);
  }
}

// --- The batch command --------------------------------------------------

const std::string good_sites = sites_header +
                               "KL-7,3,100,10,\n"
                               "R2,2,100,10,60\n"
                               "X,4,100,10,60\n";

TEST(BatchCommand, FileStandardInputAndDashGiveTheSameOutput) {
  Scratch dir;
  dir.write("sites.csv", good_sites);
  const q7est_test::RunResult from_file = run_q7est(dir, {"batch", "sites.csv"});
  EXPECT_EQ(from_file.exit_status, 0);
  EXPECT_EQ(from_file.err, "");  // standard error is no terminal: no summary
  // The expected text stops after 9.18, so the rest of the first site's row is not fixed here.
  EXPECT_EQ(from_file.out.rfind("site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_"
                                "zero\nKL-7,3,100,10,,9.18",
                                0),
            0u)
      << from_file.out;
  // The refused row keeps its five input fields, leaves the six estimates empty (hence seven
  // commas after 60), and gives the reason in status. That field is quoted because it contains
  // commas and quotes, with the quotes around 4 doubled. The last two commas stand for an empty
  // note and p_zero.
  EXPECT_NE(from_file.out.find("\nX,4,100,10,60,,,,,,,\"region must be 1, 2 or 3, not \"\"4\"\"\",,\n"),
            std::string::npos);

  const q7est_test::RunResult from_input = run_q7est(dir, {"batch"}, {good_sites});
  EXPECT_EQ(from_input.exit_status, 0);
  EXPECT_EQ(from_input.out, from_file.out);
  const q7est_test::RunResult from_dash = run_q7est(dir, {"batch", "-"}, {good_sites});
  EXPECT_EQ(from_dash.exit_status, 0);
  EXPECT_EQ(from_dash.out, from_file.out);
  // Options may follow the file's name, and naming csv gives what leaving out --format gives.
  const q7est_test::RunResult options_after = run_q7est(dir, {"batch", "sites.csv", "--format", "csv"});
  EXPECT_EQ(options_after.out, from_file.out);
}

TEST(BatchCommand, JsonLines) {
  Scratch dir;
  dir.write("sites.csv", good_sites);
  const q7est_test::RunResult run = run_q7est(dir, {"batch", "--format", "jsonl", "sites.csv"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  // Input fields come back as JSON strings, with the empty precipitation as "", while an estimate
  // is a bare number.
  EXPECT_EQ(run.out.rfind("{\"site_id\":\"KL-7\",\"region\":\"3\",\"area\":\"100\",\"slope\":\"10\",\"precip\":\"\","
                          "\"q72\":9.18",
                          0),
            0u)
      << run.out;
  // One line for each of the three sites, the refused one included, and no header line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
  const q7est_test::RunResult equals = run_q7est(dir, {"batch", "--format=jsonl", "-"}, {good_sites});
  EXPECT_EQ(equals.out, run.out);
}

struct FileErrorCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;       // standard input
  std::string err;         // all of standard error
  // When this is empty, standard output must be empty too; otherwise only its beginning is
  // compared.
  std::string out_starts;  // what standard output starts with
};

// The five input columns and the nine the batch adds. It is expected wherever an error turns up
// only after the input's header was accepted, since the output has begun by then.
const std::string header_out =
    "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";

const std::vector<FileErrorCase> file_error_cases = {
    {"no such file", {"batch", "missing.csv"}, "", "q7est: missing.csv: cannot open: No such file or directory\n", ""},
    {"a directory", {"batch", "folder"}, "", "q7est: folder:1: cannot read: Is a directory\n", ""},
    {"empty file", {"batch", "empty.csv"}, "", "q7est: empty.csv:1: no header row: the input is empty\n", ""},
    {"header without slope",
     {"batch", "no_slope.csv"},
     "",
     "q7est: no_slope.csv:1: the header lacks the column slope; it has the columns \"site_id\", \"region\", "
     "\"area\"\n",
     ""},
    {"header on line 2, two columns missing",
     {"batch", "late_header.csv"},
     "",
     "q7est: late_header.csv:2: the header lacks the columns area, slope; it has the columns \"site_id\", "
     "\"region\", \"precip\"\n",
     ""},
    {"a duplicated column",
     {"batch", "twice.csv"},
     "",
     "q7est: twice.csv:1: column \"area\" appears twice in the header\n",
     ""},
    {"unterminated quote",
     {"batch", "quote.csv"},
     "",
     "q7est: quote.csv:3: unterminated quote: the quoted field that opens here never closes\n",
     header_out + "A,3,100,10,,"},
    {"text after a closing quote",
     {"batch", "after_quote.csv"},
     "",
     "q7est: after_quote.csv:2: text after a closing quote (a double quote inside a quoted field is written twice)\n",
     header_out},
    {"standard input, header wrong",
     {"batch"},
     "a,b\n",
     "q7est: (standard input):1: the header lacks the columns site_id, region, area, slope; it has the columns "
     "\"a\", \"b\"\n",
     ""},
    {"standard input, unterminated quote",
     {"batch", "-"},
     sites_header + "\"A,3,100,10,\n",
     "q7est: (standard input):2: unterminated quote: the quoted field that opens here never closes\n",
     header_out},
};

TEST(BatchCommand, FileErrorsExitWith1) {
  Scratch dir;
  mkdir(dir.at("folder").c_str(), 0755);
  dir.write("empty.csv", "");
  dir.write("no_slope.csv", "site_id,region,area\nA,3,100\n");
  dir.write("late_header.csv", "\nsite_id,region,precip\n");
  dir.write("twice.csv", "site_id,region,area,slope,precip,area\n");
  // The quote before B is never closed, so the field runs on over the line of C to the end of the
  // file.
  dir.write("quote.csv", sites_header + "A,3,100,10,\n\"B,3,100,10,\nC,3,100,10,\n");
  dir.write("after_quote.csv", sites_header + "\"A\"3,3,100,10,\n");
  for (const FileErrorCase& c : file_error_cases) {
    SCOPED_TRACE(c.what);
    const q7est_test::RunResult run = run_q7est(dir, c.args, {c.input});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out.substr(0, c.out_starts.size()), c.out_starts);
    // A comparison with an empty prefix holds for any output, so these cases need their own check
    // that nothing was written.
    if (c.out_starts.empty()) {
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(BatchCommand, RefusedRowsAreNoError) {
  Scratch dir;
  // Three ways to be refused: a region that does not exist, an area and slope of zero, and a row
  // with only a site id. The four newlines counted below are the header and these three rows.
  const q7est_test::RunResult run = run_q7est(dir, {"batch"}, {sites_header + "A,9,1,1,1\nB,3,0,0,\nC\n"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
}

TEST(BatchCommand, OutputThatCannotBeWritten) {
  Scratch dir;
  // Writes to /dev/full fail with ENOSPC, whose text ends the expected message.
  const q7est_test::RunResult run = run_q7est(dir, {"batch"}, {good_sites, true});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "q7est: cannot write the results: No space left on device\n");
}

TEST(BatchCommand, SummaryWhenStandardErrorIsATerminal) {
  Scratch dir;
  dir.write("sites.csv", good_sites);
  const q7est_test::RunResult run = run_q7est(dir, {"batch", "sites.csv"}, {"", false, true});
  EXPECT_EQ(run.exit_status, 0);
  // KL-7 and R2 are estimated; X is refused for its region 4. The terminal is in raw mode, so the
  // newline arrives as written, without a carriage return before it.
  EXPECT_EQ(run.err, "q7est: 3 rows read, 2 estimated, 1 refused\n");

  const q7est_test::RunResult one = run_q7est(dir, {"batch"}, {sites_header + "A,3,100,10,\n", false, true});
  EXPECT_EQ(one.err, "q7est: 1 row read, 1 estimated, 0 refused\n");

  // A failed run ends with its error alone.
  const q7est_test::RunResult failed = run_q7est(dir, {"batch", "missing.csv"}, {"", false, true});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err, "q7est: missing.csv: cannot open: No such file or directory\n");
}

// The README's batch example is what the program writes for the example file.
TEST(BatchCommand, ReadmeExample) {
  Scratch dir;
  std::ifstream file(std::string(Q7EST_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const std::size_t section = readme.find("\n## Batch mode\n");
  ASSERT_NE(section, std::string::npos);
  // The section's plain code blocks, in order; blocks in a language of
  // their own (```python, ```sh) are skipped whole.
  std::vector<std::string> blocks;
  for (std::size_t at = readme.find("\n```", section); at != std::string::npos;) {
    // The search starts at the newline before the fence, so at + 1 is the first backtick and this
    // finds the end of the fence's line.
    const std::size_t opened = readme.find('\n', at + 1);
    const std::size_t end = readme.find("\n```\n", opened);
    // A search from npos gives npos again, so both results can be checked together. A fence that
    // never closes ends the loop.
    if (opened == std::string::npos || end == std::string::npos) break;
    // The backticks fill at + 1 to at + 3, so a newline at at + 4 means a bare fence; after ```sh
    // it would be at at + 6. The block is kept with its last newline, to match files and output
    // byte for byte.
    if (opened == at + 4) blocks.push_back(readme.substr(opened + 1, end + 1 - (opened + 1)));
    // Going on after the closing fence keeps it from being taken for an opening one. Since the
    // search needs a newline before the next fence, two blocks must have at least one line between
    // them. Blocks of later sections are collected as well, but the checks use only the first
    // five.
    at = readme.find("\n```", end + 5);
  }
  ASSERT_GE(blocks.size(), 3u);

  // The program runs in the scratch directory, so the example files are named from
  // Q7EST_SOURCE_DIR rather than by a relative path.
  const std::string sites = std::string(Q7EST_SOURCE_DIR) + "/examples/sites.csv";
  std::ifstream example(sites, std::ios::binary);
  std::ostringstream example_text;
  example_text << example.rdbuf();
  EXPECT_EQ(blocks[0], example_text.str());
  EXPECT_EQ(run_q7est(dir, {"batch", sites}).out, blocks[1]);
  const std::string jsonl = run_q7est(dir, {"batch", "--format", "jsonl", sites}).out;
  // The README shows only the first JSON line, so the output is cut after its first newline.
  EXPECT_EQ(jsonl.substr(0, jsonl.find('\n') + 1), blocks[2]);

  // The study example: notes, an extrapolated site, a basin across regions.
  ASSERT_GE(blocks.size(), 5u);
  const std::string study = std::string(Q7EST_SOURCE_DIR) + "/examples/study.csv";
  std::ifstream study_file(study, std::ios::binary);
  std::ostringstream study_text;
  study_text << study_file.rdbuf();
  EXPECT_EQ(blocks[3], study_text.str());
  const std::string study_out = run_q7est(dir, {"batch", "--extrapolate", study}).out;
  EXPECT_EQ(study_out, blocks[4]);
  // The study's output is kept twice, in the README and in this file, and both must equal what the
  // program writes; a change to the output means updating both.
  std::ifstream kept(std::string(Q7EST_SOURCE_DIR) + "/examples/study.out.csv", std::ios::binary);
  std::ostringstream kept_text;
  kept_text << kept.rdbuf();
  EXPECT_EQ(study_out, kept_text.str());
}

// --- Batch and dialogue agree -------------------------------------------

struct Site {
  // The values stay text so that the batch and the dialogue are given the same characters and each
  // converts them itself.
  const char* region;
  const char* area;
  const char* slope;
  const char* precip;  // empty for region 3
};

// The rows of the region tables, the range bounds, the 99 rule, and a few
// values with more digits.
const Site agreement_sites[] = {
    {"1", "100", "10", "56"},        {"1", "50", "8", "54"},
    {"1", "200", "15", "58"},        {"1", "5.27", "3.7", "52"},
    {"1", "360", "25.9", "60"},      {"1", "100", "25.9", "60"},
    {"1", "287.3", "19.45", "59.2"}, {"2", "100", "10", "60"},
    {"2", "50", "5", "56"},          {"2", "200", "20", "65"},
    {"2", "10", "99", "55"},         {"2", "2.08", "2.2", "52"},
    {"2", "423", "47.8", "72"},      {"2", "317.25", "33.3", "70.05"},
    {"3", "100", "10", ""},          {"3", "50", "5", ""},
    {"3", "200", "15", ""},          {"3", "3.7", "3.8", ""},
    {"3", "510", "21.9", ""},        {"3", "12.345", "6.789", ""},
};

// The report's two rows, as the dialogue shows them: a row's three fields
// are at screen columns 8 to 22, 23 to 37 and 38 to 52.
std::vector<std::string> report_fields(const std::string& screen) {
  std::vector<std::string> fields;
  for (const char* label : {"Q(7,2) ", "Q(7,10)"}) {
    // The line break before the label ties the match to the start of a line. A missing row gives
    // an empty result, which the caller's check for six fields catches.
    const std::size_t start = screen.find(std::string("\r\n") + label);
    if (start == std::string::npos) return {};
    const std::size_t end = screen.find("\r\n", start + 2);
    std::string line = screen.substr(start + 2, end - (start + 2));
    // Trailing blanks may be absent from the screen. Without this padding substr would throw on a
    // line shorter than 37 characters, or return a last field of fewer than 15.
    line.resize(std::max<std::size_t>(line.size(), 52), ' ');
    // These are offsets from 0, so 7, 22 and 37 are the screen columns 8, 23 and 38.
    for (std::size_t column : {7, 22, 37}) fields.push_back(line.substr(column, 15));
  }
  return fields;
}

TEST(BatchAndDialogue, EveryReportFieldAgrees) {
  Scratch dir;
  std::string csv = sites_header;
  int number = 0;
  for (const Site& site : agreement_sites) {
    csv += "S" + std::to_string(++number) + "," + site.region + "," + site.area + "," + site.slope + "," + site.precip +
           "\n";
  }
  dir.write("sites.csv", csv);
  const q7est_test::RunResult batch = run_q7est(dir, {"batch", "sites.csv"});
  ASSERT_EQ(batch.exit_status, 0) << batch.err;

  memory_input output(batch.out);
  csv_reader reader(output);
  csv_record record;
  // Taking the header off first puts the reader in step with agreement_sites: from here each call
  // to next gives the row of the site the loop is on.
  ASSERT_EQ(reader.next(record), csv_status::record);  // the header
  for (const Site& site : agreement_sites) {
    SCOPED_TRACE(testing::Message() << "region " << site.region << ", area " << site.area << ", slope " << site.slope
                                    << ", precip " << site.precip);
    ASSERT_EQ(reader.next(record), csv_status::record);
    ASSERT_EQ(record.fields.size(), 14u);
    // Status follows five input fields and six estimates, hence index 11. It must be checked
    // before the numbers: a refused row has empty estimates, and strtof turns an empty text into 0
    // without leaving any character unread.
    ASSERT_EQ(record.fields[11], "ok");

    std::string typed = std::string("S\n") + site.region + "\n" + site.area + "\n" + site.slope + "\n";
    // The dialogue asks for no precipitation in region 3, so an extra line would be taken as the
    // answer to the next question.
    if (std::string(site.region) != "3") typed += std::string(site.precip) + "\n";
    typed += "\n";  // no other site
    const q7est_test::RunResult dialogue = run_q7est(dir, {}, {typed});
    ASSERT_EQ(dialogue.exit_status, 0) << dialogue.err;
    const std::vector<std::string> shown = report_fields(dialogue.out);
    ASSERT_EQ(shown.size(), 6u) << dialogue.out;

    // The batch writes q72, q72_lo, q72_hi, q710, q710_lo, q710_hi; the
    // report's rows hold the same three values each, in that order.
    for (std::size_t i = 0; i < 6; ++i) {
      // Fields 5 to 10 are the estimates: i = 3 reads field 8, q710, and is compared with the
      // first field of the Q(7,10) row. The std::string supplies the terminating null that strtof
      // needs.
      const std::string text(record.fields[5 + i]);
      char* end = nullptr;
      const float value = std::strtof(text.c_str(), &end);
      ASSERT_EQ(*end, '\0') << text;
      char field[15];
      fixed_field_text(value, 15, 1, field);
      // The array has no room for a terminating null, so its length is passed explicitly. All 15
      // characters count, so the padding must agree as well as the digits.
      EXPECT_EQ(std::string(field, sizeof field), shown[i]) << "column " << i << ", batch " << text;
    }
  }
}

}  // namespace
