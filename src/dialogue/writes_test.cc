// The dialogue's compiled runs against the same statements written record by
// record (console_shortcuts::compiled_runs off): the same bytes, handed on in
// the same blocks, and on a failing output the same statement named by
// diagnostic 22.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/console_writer.h"
#include "console/diagnostics.h"
#include "console/memory_console.h"
#include "dialogue/dialogue.h"
#include "dialogue/statements.h"
#include "dialogue/writes.h"

namespace {

// Standard output that keeps every block handed to it, and takes no more
// than `room` bytes in all.
class block_output final : public output_device {
 public:
  explicit block_output(std::size_t room) : room_(room) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    done = bytes.size() + count > room_ ? room_ - bytes.size() : count;
    bytes.append(from, done);
    blocks.push_back(count);
    return done == count;
  }
  std::string bytes;
  std::vector<std::size_t> blocks;  // the size of each write asked for

 private:
  std::size_t room_;
};

struct session_result {
  std::string out;
  std::vector<std::size_t> blocks;
  std::string err;
  int status = -1;
};

session_result run_session(const std::string& typed, bool records_only, std::size_t room = std::string::npos,
                           std::size_t input_chunk = 1 << 20) {
  memory_input input(typed, input_chunk);
  block_output output(room);
  memory_output error;
  console_shortcuts shortcuts;
  shortcuts.compiled_runs = !records_only;
  session_result result;
  try {
    run_dialogue({&input, &output, &error, {}}, throw_run_ended, shortcuts);
  } catch (const run_ended& ended) {
    result.status = ended.status;
  }
  result.out = output.bytes;
  result.blocks = output.blocks;
  result.err = error.bytes;
  return result;
}

// Answers of `sites` sites over the three regions, with what a user mixes
// in: empty and 32-character identifiers, invalid regions, null answers
// (a comma: the earlier value), values out of range, the slope 99,
// improper replies to the another-site question; the last site is answered
// with an empty line.
std::string mixed_answers(int sites) {
  std::string text;
  char line[96];
  for (int n = 1; n <= sites; ++n) {
    if (n % 19 == 0) {
      text += "\n";
    } else if (n % 23 == 0) {
      text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 and more\n";
    } else {
      std::snprintf(line, sizeof line, "KL-%d\n", n);
      text += line;
    }
    if (n % 7 == 0) text += "7\n";
    if (n % 11 == 0) text += "0\n-3\n";
    // A null region answer keeps the earlier site's region (not after an
    // invalid one, which it would keep instead).
    const bool null_region = n % 13 == 0 && n % 7 != 0 && n % 11 != 0;
    const int region = 1 + ((null_region ? n - 1 : n) * 5) % 3;
    text += null_region ? ",\n" : std::to_string(region) + "\n";
    const int region_used = region;
    const double spread = (n % 97) / 97.0;
    if (n % 5 == 0) text += "1e6\n";  // out of range for every first characteristic
    if (region_used == 1) {
      std::snprintf(line, sizeof line, "%.2f\n%.2f\n%.1f\n", 5.27 + 354 * spread, 3.7 + 22 * spread, 52 + 8 * spread);
    } else if (region_used == 2) {
      if (n % 4 == 2) {
        std::snprintf(line, sizeof line, "%.2f\n99\n%.1f\n", 2.08 + 420 * spread, 52 + 20 * spread);
      } else {
        std::snprintf(line, sizeof line, "%.2f\n%s%.2f\n%.1f\n", 2.08 + 420 * spread, n % 6 == 0 ? "0.5\n" : "",
                      2.2 + 45 * spread, 52 + 20 * spread);
      }
    } else {
      std::snprintf(line, sizeof line, "%.2f\n%.2f\n", 3.7 + 506 * spread, 3.8 + 18 * spread);
    }
    text += line;
    if (n % 9 == 0) text += "maybe\nno\n";
    text += n < sites ? "y\n" : "\n";
  }
  return text;
}

void expect_same(const session_result& compiled, const session_result& records) {
  EXPECT_EQ(compiled.status, records.status);
  EXPECT_EQ(compiled.err, records.err);
  EXPECT_EQ(compiled.blocks, records.blocks) << "the blocks handed on";
  ASSERT_EQ(compiled.out.size(), records.out.size());
  EXPECT_TRUE(compiled.out == records.out) << "the output bytes";
}

TEST(CompiledRuns, LongSessionWritesWhatTheRecordsWrite) {
  // Enough sites that the 64 KiB buffer fills many times, so that runs also
  // meet a buffer too full to take them whole.
  const std::string typed = mixed_answers(600);
  const session_result compiled = run_session(typed, false);
  const session_result records = run_session(typed, true);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_GT(compiled.blocks.size(), 10u);
  expect_same(compiled, records);
}

TEST(CompiledRuns, SessionsEndingInEveryWayWriteWhatTheRecordsWrite) {
  const std::vector<std::string> sessions = {
      "q\n",
      "KL-7\n99\n",
      "KL-7\n3\n100\n10\nq\n",
      "KL-7\n3\n100\n10\n",    // end of input at the another-site question
      "KL-7\n3\n100\n1e39\n",  // diagnostic 176
      "KL-7\n2\n2.0.1\n",      // diagnostic 173
      "\n1\n,\n,\n,\n",        // null answers at the first site: every value refused, then end
      "KL-7\n3\n100\n10\nyes\n\n1\n50\n10\n55\nY\nQ\n",
  };
  for (const std::string& typed : sessions) {
    SCOPED_TRACE(typed);
    expect_same(run_session(typed, false), run_session(typed, true));
  }
}

// Output room of every size up to a whole site and a second banner: each
// failure names the same statement on both ways.
TEST(CompiledRuns, FailingOutputNamesTheSameStatementAtEveryByte) {
  const std::string typed = "KL-7\n7\n2\n500\n20\n60\n10\n60\nmaybe\ny\nq\n";
  const std::size_t whole = run_session(typed, true).out.size();
  ASSERT_GT(whole, 2000u);
  for (std::size_t room = 0; room <= whole; ++room) {
    SCOPED_TRACE(room);
    const session_result compiled = run_session(typed, false, room);
    const session_result records = run_session(typed, true, room);
    ASSERT_EQ(compiled.err, records.err);
    ASSERT_EQ(compiled.status, records.status);
    ASSERT_EQ(compiled.out, records.out);
    if (room < whole) {
      ASSERT_EQ(compiled.status, 12);
    }
  }
}

// A long session whose output fails far into it, when the buffer has been
// handed on many times and runs meet a nearly full buffer.
TEST(CompiledRuns, FailingOutputLateInALongSession) {
  const std::string typed = mixed_answers(200);
  const std::size_t whole = run_session(typed, true).out.size();
  for (std::size_t room = 65536 * 3 - 700; room < 65536 * 3 + 700 && room < whole; room += 7) {
    SCOPED_TRACE(room);
    const session_result compiled = run_session(typed, false, room);
    const session_result records = run_session(typed, true, room);
    ASSERT_EQ(compiled.err, records.err);
    ASSERT_EQ(compiled.out, records.out);
  }
}

// `before` one-byte records, each a statement other than the one before it,
// then a record of the statement the invalid-region run begins with, the
// run, a record of the statement it ends with, and a few more records:
// around the run the writer's spans are split, merged and extended, and
// with `before` near writer_state::max_spans the span table fills there.
session_result write_around_run(std::size_t before, bool records_only, std::size_t room) {
  memory_input input("", 1);
  block_output output(room);
  memory_output error;
  console_shortcuts shortcuts;
  shortcuts.compiled_runs = !records_only;
  console_state console({&input, &output, &error, {}}, throw_run_ended, shortcuts);
  session_result result;
  try {
    for (std::size_t n = 0; n < before; ++n) write_record(console, 900 + static_cast<int>(n % 2), " x", 2, false);
    write_record(console, statement::invalid_region_blank1, " a", 2, false);
    write_invalid_region_and_prompt(console);
    write_record(console, statement::region_prompt, " b", 2, false);
    for (int n = 0; n < 20; ++n) write_record(console, 900 + n % 2, " y", 2, false);
    flush_output(console);
  } catch (const run_ended& ended) {
    result.status = ended.status;
  }
  result.out = output.bytes;
  result.blocks = output.blocks;
  result.err = error.bytes;
  return result;
}

TEST(CompiledRuns, RunAmongRecordsFillsTheSpanTableWhereTheRecordsDo) {
  constexpr std::size_t table = writer_state::max_spans;
  for (const std::size_t before : {std::size_t{100}, table - 9, table - 8, table - 6, table - 5, table - 4, table - 2,
                                   table - 1, table, table + 1}) {
    SCOPED_TRACE(before);
    const session_result compiled = write_around_run(before, false, std::string::npos);
    const session_result records = write_around_run(before, true, std::string::npos);
    expect_same(compiled, records);
    // A failure at every byte from a little before the run to the end.
    const std::size_t whole = records.out.size();
    for (std::size_t room = before * 3 - 12; room < whole; ++room) {
      SCOPED_TRACE(room);
      const session_result failed_compiled = write_around_run(before, false, room);
      const session_result failed_records = write_around_run(before, true, room);
      ASSERT_EQ(failed_compiled.err, failed_records.err);
      ASSERT_EQ(failed_compiled.status, failed_records.status);
      ASSERT_EQ(failed_compiled.out, failed_records.out);
      ASSERT_EQ(failed_compiled.blocks, failed_records.blocks);
    }
  }
}

}  // namespace
