#pragma once
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch_header.h"
#include "table/csv_reader.h"
#include "table/file_problem.h"
#include "site/result_writer.h"
#include "site/site_estimate.h"
#include "io/streams.h"

// A whole batch: sites read as CSV (or JSON Lines, jsonl_reader.h) from one
// device, results written to another, row by row as they are read.
//
// The input has a header row naming its columns, in any order; it must
// name site_id, region, area and slope (or the names a column mapping gives
// them), each once, precip where a row needs it, and no name may appear
// twice or be one of the result columns (q72 ... status). Names match
// ignoring ASCII case and the blanks around them (" Region" is region, and
// "area" with "Area" is a name twice); the output keeps them as given. A
// column whose name is empty is dropped, from the output too; a row with a
// value under one is refused (batch_header.h). For JSON Lines output, two
// names must not become the same key when their bytes that are not UTF-8
// are replaced by U+FFFD. A header has at most `max_columns` columns.
//
// Every record after the header is a site and gets exactly one output row,
// in input order; a row that cannot be estimated gets empty results and a
// status saying why, and the run goes on. A row whose number of fields is
// not the header's is refused as a whole ("row has 4 fields, the header has
// 5"); its fields beyond the header's are counted, not kept. Blank lines
// are no rows, nor are records whose fields are all empty (",,,," as
// spreadsheets write for an empty row): those are counted as skipped.
//
// The file's byte order mark is dropped; a second one is data, so a first
// name that begins with it is not the name after it (the header is then
// refused with a message that says so, when that name is one it lacks).
//
//   site_id,region,area,slope,precip      ->  ...,q72,q72_lo,...,status
//   KL-7,3,100,10,                        ->  KL-7,3,100,10,,9.185...,ok
//   X-1,4,100,10,                         ->  X-1,4,100,10,,,,,,,,"region must be 1, 2 or 3, not ""4"""

// The most columns a header may have (2^20, 64 times what spreadsheets
// allow): each costs a few hundred bytes for its name, its key and its
// place, so a header of a line's worth of short names is refused instead of
// taking many times the line's length in memory.
inline constexpr std::size_t max_columns = std::size_t{1} << 20;
// The longest row by default, in bytes (its line end not counted).
inline constexpr std::size_t default_max_line = std::size_t{64} << 20;
// The input a thread reads as records at a time, at most, when several do.
inline constexpr std::size_t default_chunk_bytes = std::size_t{64} << 10;

enum class batch_stop {
  finished,     // every row was read and written
  file_error,   // the input is not a usable CSV file of sites (message, line)
  read_error,   // the input device failed (line)
  write_error,  // the output device failed
  interrupted,  // told to stop (options.stop) before the input ended
};

struct batch_options {
  batch_format format = batch_format::csv;        // of the output
  batch_format input_format = batch_format::csv;  // of the input
  column_mapping columns;                         // the file's own names for the columns read
  char delimiter = ',';                           // ',' ';' or '\t', for the input and the CSV output
  bool flush_each_row = false;                    // a terminal: every row handed on at once
  // How each row is estimated: with --extrapolate, values outside a range
  // but usable without limits; with --decimal-comma, CSV fields read a
  // comma as the decimal mark ("100,5"; with ';' between fields) and
  // refuse a point.
  estimate_options estimating;
  // When this points at a value that becomes nonzero (a signal handler sets
  // it), the batch reads no further row: the rows estimated so far are
  // written and it returns `interrupted`. A record read after the stop came
  // is not estimated, since its read may have been cut short.
  const volatile std::sig_atomic_t* stop = nullptr;
  // A row (the header too) longer than this, in bytes, is a file error;
  // the reading never holds more of one row.
  std::size_t max_line = default_max_line;
  // Threads that estimate rows: 1 estimates each row on the reading thread
  // as it is read; more read and estimate chunks of the input's lines
  // beside it, with the same output bytes and outcome, and every row read still handed on before a
  // read that may wait (chunked_run.h); 0 (or less): one per core
  // (default_jobs()).
  int jobs = 1;
  // With several threads, the bytes of input each reads at a time, at most
  // (tests make it small, so that records cross its ends).
  std::size_t chunk_bytes = default_chunk_bytes;
  // The CSV reader's and the output's buffers, in bytes; 0 for their
  // defaults (1 MiB each). The output bytes are the same whatever the size;
  // a run of a few bytes in memory (the fuzz checks) spares the allocating
  // and clearing of two mebibytes with a small one.
  std::size_t buffer_bytes = 0;
};

// What the threads of a run did (chunked_run.h), so that a test can see
// that the rows went where it asked; nothing written depends on it. Counted
// per chunk, never per row. All zero when every row went on the reading
// thread (one job, or threads that could not be started).
//   2 jobs, 200 KiB of short rows, 64 KiB chunks:
//     {estimating 2, chunks 4, chunks_estimated 4, read_by_writer 0, held_back 0}
struct batch_threads {
  int estimating = 0;         // estimating threads started
  long chunks = 0;            // chunks of the input's lines the reading thread handed them
  long chunks_estimated = 0;  // of them, those whose rows the estimating threads made and the writing thread wrote
  // Stretches of the input the writing thread read as records itself: from
  // a record across a chunk's end (a quoted field, a line longer than a
  // chunk) to a record that ends where a chunk does, or the rest of a chunk
  // an estimating thread was held back from.
  long read_by_writer = 0;
  // Times the bound on a chunk's output (eight times its input) held an
  // estimating thread back, the rest of its chunk left to the writing thread.
  long held_back = 0;
};

struct batch_outcome {
  batch_stop stop = batch_stop::finished;
  long rows = 0;                              // rows read after the header, each written
  long skipped = 0;                           // records with all fields empty, not rows (before the header too)
  long estimated = 0;                         // of them, rows with results
  long refused = 0;                           // of them, rows without
  long line = 0;                              // file and read errors: the line of the input
  std::string message;                        // file errors: what is wrong, in a few words
  file_problem problem = file_problem::none;  // file errors: why
  batch_threads threads;                      // what the threads did, with several jobs
};

// Runs the batch. Output goes out in large blocks, and whatever is buffered
// is handed on before each read of the input, so that rows already computed
// never wait for input that is slow to come (a pipe); with `flush_each_row`
// (a terminal, where someone watches) every row goes out at once. Rows
// before a file error are written all the same; after a write error nothing
// more is read. Allocates for the header and for the longest row, not per
// row; holds at most max_line bytes of a row and the header's number of
// fields, however long a line.
//   file error on a header "site,region,area,slope,precip":
//     {file_error, line 1, "the header lacks the column site_id"}
batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options);
