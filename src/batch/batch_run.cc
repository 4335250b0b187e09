#include "batch/batch_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/csv_writer.h"
#include "batch/jsonl_writer.h"
#include "batch/number_text.h"
#include "batch/output_buffer.h"
#include "batch/parallel_run.h"
#include "batch/result_writer.h"
#include "batch/row_sink.h"
#include "batch/row_step.h"
#include "batch/site_estimate.h"

namespace {

void append_count(std::string& text, std::size_t count) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

std::string quoted(std::string_view name) {
  std::string text = "\"";
  text += name;
  text += '"';
  return text;
}

// A header name as it is matched: without the blanks around it, ASCII
// letters in lower case.
std::string folded(std::string_view name) {
  std::string key(trim_blanks(name));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Finds the required columns; an empty result when all are there, else
// what is wrong with the header. One pass with a hash set, so that a header
// of any width costs time in proportion to it.
std::string check_header(const std::vector<std::string>& names, column_places& places) {
  places.fill(names.size());
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = folded(names[i]);
    const auto is_key = [&](std::string_view added) { return added == key; };
    if (std::any_of(added_columns.begin(), added_columns.end(), is_key)) {
      return "column " + quoted(names[i]) + " is the name of a result column";
    }
    for (std::size_t c = 0; c < required_columns.size(); ++c) {
      if (key == required_columns[c]) places[c] = i;
    }
    for (std::size_t c = 0; c < share_columns.size(); ++c) {
      if (key == share_columns[c]) places[required_columns.size() + c] = i;
    }
    const auto [earlier, added] = seen.try_emplace(std::move(key), i);
    if (added) continue;
    const std::string& first = names[earlier->second];
    if (first == names[i]) return "column " + quoted(names[i]) + " appears twice in the header";
    return "columns " + quoted(first) + " and " + quoted(names[i]) +
           " are the same name (names match ignoring case and the blanks around them)";
  }
  std::string missing;
  std::size_t missing_count = 0;
  for (std::size_t c = 0; c < required_columns.size(); ++c) {
    if (places[c] != names.size()) continue;
    if (missing_count++ > 0) missing += ", ";
    missing += required_columns[c];
  }
  if (missing_count == 0) return {};
  return (missing_count == 1 ? "the header lacks the column " : "the header lacks the columns ") + missing;
}

// JSON Lines: no two names may become the same key once the bytes that are
// not UTF-8 are replaced, or one column's fields would hide the other's.
std::string check_json_keys(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto [earlier, added] = seen.try_emplace(json_string(names[i]), i);
    if (added) continue;
    std::string message = "columns ";
    append_count(message, earlier->second + 1);
    message += " and ";
    append_count(message, i + 1);
    message += " become the same JSON key ";
    message += earlier->first;
    message += " (bytes that are not UTF-8 become U+FFFD)";
    return message;
  }
  return {};
}

// The input as the reader sees it: before each read, since the read may
// wait, whatever output is buffered is handed on (by the rows' sink once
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
  void hand_on_through(row_sink& rows) { rows_ = &rows; }

 private:
  input_device& source_;
  output_buffer& out_;
  row_sink* rows_ = nullptr;
};

// Rows written as they are read, on the reading thread: every row handed on
// at once with `flush_each_row`, else whatever is buffered before each read.
class direct_rows final : public row_sink {
 public:
  direct_rows(output_buffer& out, result_writer& writer, const row_step& step, bool flush_each_row)
      : out_(out), writer_(writer), step_(step), flush_each_row_(flush_each_row) {}

  void take(const csv_record& record) override {
    ++(step_.write(writer_, record.fields, record.plain, record.text) ? estimated_ : refused_);
    if (flush_each_row_) out_.flush();
  }
  bool before_read(input_device&) override { return out_.flush(); }
  bool failed() const override { return out_.failed(); }
  bool finish(batch_outcome& outcome) override {
    outcome.estimated += estimated_;
    outcome.refused += refused_;
    return out_.flush();
  }

 private:
  output_buffer& out_;
  result_writer& writer_;
  row_step step_;
  bool flush_each_row_;
  long estimated_ = 0;
  long refused_ = 0;
};

std::string_view message_of(csv_status status) {
  switch (status) {
    case csv_status::unterminated_quote: return "unterminated quote: the quoted field that opens here never closes";
    case csv_status::text_after_quote:
      return "text after a closing quote (a double quote inside a quoted field is written twice)";
    default: return {};
  }
}

std::unique_ptr<result_writer> writer_for(const batch_options& options, output_buffer& out) {
  if (options.format == batch_format::jsonl) return std::make_unique<jsonl_results>(out);
  return std::make_unique<csv_results>(out, options.delimiter);
}

}  // namespace

batch_outcome run_batch(input_device& input, output_device& output, batch_format format, bool flush_each_row) {
  batch_options options;
  options.format = format;
  options.flush_each_row = flush_each_row;
  return run_batch(input, output, options);
}

batch_outcome run_batch(input_device& input, output_device& output, const batch_options& options) {
  batch_outcome outcome;
  output_buffer out(output);
  flushing_input source(input, out);
  csv_reader reader(source, csv_reader::default_buffer, options.delimiter);
  const std::unique_ptr<result_writer> writer = writer_for(options, out);
  // Where the rows go once the header is read.
  row_sink* rows = nullptr;

  // Every way out after the header. A failed write outranks whatever else
  // ended the run: after one the reader is told the input ends.
  const auto finish = [&] {
    if (!(rows != nullptr ? rows->finish(outcome) : out.flush())) outcome.stop = batch_stop::write_error;
    if (outcome.stop == batch_stop::write_error) outcome.message.clear();
    return outcome;
  };
  const auto stop_at = [&](csv_status status) {
    if (status == csv_status::read_failed) {
      outcome.stop = batch_stop::read_error;
    } else {
      outcome.stop = batch_stop::file_error;
      outcome.message = message_of(status);
    }
    outcome.line = reader.error_line();
    return finish();
  };

  csv_record record;
  csv_status status = reader.next(record);
  while (status == csv_status::record && all_empty(record.fields)) {
    ++outcome.skipped;
    status = reader.next(record);
  }
  if (status == csv_status::end) {
    outcome.stop = batch_stop::file_error;
    outcome.line = 1;
    outcome.message = outcome.skipped == 0 ? "no header row: the input is empty"
                                           : "no header row: the input has only empty rows";
    return outcome;
  }
  if (status != csv_status::record) return stop_at(status);

  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  column_places places{};
  outcome.message = check_header(names, places);
  if (outcome.message.empty() && options.format == batch_format::jsonl) outcome.message = check_json_keys(names);
  if (!outcome.message.empty()) {
    outcome.stop = batch_stop::file_error;
    outcome.line = record.line;
    return outcome;
  }
  writer->header(names);
  if (options.flush_each_row) out.flush();

  // The rows: on this thread with one job, else in blocks over the jobs'
  // threads (on this one after all when they cannot be started).
  const estimate_options estimating{options.extrapolate};
  direct_rows direct(out, *writer, row_step(places, names.size(), estimating), options.flush_each_row);
  std::unique_ptr<row_sink> parallel;
  const int jobs = options.jobs > 0 ? options.jobs : default_jobs();
  if (jobs > 1) {
    parallel_setup setup;
    setup.jobs = jobs;
    setup.delimiter = options.delimiter;
    setup.flush_each_block = options.flush_each_row;
    setup.places = places;
    setup.names = names;
    setup.estimating = estimating;
    setup.make_writer = [&options](output_buffer& into) { return writer_for(options, into); };
    parallel = start_parallel_rows(out, setup);
  }
  rows = parallel != nullptr ? parallel.get() : &direct;
  source.hand_on_through(*rows);

  for (;;) {
    // (A request to stop is honoured here, between rows: the rows taken are
    // all written by finish().)
    status = reader.next(record);
    if (status == csv_status::end) break;
    if (status != csv_status::record) return stop_at(status);
    if (rows->failed()) break;

    if (all_empty(record.fields)) {
      ++outcome.skipped;
      continue;
    }
    ++outcome.rows;
    rows->take(record);
    if (rows->failed()) break;
  }
  return finish();
}
