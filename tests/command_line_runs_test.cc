// Whole runs of the built q7est from a command line, as a shell starts it
// (every signal at its default disposition): what each run writes and its
// exit status. One row per run; each row names the point it checks.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "run_program.h"
#include "usage_line.h"

namespace q7est_test {
namespace {

struct CommandLineRun {
  const char* what;
  std::vector<std::string> args;
  std::string input;  // all of standard input, a file
  StdoutKind stdout_kind = StdoutKind::captured;
  long output_limit = -1;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
  int status = 0;
  std::string err;                 // all of standard error
  std::optional<std::string> out;  // all of standard output, when it is captured; nothing: not checked
  // Standard input and output as pipes in non-blocking mode, both.
  bool nonblocking_pipes = false;
};

const std::string no_space = "q7est: write error: No space left on device\n";

// A refused row and what the batch writes for it: the input fields, six
// empty results and the status (quoted, its quotes doubled).
const std::string sites_header = "site_id,region,area,slope,precip\n";
const std::string refused_row = "X,4,100,10,60\n";
const std::string refused_status = "region must be 1, 2 or 3, not \"4\"";
const std::string csv_header_out =
    "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";
const std::string refused_csv_out = "X,4,100,10,60,,,,,,,\"region must be 1, 2 or 3, not \"\"4\"\"\",,\n";
const std::string refused_jsonl_out =
    "{\"site_id\":\"X\",\"region\":\"4\",\"area\":\"100\",\"slope\":\"10\",\"precip\":\"60\","
    "\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,\"q710\":null,\"q710_lo\":null,\"q710_hi\":null,"
    "\"status\":\"region must be 1, 2 or 3, not \\\"4\\\"\",\"note\":\"\",\"p_zero\":null}\n";

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The same sites with `delimiter` between the fields.
std::string delimited(char delimiter) {
  std::string text = sites_header + refused_row;
  for (char& c : text) {
    if (c == ',') c = delimiter;
  }
  return text;
}

// A limit of 512 bytes (`ulimit -f 1` in 512-byte blocks). The dialogue's
// redirected output goes out in one block when it first waits for input:
// the banner and the site prompt. Its bytes, by statement:
//   20        " "                                        1  (to 1)
//   21, 22    "\r\n" each                                4  (to 5)
//   23 to 26  "\r\n", a 79-character title line, "\r\n" 4 x 83  (to 337)
//   27, 28    "\r\n" each                                4  (to 341)
//   29        "\r\n", banner line 5                      81  (to 422)
//   30        "\r\n", banner line 6, "\r\n", "\r\n"     85  (to 507)
//   31, 32    "\r\n" each                                4  (to 511)
//   33        "\r\n"                                     2  (to 513)
// The file takes bytes 1 to 512; byte 513, the second of statement 33, is
// the first that fails.
constexpr long limit = 512;

// A long answer and its diagnostic (171 at the region prompt, 176 at region
// 1's area prompt): the whole value as typed, its letters in lower case.
std::string location(int statement) {
  return " Error occurs at or near line " + std::to_string(statement) + " of _MAIN__   \r\n";
}

// A CSV header of `extra` columns c0, c1, ... besides the five the batch needs.
std::string wide_header(int extra) {
  std::string header = "site_id,region,area,slope,precip";
  for (int i = 0; i < extra; ++i) header += ",c" + std::to_string(i);
  return header + "\n";
}

// Sites answered `count` times over, ending with a quit.
std::string many_sites(int count) { return repeated("KL-7\n3\n100\n10\ny\n", count) + "q\n"; }

std::vector<CommandLineRun> runs() {
  const std::string banner_bytes = joined(banner_records(true));
  const std::string long_region = "9" + std::string(20000, '8');
  const std::string long_area = "1E" + std::string(20000, '9') + "E";
  const std::string result_names = ",q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";
  const std::string area_0_in_3 = ",,,,,,,area 0 is out of range: region 3 takes 3.7 to 510,,\n";
  const std::string many_refused = sites_header + repeated(refused_row, 20);
  const std::string many_refused_out = csv_header_out + repeated(refused_csv_out, 20);
  const std::string bad_delimiter = "q7est: batch: --delimiter: \"|\" is not a delimiter: , ; or a tab (tab or \\t)\n";
  return {
      // A file-size limit is a failed write like any other.
      {"dialogue past the file-size limit",
       {},
       "q\n",
       StdoutKind::captured,
       limit,
       12,
       diagnostic({"An I/O error was detected (C library=fwrite, unit= 6)."}, 33),
       banner_bytes.substr(0, limit)},
      {"batch past the file-size limit",
       {"batch"},
       many_refused,
       StdoutKind::captured,
       limit,
       1,
       "q7est: cannot write the results: File too large\n",
       many_refused_out.substr(0, limit)},
      {"batch within the file-size limit",
       {"batch"},
       sites_header + refused_row,
       StdoutKind::captured,
       limit,
       0,
       "",
       csv_header_out + refused_csv_out},

      // Help and version are output too: a failed write is an error.
      {"--help to /dev/full", {"--help"}, "", StdoutKind::dev_full, -1, 1, no_space, ""},
      {"-h to /dev/full", {"-h"}, "", StdoutKind::dev_full, -1, 1, no_space, ""},
      {"--version to /dev/full", {"--version"}, "", StdoutKind::dev_full, -1, 1, no_space, ""},
      {"batch --help to /dev/full", {"batch", "--help"}, "", StdoutKind::dev_full, -1, 1, no_space, ""},
      {"batch FILE --help to /dev/full",
       {"batch", "sites.csv", "--help"},
       "",
       StdoutKind::dev_full,
       -1,
       1,
       no_space,
       ""},
      {"--version, standard output closed",
       {"--version"},
       "",
       StdoutKind::closed,
       -1,
       1,
       "q7est: write error: Bad file descriptor\n",
       ""},

      // The delimiter, in each of its spellings.
      {"--delimiter ,",
       {"batch", "--delimiter", ",", "--format", "jsonl"},
       delimited(','),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"--delimiter ;",
       {"batch", "--delimiter", ";", "--format", "jsonl"},
       delimited(';'),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"--delimiter=;",
       {"batch", "--delimiter=;", "--format", "jsonl"},
       delimited(';'),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"--delimiter <tab>",
       {"batch", "--delimiter", "\t", "--format", "jsonl"},
       delimited('\t'),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"--delimiter tab",
       {"batch", "--delimiter", "tab", "--format", "jsonl"},
       delimited('\t'),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"--delimiter \\t",
       {"batch", "--delimiter", "\\t", "--format", "jsonl"},
       delimited('\t'),
       StdoutKind::captured,
       -1,
       0,
       "",
       refused_jsonl_out},
      {"semicolons without --delimiter",
       {"batch"},
       delimited(';'),
       StdoutKind::captured,
       -1,
       1,
       "q7est: (standard input):1: the header lacks the columns site_id, region, area, slope; it has the column "
       "\"site_id;region;area;slope;precip\"; --delimiter ';' would find them\n",
       ""},
      {"--delimiter |",
       {"batch", "--delimiter", "|"},
       delimited('|'),
       StdoutKind::captured,
       -1,
       2,
       bad_delimiter + batch_usage_line,
       ""},
      {"--delimiter TAB",
       {"batch", "--delimiter", "TAB"},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: --delimiter: \"TAB\" is not a delimiter: , ; or a tab (tab or \\t)\n" + batch_usage_line,
       ""},
      {"--delimiter ;;",
       {"batch", "--delimiter", ";;"},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: --delimiter: \";;\" is not a delimiter: , ; or a tab (tab or \\t)\n" + batch_usage_line,
       ""},
      {"--delimiter empty",
       {"batch", "--delimiter", ""},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: --delimiter: \"\" is not a delimiter: , ; or a tab (tab or \\t)\n" + batch_usage_line,
       ""},
      {"--delimiter without its value",
       {"batch", "--delimiter"},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: --delimiter: a value is missing\n" + batch_usage_line,
       ""},

      // --extrapolate takes no value: the word after it is the FILE.
      {"--extrapolate",
       {"batch", "--extrapolate"},
       sites_header + refused_row,
       StdoutKind::captured,
       -1,
       0,
       "",
       csv_header_out + refused_csv_out},
      {"--extrapolate before the FILE",
       {"batch", "--extrapolate", "missing.csv"},
       "",
       StdoutKind::captured,
       -1,
       1,
       "q7est: missing.csv: cannot open: No such file or directory\n",
       ""},
      {"--extrapolate after the FILE",
       {"batch", "missing.csv", "--extrapolate", "--format", "jsonl"},
       "",
       StdoutKind::captured,
       -1,
       1,
       "q7est: missing.csv: cannot open: No such file or directory\n",
       ""},
      {"--extrapolate with a value",
       {"batch", "--extrapolate=yes"},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: --extrapolate: takes no value\n" + batch_usage_line,
       ""},
      {"--extrapolate, then two FILEs",
       {"batch", "--extrapolate", "a.csv", "b.csv"},
       "",
       StdoutKind::captured,
       -1,
       2,
       "q7est: batch: b.csv: unexpected argument (a.csv is the FILE)\n" + batch_usage_line,
       ""},

      // Diagnostics 171 and 176 show the whole value, however long.
      {"171 with a value of 20,001 digits",
       {},
       "KL-7\n" + long_region + "\n",
       StdoutKind::captured,
       -1,
       8,
       "Integer(kind=1), integer(kind=2) or integer(kind=4) number (" + long_region +
           ")is out of range (unit= 5).\r\n" + location(47),
       std::nullopt},
      {"176 with a value of 20,003 characters",
       {},
       "KL-7\n1\n" + long_area + "\n",
       StdoutKind::captured,
       -1,
       8,
       "Real number (1e" + std::string(20000, '9') + "e)is out of range (unit= 5).\r\n" + location(137),
       std::nullopt},

      // CSV as spreadsheets and pandas write it.
      {"header names in any case, blanks around them",
       {"batch"},
       "Site_ID, Region ,AREA,Slope,\tprecip\nX,4,100,10,60\n",
       StdoutKind::captured,
       -1,
       0,
       "",
       "Site_ID, Region ,AREA,Slope,\tprecip" + result_names + refused_csv_out},
      {"region 3.0 and 3.",
       {"batch"},
       sites_header + "A,3.0,0,10,\nB,3.,0,10,\n",
       StdoutKind::captured,
       -1,
       0,
       "",
       csv_header_out + "A,3.0,0,10," + area_0_in_3 + "B,3.,0,10," + area_0_in_3},
      {"a row of empty fields is skipped",
       {"batch"},
       sites_header + ",,,,\n" + refused_row + "\"\",,,,\n",
       StdoutKind::captured,
       -1,
       0,
       "",
       csv_header_out + refused_csv_out},
      {"a lone carriage return at the very end",
       {"batch"},
       sites_header + "X,4,100,10,60\r",
       StdoutKind::captured,
       -1,
       0,
       "",
       csv_header_out + refused_csv_out},
      {"a lone carriage return at the very end, after a quote",
       {"batch"},
       sites_header + "X,4,100,10,\"60\"\r",
       StdoutKind::captured,
       -1,
       0,
       "",
       csv_header_out + refused_csv_out},

      // No input shape is expensive: a header of 100,000 columns more.
      {"a header of 100,005 columns",
       {"batch", "--format", "jsonl"},
       wide_header(100000),
       StdoutKind::captured,
       -1,
       0,
       "",
       ""},
      // Two names that become one JSON key once bytes that are not UTF-8 are
      // replaced.
      {"names that become the same JSON key",
       {"batch", "--format", "jsonl"},
       "site_id,region,area,slope,precip,a\xFF,a\xFE\n",
       StdoutKind::captured,
       -1,
       1,
       "q7est: (standard input):1: columns 6 and 7 become the same JSON key \"a\xEF\xBF\xBD\" (bytes that are not "
       "UTF-8 become U+FFFD)\n",
       ""},

      // Non-blocking pipes on both ends are waited on, not failures: more
      // input and output than a pipe holds.
      {"the dialogue on non-blocking pipes", {}, many_sites(2000), StdoutKind::pipe, -1, 0, "", std::nullopt, true},
      {"the batch on non-blocking pipes",
       {"batch"},
       sites_header + repeated(refused_row, 20000),
       StdoutKind::pipe,
       -1,
       0,
       "",
       csv_header_out + repeated(refused_csv_out, 20000),
       true},
  };
}

TEST(CommandLineRuns, EachRunWritesWhatItShouldAndExitsWithItsStatus) {
  for (const CommandLineRun& run : runs()) {
    SCOPED_TRACE(run.what);
    ProgramSetup setup;
    setup.args = run.args;
    setup.stdout_kind = run.stdout_kind;
    setup.output_limit = run.output_limit;
    if (run.nonblocking_pipes) {
      setup.stdin_kind = StdinKind::pipe;
      setup.nonblocking_input = setup.nonblocking_output = true;
    }
    const RunResult result = run_program_with(run.input, setup);
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, run.status);
    EXPECT_EQ(result.err, run.err);
    if (run.out && (run.stdout_kind == StdoutKind::captured || run.stdout_kind == StdoutKind::pipe)) {
      EXPECT_TRUE(result.out == *run.out) << "standard output has " << result.out.size() << " bytes, not "
                                          << run.out->size() << "; it begins " << result.out.substr(0, 200);
    }
  }
}

// The batch reads a number as the dialogue does: its first 10 significant
// digits. 100.0000038147 lies just above the halfway point 100 + 2^-18
// between the floats 100 and 100.0000076, so that correctly rounded it would
// be the upper one; its first 10 digits, 100.0000038, lie below it. In the
// same way 1.00000005961 lies above 1 + 2^-24, 1.000000059 below.
TEST(CommandLineRuns, NumberTextsReadAsTheDialogueReadsThem) {
  const std::string input = sites_header +
                            "A,3,100.0000038147,3.7,\n"
                            "B,3,100,3.7,\n"
                            "C,3,1.00000005961,10,\n"
                            "D,3,1,10,\n";
  ProgramSetup setup;
  setup.args = {"batch", "--extrapolate"};
  const RunResult run = run_program_with(input, setup);
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  // Everything after the site id and the area as typed: the results, the
  // status and the note (which shows each value outside its range).
  const auto after_area = [](const std::string& line) { return line.substr(line.find(',', line.find(',', 2) + 1)); };
  EXPECT_EQ(after_area(lines[1]), after_area(lines[2]));
  EXPECT_EQ(after_area(lines[3]), after_area(lines[4]));
  EXPECT_NE(lines[3].find("area 1 is below region 3's 3.7 by 2.7"), std::string::npos) << lines[3];
}

// --- The README's install line on a fresh machine -----------------------

std::string readme() {
  std::ifstream file(std::string(Q7EST_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The README's line that installs the build's packages and builds: the
// first with both `apt-get install` and `cmake --build` (the Debian
// package's own `apt-get install ./q7est_...deb` comes before it).
std::string build_command_line(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("apt-get install") != std::string::npos && line.find("cmake --build") != std::string::npos)
      return line;
  }
  return "";
}

// The words of the README's build command that install the packages, from
// its `apt-get install` to the end of that command.
std::vector<std::string> installed_packages(const std::string& text) {
  const std::string line = build_command_line(text);
  const std::size_t at = line.find("apt-get install");
  if (at == std::string::npos) return {};
  std::istringstream words(line.substr(at));
  std::vector<std::string> packages;
  std::string word;
  words >> word >> word;  // "apt-get install"
  while (words >> word && word != "&&" && word != ";") {
    if (word[0] != '-') packages.push_back(word);
  }
  return packages;
}

TEST(ReadmeInstallLine, UpdatesFirstAndNamesEveryPackageTheBuildNeeds) {
  const std::string text = readme();
  const std::string line = build_command_line(text);
  const std::size_t install = line.find("apt-get install");
  ASSERT_NE(install, std::string::npos) << "no line of the README installs packages and builds";
  const std::string before = line.substr(0, install);
  // A fresh machine knows no package lists until the first update.
  EXPECT_NE(before.find("apt-get update &&"), std::string::npos) << before;

  const std::vector<std::string> packages = installed_packages(text);
  // The compiler, CMake, the libraries of CMakeLists.txt's find_package and
  // the map's Leaflet, which the configuration needs.
  for (const char* needed :
       {"cmake", "g++", "libgtest-dev", "libgmock-dev", "nlohmann-json3-dev", "libjs-leaflet", "zlib1g-dev"}) {
    EXPECT_NE(std::find(packages.begin(), packages.end(), needed), packages.end()) << needed;
  }

  if (std::system("command -v apt-get >/dev/null 2>&1") != 0) GTEST_SKIP() << "no apt-get here";
  // A simulated install fails for a name the package lists do not know.
  std::string command = "apt-get -s install";
  for (const std::string& package : packages) command += " '" + package + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

}  // namespace
}  // namespace q7est_test
