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
#include "batch/result_writer.h"
#include "batch/site_estimate.h"

namespace {

enum column { site_id, region, area, slope, precip, pct_region1, pct_region2, pct_region3 };
constexpr std::array<std::string_view, 5> required_columns = {"site_id", "region", "area", "slope", "precip"};
// A basin across regions: the percent of its area in each region.
constexpr std::array<std::string_view, 3> share_columns = {"pct_region1", "pct_region2", "pct_region3"};

// Where the columns the estimate reads stand in the header: the required
// ones, then the shares (the header's width when a share column is absent).
using column_places = std::array<std::size_t, required_columns.size() + share_columns.size()>;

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

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";  // U+FEFF

// When the header's first name is a name it lacks after byte order marks
// (a file saved with two), a few words that say so; else nothing.
std::string second_mark_note(const std::vector<std::string>& names, const column_places& places,
                             bool mark_dropped) {
  if (names.empty() || !names[0].starts_with(byte_order_mark)) return {};
  std::string_view first = names[0];
  while (first.starts_with(byte_order_mark)) first.remove_prefix(byte_order_mark.size());
  const std::string key = folded(first);
  for (std::size_t c = 0; c < required_columns.size(); ++c) {
    if (places[c] != names.size() || key != required_columns[c]) continue;
    std::string note = mark_dropped ? " (the first name begins with a second byte order mark, U+FEFF, before "
                                    : " (the first name begins with a byte order mark, U+FEFF, before ";
    note += required_columns[c];
    note += mark_dropped ? ": save the file with one byte order mark at most)" : ")";
    return note;
  }
  return {};
}

// Finds the required columns; an empty result when all are there, else
// what is wrong with the header, and `problem` says what. One pass with a
// hash set, so that a header of any width costs time in proportion to it.
std::string check_header(const std::vector<std::string>& names, column_places& places, bool mark_dropped,
                         file_problem& problem) {
  places.fill(names.size());
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = folded(names[i]);
    const auto is_key = [&](std::string_view added) { return added == key; };
    if (std::any_of(added_columns.begin(), added_columns.end(), is_key)) {
      problem = file_problem::result_column;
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
    problem = file_problem::name_twice;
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
  problem = file_problem::columns_missing;
  return (missing_count == 1 ? "the header lacks the column " : "the header lacks the columns ") + missing +
         second_mark_note(names, places, mark_dropped);
}

// JSON Lines: no two names may become the same key once the bytes that are
// not UTF-8 are replaced, or one column's fields would hide the other's.
std::string check_json_keys(const std::vector<std::string>& names, file_problem& problem) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto [earlier, added] = seen.try_emplace(json_string(names[i]), i);
    if (added) continue;
    problem = file_problem::json_keys;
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

// The input as the reader sees it: whatever output is buffered is handed on
// before each read, since the read may wait. The reader asks for large
// blocks, so this is no system call per row when the input is at hand.
// After a failed write the input ends, so that nothing more is read.
class flushing_input final : public input_device {
 public:
  flushing_input(input_device& source, output_buffer& out) : source_(source), out_(out) {}
  long read(char* into, std::size_t most) override {
    if (!out_.flush()) return 0;
    return source_.read(into, most);
  }

 private:
  input_device& source_;
  output_buffer& out_;
};

// A reading that ended otherwise than at the end: why, and in words.
file_problem problem_of(csv_status status) {
  switch (status) {
    case csv_status::unterminated_quote: return file_problem::unterminated_quote;
    case csv_status::text_after_quote: return file_problem::text_after_quote;
    case csv_status::too_long: return file_problem::too_long;
    case csv_status::nul_byte: return file_problem::not_text;
    case csv_status::utf16: return file_problem::utf16;
    case csv_status::utf32: return file_problem::utf32;
    default: return file_problem::none;
  }
}

std::string message_of(csv_status status, std::size_t max_line) {
  switch (status) {
    case csv_status::unterminated_quote: return "unterminated quote: the quoted field that opens here never closes";
    case csv_status::text_after_quote:
      return "text after a closing quote (a double quote inside a quoted field is written twice)";
    case csv_status::too_long: {
      std::string message = "a row longer than ";
      append_count(message, max_line);
      message += " bytes starts on this line (--max-line sets that limit)";
      return message;
    }
    case csv_status::nul_byte: return "a NUL byte: the file is not text (CSV has no NUL bytes)";
    case csv_status::utf16: return "the file is UTF-16; save it as UTF-8";
    case csv_status::utf32: return "the file is UTF-32; save it as UTF-8";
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
  csv_reader reader(source, csv_reader::default_buffer, options.delimiter, options.max_line);
  const std::unique_ptr<result_writer> writer = writer_for(options, out);

  // Every way out after the header. A failed write outranks whatever else
  // ended the run: after one the reader is told the input ends.
  const auto finish = [&] {
    if (!out.flush()) outcome.stop = batch_stop::write_error;
    if (outcome.stop == batch_stop::write_error) outcome.message.clear();
    return outcome;
  };
  const auto stop_at = [&](csv_status status) {
    if (status == csv_status::read_failed) {
      outcome.stop = batch_stop::read_error;
    } else {
      outcome.stop = batch_stop::file_error;
      outcome.problem = problem_of(status);
      outcome.message = message_of(status, options.max_line);
    }
    outcome.line = reader.error_line();
    return finish();
  };

  // A header wider than any allowed is counted, not kept.
  reader.keep_fields(max_columns);
  csv_record record;
  csv_status status = reader.next(record);
  while (status == csv_status::record && record.all_empty()) {
    ++outcome.skipped;
    status = reader.next(record);
  }
  if (status == csv_status::end) {
    outcome.stop = batch_stop::file_error;
    outcome.problem = file_problem::no_header;
    outcome.line = 1;
    outcome.message = outcome.skipped == 0 ? "no header row: the input is empty"
                                           : "no header row: the input has only empty rows";
    return outcome;
  }
  if (status != csv_status::record) return stop_at(status);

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
  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  column_places places{};
  outcome.message = check_header(names, places, reader.dropped_byte_order_mark(), outcome.problem);
  if (outcome.message.empty() && options.format == batch_format::jsonl) {
    outcome.message = check_json_keys(names, outcome.problem);
  }
  if (!outcome.message.empty()) {
    outcome.stop = batch_stop::file_error;
    outcome.line = record.line;
    return outcome;
  }
  writer->header(names);
  if (options.flush_each_row) out.flush();
  // A row is never held wider than the header: the fields after its width
  // are only counted, for the refusal.
  reader.keep_fields(names.size());

  // One outcome for the whole run: its strings keep their room from row to row.
  const estimate_options estimating{options.extrapolate};
  site_outcome estimate;
  std::string row_status;
  const auto field_at = [&](std::span<const std::string_view> fields, column c) -> std::string_view {
    return places[c] < fields.size() ? fields[places[c]] : std::string_view{};
  };
  for (;;) {
    status = reader.next(record);
    if (status == csv_status::end) break;
    if (status != csv_status::record) return stop_at(status);
    if (out.failed()) break;

    const std::span<const std::string_view> fields = record.fields;
    if (record.all_empty()) {
      ++outcome.skipped;
      continue;
    }
    ++outcome.rows;
    bool estimated = false;
    if (record.field_count == names.size()) {
      const site_fields site{field_at(fields, region),
                             field_at(fields, area),
                             field_at(fields, slope),
                             field_at(fields, precip),
                             {field_at(fields, pct_region1), field_at(fields, pct_region2), field_at(fields, pct_region3)}};
      estimate_site(site, estimating, estimate);
      estimated = estimate.estimated;
      const row_report report{estimated ? &estimate.results : nullptr, estimate.status, estimate.note,
                              estimate.p_zero};
      if (record.plain) {
        writer->plain_row(fields, record.text, report);
      } else {
        writer->row(fields, report);
      }
    } else {
      row_status = "row has ";
      append_count(row_status, record.field_count);
      row_status += record.field_count == 1 ? " field, the header has " : " fields, the header has ";
      append_count(row_status, names.size());
      writer->row(fields, row_report{nullptr, row_status, {}});
    }
    ++(estimated ? outcome.estimated : outcome.refused);
    if (options.flush_each_row) out.flush();
    if (out.failed()) break;
  }
  return finish();
}
