#pragma once
#include <cstddef>
#include <string>

#include "console/streams.h"

// A whole batch: sites read as CSV from one device, results written to
// another, row by row as they are read.
//
// The input has a header row naming its columns, in any order; it must
// name site_id, region, area, slope and precip, each once, and no name may
// appear twice or be one of the result columns (q72 ... status). Every
// record after the header is a site and gets exactly one output row, in
// input order; a row that cannot be estimated gets empty results and a
// status saying why, and the run goes on. A row whose number of fields is
// not the header's is refused as a whole ("row has 4 fields, the header has
// 5"). Blank lines are no rows.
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

struct batch_outcome {
  batch_stop stop = batch_stop::finished;
  long rows = 0;       // rows read after the header, each written
  long estimated = 0;  // of them, rows with results
  long refused = 0;    // of them, rows without
  long skipped = 0;    // rows whose fields are all empty, skipped like blank lines
  long line = 0;       // file and read errors: the line of the input
  std::string message; // file errors: what is wrong, in a few words
};

// Runs the batch. Output goes out in large blocks, or row by row with
// `flush_each_row` (for a terminal, where someone watches). Rows before a
// file error are written all the same; after a write error nothing more is
// read. Allocates for the header and for the longest row, not per row.
//   file error on a header "site,region,area,slope,precip":
//     {file_error, line 1, "the header lacks the column site_id"}
batch_outcome run_batch(input_device& input, output_device& output, batch_format format,
                        bool flush_each_row = false);

struct batch_options {
  batch_format format = batch_format::csv;
  char delimiter = ',';         // ',' ';' or '\t'
  bool flush_each_row = false;  // a terminal: every row handed on at once
  bool extrapolate = false;  // values outside a range, but usable, are estimated without limits
};

namespace batch_detail {

// Reads another device with `delimiter` in place of each unquoted comma
// separator: the input as it would be with commas. Fields holding the
// delimiter quoted, or commas, are beyond it.
class delimited_input final : public input_device {
 public:
  delimited_input(input_device& input, char delimiter) : input_(input), delimiter_(delimiter) {}
  long read(char* into, std::size_t most) override {
    const long got = input_.read(into, most);
    for (long i = 0; i < got; ++i) {
      if (into[i] == delimiter_) into[i] = ',';
    }
    return got;
  }

 private:
  input_device& input_;
  char delimiter_;
};

}  // namespace batch_detail

// The batch with its options.
inline batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options) {
  if (options.delimiter == ',') return run_batch(input, output, options.format, options.flush_each_row);
  batch_detail::delimited_input delimited(input, options.delimiter);
  return run_batch(delimited, output, options.format, options.flush_each_row);
}
