// The one loop over a batch's rows: what it skips, how it counts, and that
// it stops exactly where its pace says.
#include "batch/row_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_header.h"
#include "io/memory_devices.h"
#include "site/csv_writer.h"
#include "table/csv_source.h"
#include "table/output_buffer.h"

namespace {

// At which call of each of a pace's three questions it says stop (from 0;
// -1: never).
struct stops {
  int before_next = -1;
  int after_next = -1;
  int after_record = -1;
};

// A pace that stops there, and notes what after_record was told.
struct counted_pace {
  stops at;
  int before_calls = 0;
  int after_next_calls = 0;
  std::vector<bool> rows_told;

  bool before_next() { return before_calls++ != at.before_next; }
  bool after_next(record_status) { return after_next_calls++ != at.after_next; }
  bool after_record(bool row) {
    rows_told.push_back(row);
    return static_cast<int>(rows_told.size()) - 1 != at.after_record;
  }
};

struct loop_run {
  record_status status = record_status::end;
  row_counts counts;
  std::vector<bool> rows_told;
  std::string output;  // the rows written, after the header's line
};

loop_run run_loop(const std::string& input, stops at) {
  counted_pace pace{at, 0, 0, {}};
  memory_input in(input);
  csv_source reader(in, ',', 1 << 20);
  csv_record record;
  EXPECT_EQ(reader.next(record), record_status::record);
  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  header_layout layout;
  EXPECT_EQ(read_header(names, header_rules{}, layout).problem, file_problem::none);
  reader.keep_fields(layout.width);
  memory_output device;
  loop_run run;
  {
    output_buffer out(device);
    csv_results writer(out, ',');
    writer.header(layout.kept_names);
    row_step step(layout, estimate_options{});
    run.status = read_rows(reader, record, step, writer, run.counts, pace);
    out.flush();
  }
  run.rows_told = pace.rows_told;
  run.output = device.bytes;
  return run;
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RowLoop, SkipsCountsAndStopsWhereItsPaceSays) {
  // After the header: a row estimated, a record of empty fields, a row
  // refused (no region 9).
  const std::string input = "site_id,region,area,slope\nA,3,100,10\n,,,\nB,9,1,1\n";
  struct Case {
    const char* what;
    stops at;
    record_status status;
    row_counts counts;  // rows, skipped, estimated, refused
    std::vector<bool> rows_told;
  };
  const std::vector<Case> cases = {
      {"never stopped: to the end", {}, record_status::end, {2, 1, 1, 1}, {true, false, true}},
      {"stopped before the first read", {0, -1, -1}, record_status::record, {0, 0, 0, 0}, {}},
      {"stopped before the third read", {2, -1, -1}, record_status::record, {1, 1, 1, 0}, {true, false}},
      {"stopped after the first read: that record unused", {-1, 0, -1}, record_status::record, {0, 0, 0, 0}, {}},
      {"stopped after the read of the end", {-1, 3, -1}, record_status::record, {2, 1, 1, 1}, {true, false, true}},
      {"stopped after the first row", {-1, -1, 0}, record_status::record, {1, 0, 1, 0}, {true}},
      {"stopped after the record skipped", {-1, -1, 1}, record_status::record, {1, 1, 1, 0}, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const loop_run run = run_loop(input, c.at);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.counts.rows, c.counts.rows);
    EXPECT_EQ(run.counts.skipped, c.counts.skipped);
    EXPECT_EQ(run.counts.estimated, c.counts.estimated);
    EXPECT_EQ(run.counts.refused, c.counts.refused);
    EXPECT_EQ(run.rows_told, c.rows_told);
    // The header line, and one line for each row counted.
    EXPECT_EQ(lines(run.output), 1 + static_cast<std::size_t>(run.counts.rows));
  }
}

TEST(RowLoop, EndsAtAFileErrorWithTheRowsBeforeIt) {
  const loop_run run = run_loop("site_id,region,area,slope\nA,3,100,10\n\"B\"x,3,100,10\nC,3,100,10\n", {});
  EXPECT_EQ(run.status, record_status::file_error);
  EXPECT_EQ(run.counts.rows, 1);
  EXPECT_EQ(run.counts.estimated, 1);
  EXPECT_EQ(lines(run.output), 2u);
}

}  // namespace
