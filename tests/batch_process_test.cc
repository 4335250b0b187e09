// The batch as a process among others: its results file (-o), stop
// signals, an input that is its own output, closes that fail, running out of
// memory; and the ranges command. Each run starts as a shell would start it,
// in a scratch directory of its own.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "run_program.h"
#include "sanitized.h"
#include "scratch_dir.h"

namespace q7est_test {
namespace {

ProgramSetup in(const Scratch& dir, std::vector<std::string> args) {
  ProgramSetup setup;
  setup.args = std::move(args);
  setup.directory = dir.path();
  return setup;
}

const std::string sites_header = "site_id,region,area,slope,precip\n";
const std::string results_header =
    "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";

// `count` sites, each a whole line: estimated ones and refused ones, mixed.
std::string sites(int count, int first = 0) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    text += "S" + std::to_string(i) + (i % 3 == 0 ? ",4,100,10,\n" : ",3," + std::to_string(10 + i % 400) + ",10,\n");
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The output of an uninterrupted run of the same input, to compare with.
std::string full_output(const std::string& input, std::vector<std::string> args = {"batch"}) {
  ProgramSetup setup;
  setup.args = std::move(args);
  const RunResult run = run_program_with(input, setup);
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.err;
  return run.out;
}

mode_t current_umask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

mode_t mode_of(const Scratch& dir, const std::string& name) {
  struct stat status {};
  if (stat(dir.at(name).c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// --- -o FILE ----------------------------------------------------------------

TEST(OutputFile, HoldsWhatStandardOutputWouldAndNothingElseIsLeft) {
  Scratch dir;
  const std::string input = sites_header + sites(50);
  dir.write("sites.csv", input);
  const std::string want = full_output(input);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch", "-o", "out.csv", "sites.csv"}, {"batch", "sites.csv", "--output=out.csv"}}) {
    SCOPED_TRACE(args[2]);
    const RunResult run = run_program_with("", in(dir, args));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(dir.read("out.csv") == want);
    EXPECT_EQ(mode_of(dir, "out.csv"), 0666 & ~current_umask()) << "as a file made by `>` would be";
    EXPECT_EQ(dir.names(), (std::set<std::string>{"sites.csv", "out.csv"}));
    unlink(dir.at("out.csv").c_str());
  }

  // An earlier file is replaced, keeping its permissions.
  dir.write("out.csv", "earlier\n");
  ASSERT_EQ(chmod(dir.at("out.csv").c_str(), 0640), 0);
  RunResult run = run_program_with("", in(dir, {"batch", "-o", "out.csv", "sites.csv"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(dir.read("out.csv") == want);
  EXPECT_EQ(mode_of(dir, "out.csv"), 0640u);

  // A link is followed: the file it points to is replaced, the link stays.
  ASSERT_EQ(symlink("out.csv", dir.at("link.csv").c_str()), 0);
  dir.write("out.csv", "earlier\n");
  run = run_program_with(sites_header + sites(2), in(dir, {"batch", "-o", "link.csv"}));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  struct stat link {};
  ASSERT_EQ(lstat(dir.at("link.csv").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(dir.read("out.csv"), full_output(sites_header + sites(2)));

  // "-" is standard output; a device is written in place, never replaced.
  run = run_program_with(input, in(dir, {"batch", "-o", "-"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out == want);
  run = run_program_with(input, in(dir, {"batch", "-o", "/dev/null"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"sites.csv", "out.csv", "link.csv"}));
}

// A run that fails leaves FILE as it was (or absent) and no temporary file.
TEST(OutputFile, AFailedRunLeavesNoPartialFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    long output_limit;
    ProgramSetup::FailingClose failing_close;
    std::string err;
  };
  const std::string many = sites_header + sites(500);
  const std::vector<Case> cases = {
      {"past the file-size limit",
       {"batch", "-o", "out.csv"},
       many,
       4096,
       ProgramSetup::FailingClose::none,
       "q7est: out.csv: cannot write: File too large\n"},
      {"its close fails",
       {"batch", "-o", "out.csv"},
       many,
       -1,
       ProgramSetup::FailingClose::files,
       "q7est: out.csv: cannot write: Input/output error\n"},
      {"a file error after rows were written",
       {"batch", "-o", "out.csv"},
       many + "\"open,3,10,10,\n",
       -1,
       ProgramSetup::FailingClose::none,
       "q7est: (standard input):502: unterminated quote: the quoted field that opens here never closes\n"},
      {"a header refused",
       {"batch", "-o", "out.csv"},
       "site_id,region,slope,precip\n",
       -1,
       ProgramSetup::FailingClose::none,
       "q7est: (standard input):1: the header lacks the column area; it has the columns \"site_id\", \"region\", "
       "\"slope\", \"precip\"\n"},
      {"an input that cannot be opened",
       {"batch", "-o", "out.csv", "missing.csv"},
       "",
       -1,
       ProgramSetup::FailingClose::none,
       "q7est: missing.csv: cannot open: No such file or directory\n"},
      {"a directory that does not exist",
       {"batch", "-o", "nowhere/out.csv"},
       many,
       -1,
       ProgramSetup::FailingClose::none,
       "q7est: nowhere/out.csv: cannot open: No such file or directory\n"},
      {"a directory for FILE",
       {"batch", "-o", "."},
       many,
       -1,
       ProgramSetup::FailingClose::none,
       "q7est: .: cannot open: Is a directory\n"},
  };
  for (const bool earlier : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", an earlier file" : ", no earlier file"));
#ifdef Q7EST_UNDER_ASAN
      // The dynamic loader closes the descriptors of the libraries it loads,
      // and would fail first.
      if (c.failing_close == ProgramSetup::FailingClose::files) continue;
#endif
      Scratch dir;
      if (earlier) dir.write("out.csv", "earlier\n");
      ProgramSetup setup = in(dir, c.args);
      setup.output_limit = c.output_limit;
      setup.failing_close = c.failing_close;
      const RunResult run = run_program_with(c.input, setup);
      ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(dir.names(), earlier ? std::set<std::string>{"out.csv"} : std::set<std::string>{});
      if (earlier) {
        EXPECT_EQ(dir.read("out.csv"), "earlier\n");
      }
    }
  }
}

// --- Stop signals -------------------------------------------------------------

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The batch on its default threads and on one: a stop is honoured alike.
const std::vector<std::vector<std::string>> stop_jobs = {{}, {"-j", "1"}};

std::string jobs_named(const std::vector<std::string>& jobs) { return jobs.empty() ? "default jobs" : "-j 1"; }

// Whether `out` is a beginning of `full` made of whole lines.
::testing::AssertionResult whole_rows_of(const std::string& out, const std::string& full) {
  if (full.compare(0, out.size(), out) != 0) {
    return ::testing::AssertionFailure() << "the output is not what an uninterrupted run writes; it begins "
                                         << out.substr(0, 200);
  }
  if (!out.empty() && out.back() != '\n') {
    return ::testing::AssertionFailure() << "the output ends inside a row: ..."
                                         << out.substr(out.size() > 200 ? out.size() - 200 : 0);
  }
  return ::testing::AssertionSuccess();
}

// Stopped while it waits for input (standard input a pipe): every row typed
// before has been estimated and is written, a row cut short is not, and the
// run ends by the signal.
TEST(StopSignals, WhileWaitingForInputEveryRowTypedIsWritten) {
  struct Point {
    const char* what;
    std::string typed;
    long lines_seen;  // output lines to wait for before the signal
    std::string want;
  };
  const std::string rows = sites(3);
  const std::string full = full_output(sites_header + rows + sites(1, 3));
  const std::vector<std::string> full_lines = lines_of(full);
  const std::string header_and_three = full.substr(0, full.size() - full_lines.back().size() - 1);
  const std::vector<Point> points = {
      {"before the header is whole", "site_id,reg", 0, ""},
      {"after the header", sites_header, 1, results_header},
      {"after three rows", sites_header + rows, 4, header_and_three},
      {"in the middle of the fourth row", sites_header + rows + "S3,3,1", 4, header_and_three},
      {"in the middle of a quoted field", sites_header + rows + "S3,\"3\n", 4, header_and_three},
  };
  for (const std::vector<std::string>& jobs : stop_jobs) {
    for (const int number : stop_signals) {
      for (const Point& point : points) {
        SCOPED_TRACE(std::string(strsignal(number)) + ", " + point.what + ", " + jobs_named(jobs));
        std::vector<std::string> args = {"batch"};
        args.insert(args.end(), jobs.begin(), jobs.end());
        RunningProgram batch(ProgramSetup{.args = args});
        ASSERT_TRUE(batch.type(point.typed));
        if (point.lines_seen > 0) {
          ASSERT_TRUE(batch.wait_for_lines(point.lines_seen)) << batch.out();
        }
        // Long enough for the program to be waiting in its read.
        usleep(50 * 1000);
        batch.signal(number);
        const RunResult run = batch.finish(true);
        ASSERT_FALSE(run.timed_out);
        EXPECT_FALSE(run.exited) << "exit status " << run.exit_status;
        EXPECT_EQ(run.signal, number);
        EXPECT_EQ(run.out, point.want);
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

// Stopped while it is busy with a large input: the output is a beginning of
// the uninterrupted run's, ending on a whole row.
TEST(StopSignals, WhileBusyTheOutputEndsOnAWholeRow) {
  Scratch dir;
  const std::string input = sites_header + sites(400000);
  dir.write("sites.csv", input);
  for (const std::vector<std::string>& jobs : stop_jobs) {
    for (const bool jsonl : {false, true}) {
      std::vector<std::string> piped = {"batch"};
      if (jsonl) piped.insert(piped.end(), {"--format", "jsonl"});
      piped.insert(piped.end(), jobs.begin(), jobs.end());
      std::vector<std::string> args = piped;
      args.push_back("sites.csv");
      const std::string full = full_output(input, piped);
      for (const int number : stop_signals) {
        // A file as input and a pipe as output, read as it comes; and a pipe
        // as input as well, fed while the batch works.
        for (const long seen : {1L, 1000L, 100000L}) {
          SCOPED_TRACE(std::string(strsignal(number)) + (jsonl ? ", jsonl" : ", csv") + ", after " +
                       std::to_string(seen) + " lines, " + jobs_named(jobs));
          RunningProgram batch(in(dir, args));
          ASSERT_TRUE(batch.wait_for_lines(seen));
          batch.signal(number);
          const RunResult run = batch.finish();
          ASSERT_FALSE(run.timed_out);
          ASSERT_FALSE(run.exited) << "the run ended before the signal: make the input larger";
          EXPECT_EQ(run.signal, number);
          EXPECT_TRUE(whole_rows_of(run.out, full));
          EXPECT_GE(std::count(run.out.begin(), run.out.end(), '\n'), seen);
        }
        SCOPED_TRACE(std::string(strsignal(number)) + (jsonl ? ", jsonl" : ", csv") + ", fed through a pipe, " +
                     jobs_named(jobs));
        RunningProgram batch(ProgramSetup{.args = piped});
        ASSERT_TRUE(batch.type(input.substr(0, input.size() / 2)));
        batch.signal(number);
        const RunResult run = batch.finish(true);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.signal, number);
        EXPECT_TRUE(whole_rows_of(run.out, full));
      }
    }
  }
}

// With -o nothing appears, and an earlier file stays as it was.
TEST(StopSignals, NoFileIsLeft) {
  for (const int number : stop_signals) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(number)) + (earlier ? ", an earlier file" : ""));
      Scratch dir;
      if (earlier) dir.write("out.csv", "earlier\n");
      RunningProgram batch(in(dir, {"batch", "-o", "out.csv"}));
      ASSERT_TRUE(batch.type(sites_header + sites(1000)));
      usleep(100 * 1000);
      batch.signal(number);
      const RunResult run = batch.finish(true);
      ASSERT_FALSE(run.timed_out);
      EXPECT_EQ(run.signal, number);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(dir.names(), earlier ? std::set<std::string>{"out.csv"} : std::set<std::string>{});
      if (earlier) {
        EXPECT_EQ(dir.read("out.csv"), "earlier\n");
      }
    }
  }
}

// A signal the program was started with ignored (`nohup`) stays ignored.
TEST(StopSignals, ASignalIgnoredFromTheStartIsNoStop) {
  ProgramSetup setup{.args = {"batch"}};
  setup.ignored_signals = {SIGHUP};
  RunningProgram batch(setup);
  ASSERT_TRUE(batch.type(sites_header + sites(3)));
  ASSERT_TRUE(batch.wait_for_lines(4));
  batch.signal(SIGHUP);
  usleep(50 * 1000);
  ASSERT_TRUE(batch.type(sites(1, 3)));
  const RunResult run = batch.finish();
  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, full_output(sites_header + sites(4)));
}

// A second signal ends the batch at once, even while its output is stuck
// (a reader that reads no more).
TEST(StopSignals, ASecondSignalEndsTheRunAtOnce) {
  RunningProgram batch(ProgramSetup{.args = {"batch"}});
  // Less than the pipe to the program holds, but results far more than the
  // pipe from it holds, which the test does not read: the program is stuck
  // handing them on.
  ASSERT_TRUE(batch.type((sites_header + sites(3000)).substr(0, 60000)));
  usleep(200 * 1000);
  batch.signal(SIGTERM);
  usleep(200 * 1000);
  batch.signal(SIGTERM);
  const RunResult run = batch.finish(true);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, SIGTERM);
}

// The dialogue keeps the default dispositions: a signal ends it at once.
TEST(StopSignals, TheDialogueIsEndedAsBefore) {
  for (const int number : stop_signals) {
    SCOPED_TRACE(strsignal(number));
    RunningProgram dialogue(ProgramSetup{});
    ASSERT_TRUE(dialogue.wait_for_lines(10));
    dialogue.signal(number);
    const RunResult run = dialogue.finish(true);
    EXPECT_EQ(run.signal, number);
    EXPECT_EQ(run.err, "");
  }
}

// --- The input is the output ---------------------------------------------------

TEST(InputIsOutput, IsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdin_name;   // empty: no file
    std::string stdout_name;  // appended to; empty: captured
    std::string err;
  };
  const std::vector<Case> cases = {
      {"batch f.csv >> f.csv", {"batch", "f.csv"}, "", "f.csv", "q7est: f.csv: the input file is the output file\n"},
      {"batch < f.csv >> f.csv",
       {"batch"},
       "f.csv",
       "f.csv",
       "q7est: (standard input): the input file is the output file\n"},
      {"batch - < f.csv >> f.csv",
       {"batch", "-"},
       "f.csv",
       "f.csv",
       "q7est: (standard input): the input file is the output file\n"},
      {"batch -o f.csv f.csv",
       {"batch", "-o", "f.csv", "f.csv"},
       "",
       "",
       "q7est: f.csv: the input file is the output file\n"},
      {"batch -o link f.csv",
       {"batch", "-o", "link.csv", "f.csv"},
       "",
       "",
       "q7est: f.csv: the input file is the output file\n"},
      {"batch hard.csv >> f.csv, one file under two names",
       {"batch", "hard.csv"},
       "",
       "f.csv",
       "q7est: hard.csv: the input file is the output file\n"},
  };
  const std::string input = sites_header + sites(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    dir.write("f.csv", input);
    ASSERT_EQ(symlink("f.csv", dir.at("link.csv").c_str()), 0);
    ASSERT_EQ(link(dir.at("f.csv").c_str(), dir.at("hard.csv").c_str()), 0);
    ProgramSetup setup = in(dir, c.args);
    if (!c.stdin_name.empty()) setup.stdin_path = dir.at(c.stdin_name);
    if (!c.stdout_name.empty()) setup.stdout_path = dir.at(c.stdout_name);
    const RunResult run = run_program_with("", setup);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.read("f.csv"), input);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"f.csv", "link.csv", "hard.csv"}));
  }

  // Another file, appended to, is no refusal.
  Scratch dir;
  dir.write("f.csv", input);
  dir.write("g.csv", "");
  ProgramSetup setup = in(dir, {"batch", "f.csv"});
  setup.stdout_path = dir.at("g.csv");
  const RunResult run = run_program_with("", setup);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(dir.read("g.csv"), full_output(input));
}

// --- A close that fails ----------------------------------------------------------

TEST(FailingClose, IsAWriteErrorWithStatus1) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const std::string io_error = "q7est: write error: Input/output error\n";
  const std::vector<Case> cases = {
      {"the batch", {"batch"}, sites_header + sites(3), 1, "q7est: cannot write the results: Input/output error\n"},
      {"--version", {"--version"}, "", 1, io_error},
      {"--help", {"--help"}, "", 1, io_error},
      {"batch --help", {"batch", "--help"}, "", 1, io_error},
      {"ranges", {"ranges"}, "", 1, io_error},
      // The dialogue closes nothing: it ends as it always did.
      {"the dialogue", {}, "q\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramSetup setup;
    setup.args = c.args;
    setup.failing_close = ProgramSetup::FailingClose::standard_output;
    const RunResult run = run_program_with(c.input, setup);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// --- Out of memory ---------------------------------------------------------------

// A row with one field of 12 MiB under an address-space limit of 16 MiB (the
// program needs about 4 MiB before it reads). The row is within the longest
// row (64 MiB unless --max-line says otherwise), so the reader does try to
// hold it; the same row with a short field runs under the same limit.
TEST(OutOfMemory, IsAMessageAndStatus1) {
#ifdef Q7EST_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any limit here";
#endif
  const std::string input = sites_header + std::string(12 << 20, 'x') + ",3,100,10,\n";
  static_assert((12 << 20) < default_max_line);
  {
    SCOPED_TRACE("a short field under the same limit");
    Scratch dir;
    ProgramSetup setup = in(dir, {"batch"});
    setup.memory_limit = 16L << 20;
    const RunResult run = run_program_with(sites_header + std::string(1 << 10, 'x') + ",3,100,10,\n", setup);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
  }
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "-o, an earlier file" : "standard output");
    Scratch dir;
    if (earlier) dir.write("out.csv", "earlier\n");
    ProgramSetup setup =
        in(dir, earlier ? std::vector<std::string>{"batch", "-o", "out.csv"} : std::vector<std::string>{"batch"});
    setup.memory_limit = 16L << 20;
    const RunResult run = run_program_with(input, setup);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "q7est: out of memory\n");
    EXPECT_EQ(dir.names(), earlier ? std::set<std::string>{"out.csv"} : std::set<std::string>{});
    if (earlier) {
      EXPECT_EQ(dir.read("out.csv"), "earlier\n");
    }
  }
}

// --- q7est ranges ----------------------------------------------------------------

// The applicable ranges as the study report tables them.
TEST(Ranges, EachRegionsCharacteristicsUnitsAndRanges) {
  const std::string csv =
      "region,characteristic,unit,lowest,highest,not_applicable\n"
      "1,area,square miles,5.27,360,\n"
      "1,slope,feet per mile,3.7,25.9,\n"
      "1,precip,inches,52,60,\n"
      "2,area,square miles,2.08,423,\n"
      "2,slope,feet per mile,2.2,47.8,99\n"
      "2,precip,inches,52,72,\n"
      "3,area,square miles,3.7,510,\n"
      "3,slope,feet per mile,3.8,21.9,\n";
  const auto json = [](int region, const char* name, const char* unit, const char* low, const char* high,
                       const char* na) {
    return std::string("{\"region\":") + std::to_string(region) + ",\"characteristic\":\"" + name + "\",\"unit\":\"" +
           unit + "\",\"lowest\":" + low + ",\"highest\":" + high + ",\"not_applicable\":" + na + "}\n";
  };
  const std::string jsonl =
      json(1, "area", "square miles", "5.27", "360", "null") +
      json(1, "slope", "feet per mile", "3.7", "25.9", "null") + json(1, "precip", "inches", "52", "60", "null") +
      json(2, "area", "square miles", "2.08", "423", "null") + json(2, "slope", "feet per mile", "2.2", "47.8", "99") +
      json(2, "precip", "inches", "52", "72", "null") + json(3, "area", "square miles", "3.7", "510", "null") +
      json(3, "slope", "feet per mile", "3.8", "21.9", "null");
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"ranges"}, csv}, {{"ranges", "--format", "csv"}, csv}, {{"ranges", "--format=jsonl"}, jsonl}};
  for (const auto& [args, want] : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    ProgramSetup setup;
    setup.args = args;
    const RunResult run = run_program_with("", setup);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, want);
  }
  // The README shows the same table.
  std::ifstream file(std::string(Q7EST_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream readme;
  readme << file.rdbuf();
  EXPECT_NE(readme.str().find("```\n" + csv + "```\n"), std::string::npos);

  ProgramSetup full;
  full.args = {"ranges"};
  full.stdout_kind = StdoutKind::dev_full;
  const RunResult run = run_program_with("", full);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "q7est: write error: No space left on device\n");
}

// Every help text names the units and fits an 80-column terminal.
TEST(Help, NamesTheUnitsAndFitsTheTerminal) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"batch", "--help"}, {"ranges", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ProgramSetup setup;
    setup.args = args;
    const RunResult run = run_program_with("", setup);
    EXPECT_EQ(run.exit_status, 0);
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
      EXPECT_LE(end - at, 80u) << run.out.substr(at, end - at);
    }
    if (args.front() == "ranges") continue;
    for (const char* unit : {"square miles", "feet per mile", "inches", "cubic feet per second"}) {
      EXPECT_NE(run.out.find(unit), std::string::npos) << unit;
    }
  }
}

}  // namespace
}  // namespace q7est_test
