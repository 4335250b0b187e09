// The faults of a table (tests/table_faults.json) through each command that
// reads one, the built q7est run as a child process: the batch, a gauge's
// daily record and the gauges table of gage --sites each end with the same
// words for the same fault, and exit status 1. (The points of basin
// --points: basin_cli_test.cc; the service: tests/serve/serve_api_test.py.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"
#include "table_faults.h"

namespace {

struct Command {
  const char* reader;              // the file of a case it reads
  std::vector<std::string> words;  // before the options and the file
  std::vector<std::string> after;  // after --max-line, before the file
};

TEST(TableFaults, EveryCommandWordsAFaultAsTheBatchDoes) {
  const std::vector<Command> commands = {
      {"batch", {"batch"}, {}},
      {"record", {"gage"}, {}},
      {"sites", {"gage"}, {"--sites"}},
  };
  const std::vector<q7est_test::TableFault> faults = q7est_test::table_faults();
  ASSERT_FALSE(faults.empty());
  for (const q7est_test::TableFault& fault : faults) {
    for (const Command& command : commands) {
      SCOPED_TRACE(fault.what + " read by " + command.reader);
      q7est_test::Scratch scratch;
      scratch.write("table.csv", fault.files.at(command.reader));
      q7est_test::ProgramSetup setup;
      setup.args = command.words;
      if (fault.max_line > 0) {
        setup.args.push_back("--max-line");
        setup.args.push_back(std::to_string(fault.max_line));
      }
      setup.args.insert(setup.args.end(), command.after.begin(), command.after.end());
      setup.args.push_back("table.csv");
      setup.directory = scratch.path();
      const q7est_test::RunResult got = q7est_test::run_program_with("", setup);
      EXPECT_EQ(got.err, "q7est: table.csv:1: " + fault.messages.at(command.reader) + "\n");
      EXPECT_EQ(got.exit_status, 1);
      EXPECT_EQ(got.out, "");
    }
  }
}

}  // namespace
