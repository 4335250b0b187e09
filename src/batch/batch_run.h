#pragma once
#include <cstddef>
#include <string>

#include "console/streams.h"

// A whole batch: sites read as CSV from one device, results written to
// another, row by row as they are read.
//
// The input has a header row naming its columns, in any order; it must
// name site_id, region, area, slope and precip, each once, and no name may
// appear twice or be one of the result columns (q72 ... status). Names
// match ignoring ASCII case and the blanks around them (" Region" is
// region, and "area" with "Area" is a name twice); the output keeps them as
// given. For JSON Lines, two names must not become the same key when their
// bytes that are not UTF-8 are replaced by U+FFFD.
//
// Every record after the header is a site and gets exactly one output row,
// in input order; a row that cannot be estimated gets empty results and a
// status saying why, and the run goes on. A row whose number of fields is
// not the header's is refused as a whole ("row has 4 fields, the header has
// 5"). Blank lines are no rows, nor are records whose fields are all empty
// (",,,," as spreadsheets write for an empty row): those are counted as
// skipped.
//
//   site_id,region,area,slope,precip      ->  ...,q72,q72_lo,...,status
//   KL-7,3,100,10,                        ->  KL-7,3,100,10,,9.185...,ok
//   X-1,4,100,10,                         ->  X-1,4,100,10,,,,,,,,"region must be 1, 2 or 3, not ""4"""

enum class batch_format { csv, jsonl };

enum class batch_stop {
  finished,     // every row was read and written
  file_error,   // the input is not a usable CSV file of sites (message, line)
  read_error,   // the input device failed (line)
  write_error,  // the output device failed
};

struct batch_options {
  batch_format format = batch_format::csv;
  char delimiter = ',';         // ',' ';' or '\t', for the input and the CSV output
  bool flush_each_row = false;  // a terminal: every row handed on at once
  // Values outside a range, but usable, are estimated without limits.
  bool extrapolate = false;
  // Threads that estimate rows: 1 estimates each row on the reading thread
  // as it is read; more estimate blocks of rows beside it, with the same
  // output bytes and outcome, and every row read still handed on before a
  // read that may wait (parallel_run.h); 0 (or less): one per core
  // (default_jobs()).
  int jobs = 1;
};

struct batch_outcome {
  batch_stop stop = batch_stop::finished;
  long rows = 0;       // rows read after the header, each written
  long skipped = 0;    // records with all fields empty, not rows (before the header too)
  long estimated = 0;  // of them, rows with results
  long refused = 0;    // of them, rows without
  long line = 0;       // file and read errors: the line of the input
  std::string message; // file errors: what is wrong, in a few words
};

// Runs the batch. Output goes out in large blocks, and whatever is buffered
// is handed on before each read of the input, so that rows already computed
// never wait for input that is slow to come (a pipe); with `flush_each_row`
// (a terminal, where someone watches) every row goes out at once. Rows
// before a file error are written all the same; after a write error nothing
// more is read. Allocates for the header and for the longest row, not per
// row.
//   file error on a header "site,region,area,slope,precip":
//     {file_error, line 1, "the header lacks the column site_id"}
batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options);

// The same, with the default delimiter.
batch_outcome run_batch(input_device& input, output_device& output, batch_format format,
                        bool flush_each_row = false);
