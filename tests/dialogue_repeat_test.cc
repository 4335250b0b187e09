// A dialogue run inside a process that has already run one starts from
// nothing kept, as a new process does.
#include <gtest/gtest.h>

#include <string>

#include "console/memory_console.h"
#include "dialogue/dialogue.h"
#include "run_program.h"

namespace q7est_test {
namespace {

struct in_process_run {
  std::string out, err;
  int status = -1;
};

in_process_run run_in_process(const std::string& typed) {
  memory_streams console(typed);
  in_process_run run;
  try {
    run_dialogue(console.streams(), throw_run_ended);
  } catch (const run_ended& end) {
    run.status = end.status;
  }
  run.out = console.output.bytes;
  run.err = console.error.bytes;
  return run;
}

TEST(DialogueRepeat, ASecondRunInOneProcessIsANewRun) {
  // The first run leaves region 2 and a slope of 99 ("not applicable") behind.
  const std::string first = "A\n2\n100\n99\n60\n\n";
  // The second answers the region and the area with null values: a new run
  // has no region yet (0: invalid) and an area of 0 (out of range).
  const std::string second = "B\n,\n3\n/\n100\n10\nq\n";
  const RunResult alone = run_program(second);
  ASSERT_TRUE(alone.exited);
  ASSERT_EQ(alone.exit_status, 0);
  ASSERT_NE(alone.out.find("Invalid region"), std::string::npos);
  ASSERT_NE(alone.out.find("Value out of range"), std::string::npos);

  const in_process_run before = run_in_process(first);
  ASSERT_EQ(before.status, 0);
  const in_process_run after = run_in_process(second);
  EXPECT_EQ(after.status, alone.exit_status);
  EXPECT_EQ(after.out, alone.out);
  EXPECT_EQ(after.err, alone.err);
}

}  // namespace
}  // namespace q7est_test
