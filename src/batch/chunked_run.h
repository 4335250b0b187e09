#pragma once
#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>

#include "batch/batch_run.h"
#include "table/output_buffer.h"
#include "table/chunk_source.h"
#include "site/result_writer.h"
#include "batch/row_step.h"
#include "io/streams.h"

// The rows of a batch read and estimated on several threads, with the same
// output bytes and outcome as on one:
//
//   reading thread      the input's bytes, as they come, copied into chunks
//                       of whole lines (chunk_source::take_lines); it reads
//                       no record
//   `jobs` threads      each chunk read as records, as if one started the
//                       chunk, and its rows estimated into the chunk's own
//                       output, each thread a reader and a writer of its own
//   one writing thread  the chunks taken strictly in input order: their
//                       output handed on, their counts of lines added up
//
// A line end inside a quoted CSV field is data, so a chunk starts with a
// record only when the chunk before it ended with one; the writing thread knows,
// since it takes them in order. Where one did not (a quoted field across
// the cut, or a line longer than a chunk, which goes in pieces), the
// writing thread reads the records itself, from the true start of the
// record and on through the chunks after it, until a record ends where a
// chunk ends; what the threads made of those chunks is thrown away. So a
// file error found in a chunk is reported on the line one thread would
// name, the rows before it are written and none after it.
//
// A fixed number of chunks (2 * jobs + 2) is ever in flight: the reading
// waits for one to be written and free again, so memory stays the same
// whatever the input's size, and the writing thread holds at most the
// reader's limit of one record. A chunk's output stays within eight times
// its bytes: past that a thread stops at a record's start, and the writing
// thread reads on from there (rows far shorter than their results). Before a read of the input that may wait (a
// pipe with nothing in it yet), every whole line read is written and the
// output handed on, so rows still come as they are read. After a failed
// write, or a file error taken in order, the reading stops.
struct chunked_setup {
  int jobs = 2;  // estimating threads, 2 or more
  // The run's reader, the header read: the other threads' are made like it.
  const chunk_source* like = nullptr;
  // The bytes of input a chunk holds at most (tests make it small, so that
  // records cross its ends).
  std::size_t chunk_bytes = default_chunk_bytes;
  bool flush_each_chunk = false;          // a terminal: each chunk handed on when written
  const header_layout* layout = nullptr;  // the header's, which outlives the run
  estimate_options estimating;
  // A writer of the run's format over `out`; each estimating thread gets
  // one, told the header (what it writes for the header is thrown away).
  std::function<std::unique_ptr<result_writer>(output_buffer& out)> make_writer;
  // The run's own writer over its output, the header written: the rows the
  // writing thread reads itself go out through it.
  result_writer* own_rows = nullptr;
  // When this points at a value that becomes nonzero, no more of the input
  // is read (batch_options::stop).
  const volatile std::sig_atomic_t* stop = nullptr;
};

// What must happen before each read of the input, which may wait for input
// that is slow to come.
class read_gate {
 public:
  virtual ~read_gate() = default;
  // Before each read of `input`: what must be out before that read is
  // handed on. False once a write has failed or the run must end: then
  // nothing more is read.
  virtual bool before_read(input_device& input) = 0;
};

class chunked_run : public read_gate {
 public:
  // The rest of the input after the header, which `reader` has read, through
  // the threads: every row written (or, after a failed write, none further)
  // and the outcome told, as batch_outcome has it, the rows with results
  // and those without, the records skipped, and how the reading ended:
  // a file or read error on its line, or interrupted. The reader's device
  // must ask before_read() of this run before each read. Returns false when
  // a write failed.
  virtual bool read_rest(chunk_source& reader, batch_outcome& outcome) = 0;
};

// The run, its threads started, to write into `out` after what it already
// holds (the header). Null when the threads cannot be started: then the
// rows go on one thread.
std::unique_ptr<chunked_run> start_chunked_run(output_buffer& out, const chunked_setup& setup);

// The cores this process may run on: its affinity mask (as taskset or a
// container's CPU set leaves it), else the machine's count; at least 1.
int usable_cores();

// The estimating threads a run takes when not told: usable_cores(), at
// most `most_default_jobs` (beyond that the one writing thread is the
// limit: on 12 threads it hands on some 2.4 GB of CSV a second).
inline constexpr int most_default_jobs = 16;
int default_jobs();
