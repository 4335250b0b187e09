#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using action = command_request::action;

struct Case {
  std::vector<const char*> words;  // after the program's name
  action what;
  std::string message;       // a usage error's
  std::string file = "-";    // a batch's
  batch_format format = batch_format::csv;
  char delimiter = ',';
  bool extrapolate = false;
};

command_request read(const std::vector<const char*>& words) {
  std::vector<const char*> argv{"q7est"};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back(nullptr);
  return read_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

const std::string bad_delimiter = "\" is not a delimiter: , ; or a tab (tab or \\t)";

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
    {{"--"}, action::usage_error, "no command: the command is batch, and no arguments at all run the dialogue"},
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
};

TEST(ReadCommandLine, EachCase) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    const command_request request = read(c.words);
    EXPECT_EQ(request.what, c.what);
    EXPECT_EQ(request.message, c.message);
    if (c.what != action::batch) continue;
    EXPECT_EQ(request.file, c.file);
    EXPECT_EQ(request.options.format, c.format);
    EXPECT_EQ(request.options.delimiter, c.delimiter);
    EXPECT_EQ(request.options.extrapolate, c.extrapolate);
  }
}

}  // namespace

namespace {

TEST(ReadCommandLine, Jobs) {
  struct JobsCase {
    std::vector<const char*> words;
    int jobs;  // 0: one per core; -1: a usage error
  };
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
      EXPECT_TRUE(request.message.starts_with("--jobs: ")) << request.message;
    } else {
      EXPECT_EQ(request.what, action::batch);
      EXPECT_EQ(request.options.jobs, c.jobs);
    }
  }
}

}  // namespace
