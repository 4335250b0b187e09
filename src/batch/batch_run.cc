#include "batch/batch_run.h"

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
#include "table/record_source.h"
#include "site/result_writer.h"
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
    return source_.read(into, most);
  }
  void hand_on_through(read_gate& rows) { rows_ = &rows; }

 private:
  input_device& source_;
  output_buffer& out_;
  read_gate* rows_ = nullptr;
};

// Rows written as they are read, on the reading thread: every row handed
// on at once with `flush_each_row`, else whatever is buffered before each
// read (flushing_input).
class direct_rows {
 public:
  direct_rows(output_buffer& out, result_writer& writer, const header_layout& layout,
              const estimate_options& estimating, bool flush_each_row)
      : out_(out), writer_(writer), step_(layout, estimating), flush_each_row_(flush_each_row) {}

  void take(const row_input& row, batch_outcome& outcome) {
    ++(step_.write(writer_, row) ? outcome.estimated : outcome.refused);
    if (flush_each_row_) out_.flush();
  }

 private:
  output_buffer& out_;
  result_writer& writer_;
  row_step step_;
  bool flush_each_row_;
};

std::unique_ptr<record_source> source_for(const batch_options& options, input_device& input) {
  if (options.input_format == batch_format::jsonl) {
    return std::make_unique<jsonl_reader>(input, options.max_line, max_columns);
  }
  return std::make_unique<csv_source>(input, options.delimiter, options.max_line);
}

std::unique_ptr<result_writer> writer_for(const batch_options& options, output_buffer& out) {
  if (options.format == batch_format::jsonl) return std::make_unique<jsonl_results>(out);
  return std::make_unique<csv_results>(out, options.delimiter);
}

}  // namespace

batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options) {
  batch_outcome outcome;
  output_buffer out(output);
  flushing_input flushing(input, out);
  const std::unique_ptr<record_source> reader = source_for(options, flushing);
  const std::unique_ptr<result_writer> writer = writer_for(options, out);
  // Every way out after the header. A failed write outranks whatever else
  // ended the run: after one the reader is told the input ends.
  const auto finish = [&] {
    if (!out.flush()) outcome.stop = batch_stop::write_error;
    if (outcome.stop == batch_stop::write_error) outcome.message.clear();
    return outcome;
  };
  const auto stop_at = [&](record_status status) {
    if (status == record_status::read_failed) {
      outcome.stop = batch_stop::read_error;
    } else {
      outcome.stop = batch_stop::file_error;
      outcome.problem = reader->error_problem();
      outcome.message = reader->error_message();
    }
    outcome.line = reader->error_line();
    return finish();
  };

  // Asked after each record is read, before it is used.
  const auto stopped = [&] {
    if (options.stop == nullptr || *options.stop == 0) return false;
    outcome.stop = batch_stop::interrupted;
    return true;
  };

  // A header wider than any allowed is counted, not kept.
  reader->keep_fields(max_columns);
  csv_record record;
  record_status status = reader->next(record);
  while (status == record_status::record && reader->skips_empty_headers() && record.all_empty()) {
    ++outcome.skipped;
    status = reader->next(record);
  }
  if (stopped()) return finish();
  if (status == record_status::end) {
    outcome.stop = batch_stop::file_error;
    outcome.problem = file_problem::no_header;
    outcome.line = 1;
    outcome.message = no_header_message(outcome.skipped > 0);
    return outcome;
  }
  if (status != record_status::record) return stop_at(status);

  if (record.field_count > max_columns) {
    outcome.stop = batch_stop::file_error;
    outcome.problem = file_problem::header_too_wide;
    outcome.line = record.line;
    outcome.message = "the header has ";
    append_count(outcome.message, record.field_count);
    outcome.message += " columns, more than the ";
    append_count(outcome.message, max_columns);
    outcome.message += " a header may have";
    return outcome;
  }
  std::vector<std::string> names(record.fields.begin(), record.fields.end());
  header_rules rules;
  rules.mapping = &options.columns;
  rules.delimiter = options.delimiter;
  rules.csv_input = options.input_format == batch_format::csv;
  rules.json_output = options.format == batch_format::jsonl;
  rules.mark_dropped = reader->dropped_byte_order_mark();
  header_layout layout;
  header_refusal refusal = read_header(names, rules, layout);
  if (refusal.problem == file_problem::none && !rules.csv_input) {
    // JSON objects leave keys out: the optional columns the first one lacks
    // are columns all the same, so that a later site may give them.
    std::vector<std::string> optional;
    for (const input_role role : {input_role::precip, input_role::pct_region1, input_role::pct_region2,
                                  input_role::pct_region3}) {
      if (!layout.has(role)) optional.emplace_back(options.columns.name_of(role));
    }
    if (!optional.empty()) {
      reader->add_columns(optional);
      names.insert(names.end(), optional.begin(), optional.end());
      refusal = read_header(names, rules, layout);
    }
  }
  if (refusal.problem != file_problem::none) {
    outcome.stop = batch_stop::file_error;
    outcome.problem = refusal.problem;
    outcome.message = std::move(refusal.message);
    outcome.line = record.line;
    return outcome;
  }
  writer->header(layout.kept_names);
  if (options.flush_each_row) out.flush();
  // A row is never held wider than the header: the fields after its width
  // are only counted, for the refusal.
  reader->keep_fields(layout.width);

  // The rows: on this thread with one job, else over the jobs' threads in
  // chunks of the input's bytes (on this thread after all when they cannot
  // be started).
  const estimate_options& estimating = options.estimating;
  direct_rows direct(out, *writer, layout, estimating, options.flush_each_row);
  std::unique_ptr<chunked_run> chunked;
  const int jobs = options.jobs > 0 ? options.jobs : default_jobs();
  if (jobs > 1) {
    chunked_setup setup;
    setup.jobs = jobs;
    setup.like = reader.get();
    setup.chunk_bytes = options.chunk_bytes;
    setup.flush_each_chunk = options.flush_each_row;
    setup.layout = &layout;
    setup.estimating = estimating;
    setup.make_writer = [&options](output_buffer& into) { return writer_for(options, into); };
    setup.own_rows = writer.get();
    setup.stop = options.stop;
    chunked = start_chunked_run(out, setup);
  }

  for (;;) {
    // A row read with the header (JSON Lines' first) goes out here, first.
    if (chunked != nullptr && !reader->row_owed()) {
      flushing.hand_on_through(*chunked);
      if (!chunked->read_rest(*reader, outcome)) outcome.stop = batch_stop::write_error;
      break;
    }
    status = reader->next(record);
    // A request to stop is honoured here, between rows: the rows taken are
    // all written by finish().
    if (stopped()) break;
    if (status == record_status::end) break;
    if (status != record_status::record) return stop_at(status);
    if (out.failed()) break;

    if (record.all_empty() && reader->refusal().empty()) {
      ++outcome.skipped;
      continue;
    }
    ++outcome.rows;
    direct.take(row_input{record.fields, record.field_count, reader->refusal(), record.plain, record.text}, outcome);
    if (out.failed()) break;
  }
  return finish();
}
