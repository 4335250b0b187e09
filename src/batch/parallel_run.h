#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "batch/output_buffer.h"
#include "batch/result_writer.h"
#include "batch/row_sink.h"
#include "batch/row_step.h"

// The rows of a batch estimated on several threads, with the same output
// bytes as on one:
//
//   reading thread      rows copied into blocks (row_blocks.h), in order
//   `jobs` threads      each block's rows through row_step into the
//                       block's own output, each thread a writer of its own
//   one writing thread  the blocks' output handed on strictly in input
//                       order, through the run's one output buffer
//
// A fixed number of blocks (2 * jobs + 2) is ever in flight: the reading
// waits for a block to be written and free again, so that memory stays the
// same whatever the input's size. Before a read of the input that may wait
// (a pipe with nothing in it yet), every row read is written and the output
// handed on, so rows still come as they are read; a read that returns at
// once (a file) waits for nothing. After a failed write the blocks in
// flight are dropped and the reading stops, as on one thread. A row longer
// than a block goes out on the reading thread after the blocks before it,
// so that the memory a row takes is the reader's alone, as on one thread.
struct parallel_setup {
  int jobs = 2;  // estimating threads, 2 or more
  char delimiter = ',';
  bool flush_each_block = false;  // a terminal: each block handed on when written
  const header_layout* layout = nullptr;  // the header's, which outlives the sink
  estimate_options estimating;
  // A writer of the run's format over `out`; each thread gets one, told the
  // header (what it writes for the header is thrown away).
  std::function<std::unique_ptr<result_writer>(output_buffer& out)> make_writer;
  // The run's own writer over `out`, the header written: a row longer than
  // a block is written through it on the reading thread, once every block
  // before it is written, so that it is never copied (nor its output held)
  // beside the reader's own hold of it.
  result_writer* long_rows = nullptr;
};

// The sink of a parallel run writing into `out`, after whatever `out`
// already holds (the header). Null when the threads cannot be started: then
// the run goes on one thread.
std::unique_ptr<row_sink> start_parallel_rows(output_buffer& out, const parallel_setup& setup);

// The estimating threads a run takes when not told: one per core this
// process may run on (its affinity mask), at most `most_default_jobs`
// (beyond which the reading thread is the limit), at least 1.
inline constexpr int most_default_jobs = 8;
int default_jobs();
