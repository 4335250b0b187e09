// The faults of a command line, run through every command of the built
// program: each is one line "q7est: COMMAND: OPTION: why" (the option as
// typed), then that command's usage line, status 2, nothing on standard
// output. A fault before any command is the program's, with its usage line.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_program.h"
#include "usage_line.h"

namespace {

// The basin command is a program of its own, built where GDAL is.
bool basin_is_built() {
  // The path is a local copy of the build's path for the main program, so the two edits below
  // leave that path as it is.
  std::string path = Q7EST_BINARY;
  // Cuts the program's own name and keeps the slash: "/b/q7est" has its last slash at index 2, so
  // the erase starts at 3 and "/b/" is left. With no slash, rfind gives npos, npos + 1 wraps to 0
  // and the whole string goes, which leaves a name looked up in the current directory.
  path.erase(path.rfind('/') + 1);
  path += "q7est-basin";
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat status {};
  // Only the presence of the name beside the main program is tested, not whether it can run. A
  // stat that fails for whatever reason counts as not built, so the basin rows are then skipped
  // rather than failed.
  return ::stat(path.c_str(), &status) == 0;
}

// One row of the table below. Rows are filled by position, so the order of these members is the
// order of the values in each pair of braces.
struct Fault {
  // Goes into the failure trace alone; no check depends on it. Several rows share a kind, which is
  // why the trace adds the words too.
  const char* kind;
  // One element is one argument as the program receives it: "--format=csv" is a single word, while
  // "--format", "csv" are two. The list must not be empty, since the test calls front() on it.
  std::vector<std::string> words;  // the whole command line, after the program's name
  // Holds neither the prefix nor the closing line feed; the test adds both before it compares.
  std::string message;             // the first line of standard error, after "q7est: "
  // A reference, not a copy: the string bound here must outlive the table. It is first read when
  // the test runs, not while the table is being built.
  const std::string& usage;
};

// An option is expected back without its "=" part, so "--format=" with nothing after it is
// reported as "--format" with a missing value, and "-j" and "--jobs" each come back as typed. A
// command that lacks an option still has a row for it, expecting "unknown option", as with -j
// outside batch. Neither the table nor the test creates the files named in the rows, so each row
// counts on the command line being refused before its file matters.
const std::vector<Fault> faults = {
    {"unknown option", {"batch", "--frobnicate"}, "batch: --frobnicate: unknown option", batch_usage_line},
    {"unknown option", {"ranges", "--frobnicate"}, "ranges: --frobnicate: unknown option", ranges_usage_line},
    {"unknown option", {"gage", "--frobnicate", "a.csv"}, "gage: --frobnicate: unknown option", gage_usage_line},
    {"unknown option", {"serve", "--frobnicate"}, "serve: --frobnicate: unknown option", serve_usage_line},
    {"unknown option", {"basin", "--frobnicate"}, "basin: --frobnicate: unknown option", basin_usage_line},
    {"unknown option", {"--frobnicate"}, "--frobnicate: unknown option", usage_line},

    {"missing value", {"batch", "--delimiter"}, "batch: --delimiter: a value is missing", batch_usage_line},
    {"missing value", {"ranges", "--format="}, "ranges: --format: a value is missing", ranges_usage_line},
    {"missing value", {"gage", "a.csv", "--days"}, "gage: --days: a value is missing", gage_usage_line},
    {"missing value", {"serve", "--port"}, "serve: --port: a value is missing", serve_usage_line},
    {"missing value", {"basin", "--dem"}, "basin: --dem: a value is missing", basin_usage_line},
    {"missing value", {"batch", "-o"}, "batch: -o: a value is missing", batch_usage_line},

    {"bad value", {"batch", "--format", "xml"}, "batch: --format: \"xml\" is not csv or jsonl", batch_usage_line},
    {"bad value", {"ranges", "--format", "xml"}, "ranges: --format: \"xml\" is not csv or jsonl", ranges_usage_line},
    {"bad value",
     {"gage", "a.csv", "--format", "xml"},
     "gage: --format: \"xml\" is not report, csv or jsonl",
     gage_usage_line},
    {"bad value", {"serve", "--port", "x"}, "serve: --port: \"x\" is not a port number (0 to 65535)", serve_usage_line},
    {"bad value", {"basin", "--format", "xml"}, "basin: --format: \"xml\" is not csv or jsonl", basin_usage_line},

    {"given twice", {"batch", "--format", "csv", "--format=csv"}, "batch: --format: given twice", batch_usage_line},
    {"given twice", {"ranges", "--format", "csv", "--format=csv"}, "ranges: --format: given twice", ranges_usage_line},
    {"given twice", {"gage", "a.csv", "--days", "7", "--days=8"}, "gage: --days: given twice", gage_usage_line},
    {"given twice", {"serve", "--port", "1", "--port=2"}, "serve: --port: given twice", serve_usage_line},
    {"given twice", {"basin", "--dem", "a.tif", "--dem=b.tif"}, "basin: --dem: given twice", basin_usage_line},

    {"flag with a value", {"batch", "--extrapolate=yes"}, "batch: --extrapolate: takes no value", batch_usage_line},
    {"flag with a value", {"ranges", "--help=1"}, "ranges: --help: takes no value", ranges_usage_line},
    {"flag with a value", {"gage", "a.csv", "--extrapolate=1"}, "gage: --extrapolate: takes no value", gage_usage_line},
    {"flag with a value", {"serve", "--log=yes"}, "serve: --log: takes no value", serve_usage_line},
    {"flag with a value", {"basin", "--extrapolate=1"}, "basin: --extrapolate: takes no value", basin_usage_line},

    {"a word too many",
     {"batch", "a.csv", "b.csv"},
     "batch: b.csv: unexpected argument (a.csv is the FILE)",
     batch_usage_line},
    {"a word too many", {"ranges", "a.csv"}, "ranges: a.csv: unexpected argument", ranges_usage_line},
    {"a word too many",
     {"gage", "a.csv", "b.csv"},
     "gage: b.csv: unexpected argument (a.csv is the FILE)",
     gage_usage_line},
    {"a word too many", {"serve", "8080"}, "serve: 8080: unexpected argument", serve_usage_line},
    {"a word too many", {"basin", "d.tif"}, "basin: d.tif: unexpected argument", basin_usage_line},

    // The word after an unknown option is not reported as a word too many.
    {"near-miss option",
     {"batch", "--delim", ";", "f.csv"},
     "batch: --delim: unknown option; did you mean --delimiter?",
     batch_usage_line},
    {"near-miss option",
     {"ranges", "--formt", "csv"},
     "ranges: --formt: unknown option; did you mean --format?",
     ranges_usage_line},
    {"near-miss option",
     {"gage", "--dyas", "7", "a.csv"},
     "gage: --dyas: unknown option; did you mean --days?",
     gage_usage_line},
    {"near-miss option",
     {"serve", "--prot", "8080"},
     "serve: --prot: unknown option; did you mean --port?",
     serve_usage_line},
    {"near-miss option",
     {"basin", "--deem", "d.tif"},
     "basin: --deem: unknown option; did you mean --dem?",
     basin_usage_line},
    {"near-miss option", {"--verison"}, "--verison: unknown option; did you mean --version?", usage_line},

    {"near-miss command", {"bach", "sites.csv"}, "bach: unknown command; did you mean batch?", usage_line},
    {"near-miss command", {"rnages"}, "rnages: unknown command; did you mean ranges?", usage_line},
    {"near-miss command", {"gaeg", "a.csv"}, "gaeg: unknown command; did you mean gage?", usage_line},
    {"near-miss command", {"srve"}, "srve: unknown command; did you mean serve?", usage_line},
    {"near-miss command", {"basn"}, "basn: unknown command; did you mean basin?", usage_line},
    {"near-miss command", {"dialogue"}, "dialogue: unknown command", usage_line},

    // --column is read by every command that reads a table; -j is the batch's.
    {"--column without =",
     {"batch", "--column", "area:DA_SQMI", "f.csv"},
     "batch: --column: \"area:DA_SQMI\" is not ROLE=NAME, e.g. --column area=DA_SQMI",
     batch_usage_line},
    {"--column without =",
     {"batch", "--column", "DA_SQMI"},
     "batch: --column: \"DA_SQMI\" is not ROLE=NAME, e.g. --column area=DA_SQMI",
     batch_usage_line},
    {"--column without =",
     {"ranges", "--column", "area:DA_SQMI"},
     "ranges: --column: unknown option",
     ranges_usage_line},
    {"--column without =",
     {"gage", "--column", "record:FILE", "--sites", "t.csv"},
     "gage: --column: \"record:FILE\" is not ROLE=NAME, e.g. --column record=FILE",
     gage_usage_line},
    {"--column without =", {"serve", "--column", "area:DA_SQMI"}, "serve: --column: unknown option", serve_usage_line},
    {"--column without =",
     {"basin", "--column", "x:EASTING"},
     "basin: --column: \"x:EASTING\" is not ROLE=NAME, e.g. --column x=EASTING",
     basin_usage_line},

    // Options each right alone, wrong together (or one that is needed absent).
    {"together",
     {"batch", "--decimal-comma", "a.jsonl"},
     "batch: --decimal-comma: JSON Lines numbers have a decimal point; the option is for CSV files",
     batch_usage_line},
    {"together",
     {"batch", "--column", "area=x", "--column", "slope=X"},
     "batch: --column: area and slope would both read the column x",
     batch_usage_line},
    {"together", {"gage"}, "gage: FILE: missing: the daily record, --sites FILE or --minima FILE", gage_usage_line},
    {"together",
     {"gage", "a.csv", "--sites", "t.csv"},
     "gage: --sites: give a record FILE or --sites, not both",
     gage_usage_line},
    {"together",
     {"basin", "--at", "1,2", "--region", "3"},
     "basin: --dem: missing: the elevation raster, --dem DEM",
     basin_usage_line},
    {"together",
     {"basin", "--dem", "d.tif", "--at", "1,2", "--at-lonlat", "3,4", "--region", "3"},
     "basin: --at-lonlat: give one of --at X,Y and --at-lonlat LON,LAT",
     basin_usage_line},

    {"-j 0",
     {"batch", "-j", "0", "x.csv"},
     "batch: -j: \"0\" is not a number of threads from 1 to 256",
     batch_usage_line},
    {"-j 0",
     {"batch", "--jobs", "0", "x.csv"},
     "batch: --jobs: \"0\" is not a number of threads from 1 to 256",
     batch_usage_line},
    {"-j 0", {"ranges", "-j", "0"}, "ranges: -j: unknown option", ranges_usage_line},
    {"-j 0", {"gage", "-j", "0", "a.csv"}, "gage: -j: unknown option", gage_usage_line},
    {"-j 0", {"serve", "-j", "0"}, "serve: -j: unknown option", serve_usage_line},
    {"-j 0", {"basin", "-j", "0"}, "basin: -j: unknown option", basin_usage_line},
};

// Every row is a separate run, and the checks are EXPECTs, so a row that fails does not keep the
// later ones from running.
TEST(CommandLineFaults, OneShapeAndStatusInEveryCommand) {
  // Asked once, before the loop, so that all basin rows are treated alike.
  const bool with_basin = basin_is_built();
  for (const Fault& fault : faults) {
    // Skipped rows leave no mark in the result. Only the exact word "basin" is skipped: the row
    // for "basn" runs even where that program is not built, and still expects "did you mean
    // basin?".
    if (fault.words.front() == "basin" && !with_basin) continue;
    // The trace lasts until the end of this pass and is attached to each failure within it;
    // without it a failure would not tell which row it came from.
    SCOPED_TRACE(std::string(fault.kind) + ": " + testing::PrintToString(fault.words));
    // Made anew for each row, so no setting carries over from the row before.
    q7est_test::ProgramSetup setup;
    setup.args = fault.words;
    const q7est_test::RunResult run = q7est_test::run_program_with("", setup);
    // Checked apart from the status, and without stopping the row, so that the output comparisons
    // below are still reported when this one fails.
    EXPECT_TRUE(run.exited);
    // The same status holds for faults found before any command, such as a misspelt command name.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    // The whole text is compared, so a second complaint fails the row. For "ranges --formt csv" it
    // must be "q7est: ranges: --formt: unknown option; did you mean --format?", a line feed and
    // the usage line; a further line about "csv" would break the match. Nothing is added after the
    // usage string, so it must itself hold whatever line feed the program prints at the end.
    EXPECT_EQ(run.err, "q7est: " + fault.message + "\n" + fault.usage);
  }
}

}  // namespace
