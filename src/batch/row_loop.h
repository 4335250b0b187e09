#pragma once
#include "batch/batch_run.h"
#include "batch/row_step.h"
#include "site/result_writer.h"
#include "table/csv_reader.h"
#include "table/record_source.h"

// The rows of a stretch of records, counted as batch_outcome counts them.
struct row_counts {
  long rows = 0;       // records that are rows, each written
  long skipped = 0;    // records with all fields empty: no rows
  long estimated = 0;  // of the rows, those with results
  long refused = 0;    // of the rows, those without

  void add(const row_counts& more) {
    rows += more.rows;
    skipped += more.skipped;
    estimated += more.estimated;
    refused += more.refused;
  }
};

// The counts added to a run's outcome.
inline void add_rows(const row_counts& counts, batch_outcome& outcome) {
  outcome.rows += counts.rows;
  outcome.skipped += counts.skipped;
  outcome.estimated += counts.estimated;
  outcome.refused += counts.refused;
}

// The batch's one loop over rows, whichever thread reads them (the reading
// thread with one job; with several, each estimating thread over its
// chunks, and the writing thread over the stretches it reads itself):
// records read from `reader` one after another; one whose fields are all
// empty is skipped, unless the reader refuses it (a JSON object of empty
// values that gives a key twice is a row, refused); every other one is
// counted and written as a row by `step` through `writer`.
//
// Where it stops is `pace`'s, asked inline (no call through a pointer):
//   pace.before_next()        false: stop before reading another record
//   pace.after_next(status)   false: stop, the record just read unused
//   pace.after_record(row)    false: stop after this record (`row`: it was one)
// Returns the status of the last read when it was no record (the end, a
// file error, a failed read), or record_status::record when the pace
// stopped it.
//   records "A,3,100,10" ",,," "B,9,1,1" then the end, a pace that never stops:
//     -> record_status::end, counts {rows 2, skipped 1, estimated 1, refused 1}
template <class Pace>
record_status read_rows(record_source& reader, csv_record& record, row_step& step, result_writer& writer,
                        row_counts& counts, Pace& pace) {
  for (;;) {
    if (!pace.before_next()) return record_status::record;
    const record_status status = reader.next(record);
    if (!pace.after_next(status)) return record_status::record;
    if (status != record_status::record) return status;
    const bool row = !record.all_empty() || !reader.refusal().empty();
    if (row) {
      ++counts.rows;
      const row_input input{record.fields, record.field_count, reader.refusal(), record.plain, record.text};
      ++(step.write(writer, input) ? counts.estimated : counts.refused);
    } else {
      ++counts.skipped;
    }
    if (!pace.after_record(row)) return record_status::record;
  }
}
