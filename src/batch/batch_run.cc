#include "batch/batch_run.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "batch/batch_header.h"
#include "batch/chunked_run.h"
#include "table/csv_errors.h"
#include "table/csv_source.h"
#include "site/csv_writer.h"
#include "table/jsonl_reader.h"
#include "site/jsonl_writer.h"
#include "numbers/number_text.h"
#include "table/output_buffer.h"
#include "table/chunk_source.h"
#include "site/result_writer.h"
#include "batch/row_loop.h"
#include "batch/row_step.h"
#include "site/site_estimate.h"

namespace {

// The input as the reader sees it: before each read, since the read may
// wait, whatever output is buffered is handed on (by the threads' run once
// there is one). The reader asks for large blocks, so this is no system
// call per row when the input is at hand. After a failed write the input
// ends, so that nothing more is read.
class flushing_input final : public input_device {
 public:
  flushing_input(input_device& source, output_buffer& out) : source_(source), out_(out) {}
  long read(char* into, std::size_t most) override {
    if (!(rows_ != nullptr ? rows_->before_read(source_) : out_.flush())) return 0;
    const long got = source_.read(into, most);
    if (got > 0) bytes_read_ += static_cast<std::uint64_t>(got);
    return got;
  }
  void hand_on_through(read_gate& rows) { rows_ = &rows; }
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  input_device& source_;
  output_buffer& out_;
  read_gate* rows_ = nullptr;
  std::uint64_t bytes_read_ = 0;
};

// Whether the run was told to stop (batch_options::stop).
bool stop_asked(const batch_options& options) { return options.stop != nullptr && *options.stop != 0; }

// The jobs' threads, started only once more of the input has been read
// than one chunk holds: a short input (a small file, a row typed at a
// terminal) is read on the reading thread alone, with no thread started.
class thread_start {
 public:
  thread_start(const flushing_input& input, output_buffer& out, const chunked_setup& setup)
      : input_(input), out_(out), setup_(setup), pending_(setup.jobs > 1) {}

  // The run on the threads once they are due and started, else null: then
  // the next row is read here.
  chunked_run* due() {
    if (pending_ && input_.bytes_read() > setup_.chunk_bytes) {
      pending_ = false;  // started or not, tried once
      run_ = start_chunked_run(out_, setup_);
    }
    return run_.get();
  }

 private:
  const flushing_input& input_;
  output_buffer& out_;
  const chunked_setup& setup_;
  bool pending_;
  std::unique_ptr<chunked_run> run_;
};

// The pace of the rows read on the reading thread (row_loop.h): all of
// them with one job or an input within one chunk; else those read before
// the threads were due (and a row read with the header, JSON Lines'
// first), the rest handed on to the threads.
class direct_pace {
 public:
  direct_pace(const chunk_source& reader, output_buffer& out, const batch_options& options, thread_start& threads)
      : reader_(reader), out_(out), options_(options), threads_(threads) {}

  bool before_next() {
    if (reader_.row_owed()) return true;
    handed_on_to_ = threads_.due();
    return handed_on_to_ == nullptr;
  }
  bool after_next(record_status status) {
    // A request to stop is honoured here, between rows: the rows taken are
    // all written by finish().
    if (stop_asked(options_)) {
      interrupted_ = true;
      return false;
    }
    // After a failed write the input ends early: a record then read may be
    // cut short.
    return status != record_status::record || !out_.failed();
  }
  bool after_record(bool row) {
    if (!row) return true;
    if (options_.flush_each_row) out_.flush();
    return !out_.failed();
  }

  chunked_run* handed_on_to() const { return handed_on_to_; }  // the rest is the threads'
  bool interrupted() const { return interrupted_; }            // told to stop

 private:
  const chunk_source& reader_;
  output_buffer& out_;
  const batch_options& options_;
  thread_start& threads_;
  chunked_run* handed_on_to_ = nullptr;
  bool interrupted_ = false;
};

std::unique_ptr<chunk_source> source_for(const batch_options& options, input_device& input) {
  if (options.input_format == batch_format::jsonl) {
    return std::make_unique<jsonl_reader>(input, options.max_line, max_columns);
  }
  return std::make_unique<csv_source>(input, options.delimiter, options.max_line,
                                      options.buffer_bytes != 0 ? options.buffer_bytes : csv_reader::default_buffer);
}

std::unique_ptr<result_writer> writer_for(const batch_options& options, output_buffer& out) {
  if (options.format == batch_format::jsonl) return std::make_unique<jsonl_results>(out);
  return std::make_unique<csv_results>(out, options.delimiter, options.estimating.mark());
}

// Every way out after the header is sought: whatever is buffered handed
// on. A failed write outranks whatever else ended the run: after one the
// reader is told the input ends.
batch_outcome finish(output_buffer& out, batch_outcome& outcome) {
  if (!out.flush()) outcome.stop = batch_stop::write_error;
  if (outcome.stop == batch_stop::write_error) outcome.message.clear();
  return std::move(outcome);
}

// A read that gave no record: a failed read, or a file error and why.
void stop_at(const record_source& reader, record_status status, batch_outcome& outcome) {
  if (status == record_status::read_failed) {
    outcome.stop = batch_stop::read_error;
  } else {
    outcome.stop = batch_stop::file_error;
    outcome.problem = reader.error_problem();
    outcome.message = reader.error_message();
  }
  outcome.line = reader.error_line();
}

// The first record that is a header: CSV records of empty fields before it
// are counted as skipped.
record_status first_record(chunk_source& reader, csv_record& record, batch_outcome& outcome) {
  record_status status = reader.next(record);
  while (status == record_status::record && reader.skips_empty_headers() && record.all_empty()) {
    ++outcome.skipped;
    status = reader.next(record);
  }
  return status;
}

batch_outcome no_header(batch_outcome& outcome) {
  outcome.stop = batch_stop::file_error;
  outcome.problem = file_problem::no_header;
  outcome.line = 1;
  outcome.message = no_header_message(outcome.skipped > 0);
  return std::move(outcome);
}

// The header's columns found in `header` (a header wider than any allowed
// refused first); false, the outcome told why, when it cannot be used.
bool find_columns(chunk_source& reader, const csv_record& header, const batch_options& options, header_layout& layout,
                  batch_outcome& outcome) {
  if (header.field_count > max_columns) {
    outcome.stop = batch_stop::file_error;
    outcome.line = header.line;
    outcome.problem = file_problem::header_too_wide;
    outcome.message = "the header has ";
    append_count(outcome.message, header.field_count);
    outcome.message += " columns, more than the ";
    append_count(outcome.message, max_columns);
    outcome.message += " a header may have";
    return false;
  }
  std::vector<std::string> names(header.fields.begin(), header.fields.end());
  header_rules rules;
  rules.mapping = &options.columns;
  rules.delimiter = options.delimiter;
  rules.csv_input = options.input_format == batch_format::csv;
  rules.json_output = options.format == batch_format::jsonl;
  rules.mark_dropped = reader.dropped_byte_order_mark();
  header_refusal refusal = read_header(names, rules, layout);
  if (!refusal.faulty() && !rules.csv_input) {
    // JSON objects leave keys out: the optional columns the first one lacks
    // are columns all the same, so that a later site may give them.
    std::vector<std::string> optional;
    for (const input_role role :
         {input_role::precip, input_role::pct_region1, input_role::pct_region2, input_role::pct_region3}) {
      if (!layout.has(role)) optional.emplace_back(options.columns.name_of(role));
    }
    if (!optional.empty()) {
      reader.add_columns(optional);
      names.insert(names.end(), optional.begin(), optional.end());
      refusal = read_header(names, rules, layout);
    }
  }
  if (!refusal.faulty()) return true;
  outcome.stop = batch_stop::file_error;
  outcome.problem = refusal.problem;
  outcome.message = std::move(refusal.message);
  outcome.line = header.line;
  return false;
}

// What the jobs' threads are told: the run's reader (the header read),
// its layout, options and writers.
chunked_setup threads_setup(const chunk_source& reader, result_writer& own_rows, const header_layout& layout,
                            const batch_options& options, int jobs) {
  chunked_setup setup;
  setup.jobs = jobs;
  setup.like = &reader;
  setup.chunk_bytes = options.chunk_bytes;
  setup.flush_each_chunk = options.flush_each_row;
  setup.layout = &layout;
  setup.estimating = options.estimating;
  setup.make_writer = [&options](output_buffer& into) { return writer_for(options, into); };
  setup.own_rows = &own_rows;
  setup.stop = options.stop;
  return setup;
}

// The rows after the header (read into `record`): on this thread with one
// job or an input within one chunk, else over the jobs' threads in chunks
// of the input's bytes (on this thread after all when they cannot be
// started). The outcome told how the reading ended; what is buffered is
// left for finish().
void run_rows(chunk_source& reader, csv_record& record, flushing_input& flushing, output_buffer& out,
              result_writer& writer, const header_layout& layout, const batch_options& options,
              batch_outcome& outcome) {
  const int jobs = options.jobs > 0 ? options.jobs : default_jobs();
  const chunked_setup setup = threads_setup(reader, writer, layout, options, jobs);
  thread_start threads(flushing, out, setup);
  direct_pace pace(reader, out, options, threads);
  row_step step(layout, options.estimating);
  row_counts counts;
  const record_status status = read_rows(reader, record, step, writer, counts, pace);
  add_rows(counts, outcome);
  if (pace.interrupted()) {
    outcome.stop = batch_stop::interrupted;
  } else if (status == record_status::file_error || status == record_status::read_failed) {
    stop_at(reader, status, outcome);
  } else if (chunked_run* const chunked = pace.handed_on_to()) {
    flushing.hand_on_through(*chunked);
    if (!chunked->read_rest(reader, outcome)) outcome.stop = batch_stop::write_error;
  }
}

}  // namespace

batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options) {
  batch_outcome outcome;
  output_buffer out(output, options.buffer_bytes != 0 ? options.buffer_bytes : output_buffer::default_size);
  flushing_input flushing(input, out);
  const std::unique_ptr<chunk_source> reader = source_for(options, flushing);
  const std::unique_ptr<result_writer> writer = writer_for(options, out);

  // A header wider than any allowed is counted, not kept.
  reader->keep_fields(max_columns);
  csv_record record;
  const record_status status = first_record(*reader, record, outcome);
  if (stop_asked(options)) {
    outcome.stop = batch_stop::interrupted;
    return finish(out, outcome);
  }
  if (status == record_status::end) return no_header(outcome);
  if (status != record_status::record) {
    stop_at(*reader, status, outcome);
    return finish(out, outcome);
  }
  header_layout layout;
  if (!find_columns(*reader, record, options, layout, outcome)) return outcome;
  writer->header(layout.kept_names);
  if (options.flush_each_row) out.flush();
  // A row is never held wider than the header: the fields after its width
  // are only counted, for the refusal.
  reader->keep_fields(layout.width);

  run_rows(*reader, record, flushing, out, *writer, layout, options, outcome);
  return finish(out, outcome);
}
