#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "io/streams.h"
#include "table/csv_reader.h"
#include "gage/daily_series.h"

// A daily-flow record file: CSV or tab-separated text with a header row,
// read as the batch reads its CSV (csv_reader: RFC 4180, its faults in the
// batch's words, csv_errors.h) with these options:
//
// - Lines that start with '#' are comments and skipped, as are empty lines
//   and rows of empty fields. A row may be at most `max_line` bytes long.
// - The header is the first other line. Its fields are separated by tabs
//   when it holds a tab, by commas otherwise, and so is every line after it.
// - Columns are found as the batch finds them (column_finder.h: ASCII case
//   and the blanks around names ignored, a name twice refused). The date
//   column is the one named `date` ("date" by default; gage's --date), or
//   else one named "datetime", or else the first column when its name is
//   empty, as pandas' Series.to_csv writes an unnamed index. The flow
//   column is the one named `flow` ("flow" by default; --flow), or else
//   the one column whose name ends in the parameter and statistic codes of
//   daily mean discharge, "_00060_00003" (as the published tab-separated
//   daily files name it: "12345_00060_00003"), or else the other column of
//   a two-column file.
// - A column named as the flow column with "_cd" after it holds each day's
//   qualifier codes (flow_cell.h: P provisional, e estimated, i ice-affected;
//   "A:e" several); a flow given as the text Ice is ice-affected too. Days
//   whose qualifiers are in `exclude` are days without a flow.
// - The line after the header is the published format's column-format line
//   when each of its fields is a width and a type ("5s", "20d", "14n"):
//   it is skipped.
// - Dates are "YYYY-MM-DD", each after the one before it. A flow that is
//   empty or text that does not begin as a number (a code for a day
//   without a flow: Ice, Eqp, Ssn, Bkw, Dis, Rat, Mnt, ***, a dash, "nan")
//   is a missing day; a negative flow, and one that begins as a number and
//   is none ("1.5x"), are errors; so is one with a thousands separator
//   ("1,234", quoted in a CSV file) unless `thousands` is ','.
// - A row may have fewer fields than the header as long as it has the date
//   and the flow; more only when those past the header are empty, so that a
//   flow split at a thousands separator (2000-01-02,1,234) is never read as
//   another number.
//
//   date,flow\n2000-01-01,2.5\n2000-01-02,A\n2000-01-04,3  (blanks aside)
//     -> first day 2000-01-01, flows {2.5, NaN, NaN, 3}, listed_missing 1, gap_days 1

struct record_columns {
  std::string_view date;                                  // empty: "date", or an unnamed first column
  std::string_view flow;                                  // empty: "flow", or the other of two columns
  std::size_t max_line = csv_reader::default_max_record;  // the longest row, in bytes
  char thousands = 0;                                     // ',': digits grouped by commas are read ("1,234" -> 1234)
  unsigned char exclude = 0;                              // the qualifier bits of days left out (flow_cell.h)
};

// The record read, or why not and where (faulty).
struct [[nodiscard]] record_outcome {
  bool faulty() const { return !message.empty(); }
  long line = 0;        // where the error is (0: the file as a whole)
  std::string message;  // what is wrong, or empty; naming the column:
  //   the header lacks the column date; it has the columns "when", "flow"
  //   column date: "2000-13-01" is not a date (YYYY-MM-DD)
  //   column date: 2000-01-05 repeats the date of line 4
  //   column date: 2000-01-03 is before 2000-01-05 of line 4
  //   column flow: -3.5 is negative
  //   column flow: 1e999 is too large
  //   row has 1 field, the header has 2
  //   row has 3 fields, the header has 2
  //   column flow: "1,234" has a thousands separator (--thousands , reads such flows)
  //   column flow: "1.5x" is not a number
  //   the header has 2 columns of daily mean discharge ("a_00060_00003", "b_00060_00003"); --flow names the one to read
  //   unterminated quote: the quoted field that opens here never closes
  //   the file is UTF-16; save it as UTF-8
  //   no header row: the input is empty
  //   the record has no days
  //   the record spans more than 1000000 days
  //   cannot read  (read_failed: the device's own error says why)
  bool read_failed = false;
};

// Reads a record from `source` in blocks into `series`. Memory: one block
// for the lines, at most max_line bytes of a row, and the series itself.
record_outcome read_daily_record(input_device& source, const record_columns& columns, daily_series& series);
