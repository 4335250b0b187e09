// What the batch fuzz target checks on one input, shared by the libFuzzer
// target and by the replay of kept inputs in the ordinary test run.
//
// The first byte chooses the delimiter, how many bytes each read of the
// input hands out, and the longest row (the default, or a few bytes, so
// that rows past the limit are met); the rest is the CSV file. The batch runs on it twice, CSV
// and JSON Lines out, and these rules must hold:
//   - the run ends as the file is: finished, or a file error (memory cannot
//     fail to read or write);
//   - a file error, and only a file error, comes with its reason
//     (batch_outcome::problem); what the checks conclude from a refusal they
//     take from that reason, never from the message, which quotes the
//     file's own names;
//   - every row is estimated or refused, and both runs count the same rows,
//     unless the JSON Lines run refused its header for its keys;
//   - the CSV output reads back as CSV: a header, then one record per row,
//     each as wide as the header plus the columns the batch adds;
//   - the input's fields come back in the CSV output byte for byte, a
//     missing one as empty, and the input's records (blank and all-empty
//     ones aside) are as many as the rows; the output is read as any CSV
//     reader would, its byte order mark dropped (the writer quotes a first
//     name that begins with U+FEFF, so that none is taken for one);
//   - every estimated row's Q(7,2), Q(7,10) and limits are the plain
//     equations' of its region, area, slope and precip (estimate_checks.h);
//   - every JSON Lines line is one JSON object (nlohmann::json::parse), with
//     one key per input column and result column, and a string status;
//   - on two threads the CSV run writes the same bytes and ends the same way.
#ifndef Q7EST_FUZZ_BATCH_CHECKS_H_
#define Q7EST_FUZZ_BATCH_CHECKS_H_

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"
#include "table/csv_reader.h"
#include "site/result_writer.h"
#include "io/memory_devices.h"
#include "fuzz_checks.h"
#include "estimate_checks.h"

namespace q7est_fuzz {

using csv_records = std::vector<std::vector<std::string>>;

// Reads `bytes` as CSV up to the end or the first error; all-empty records
// left out when `drop_empty`.
inline csv_records read_csv(std::string_view bytes, char delimiter, bool drop_empty, csv_status& ended,
                            std::size_t max_record = csv_reader::default_max_record) {
  memory_input device{std::string(bytes), 4096};
  csv_reader reader(device, 1 << 16, delimiter, max_record);
  csv_records records;
  csv_record record;
  while ((ended = reader.next(record)) == csv_status::record) {
    const bool empty =
        std::all_of(record.fields.begin(), record.fields.end(), [](std::string_view field) { return field.empty(); });
    if (drop_empty && empty) continue;
    records.emplace_back(record.fields.begin(), record.fields.end());
  }
  return records;
}

// The reader's two ways, records taken in place and field by field, give
// the same records, lines and end; and a record taken in place as plain has
// as its text its fields joined by the delimiter, which is what the CSV
// writer hands on for them.
inline std::string check_reader_both_ways(std::string_view bytes, char delimiter, std::size_t chunk,
                                          std::size_t max_record) {
  struct way {
    way(std::string_view bytes, std::size_t chunk, char delimiter, std::size_t max_record)
        : device(std::string(bytes), chunk), reader(device, 4096, delimiter, max_record) {}
    memory_input device;
    csv_reader reader;
    csv_record record;
    csv_status status = csv_status::record;
  };
  way in_place(bytes, chunk, delimiter, max_record);
  way by_field(bytes, chunk, delimiter, max_record);
  by_field.reader.read_field_by_field();
  for (;;) {
    in_place.status = in_place.reader.next(in_place.record);
    by_field.status = by_field.reader.next(by_field.record);
    if (in_place.status != by_field.status) return "the reader's two ways end differently";
    if (in_place.status != csv_status::record) break;
    const csv_record& a = in_place.record;
    const csv_record& b = by_field.record;
    if (a.line != b.line || a.field_count != b.field_count || a.dropped_text != b.dropped_text ||
        !std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end())) {
      return "the reader's two ways give different records at line " + std::to_string(b.line);
    }
    if (a.plain) {
      std::string joined;
      for (std::size_t i = 0; i < a.fields.size(); ++i) {
        if (i > 0) joined += delimiter;
        joined += a.fields[i];
      }
      if (joined != a.text) return "a plain record's text is not its fields joined";
    }
  }
  if (in_place.reader.error_line() != by_field.reader.error_line())
    return "the reader's two ways differ on the error line";
  return "";
}

// Whether two runs of one input ended alike: how and where they stopped,
// why, and what they counted.
inline bool same_outcome(const batch_outcome& a, const batch_outcome& b) {
  return a.stop == b.stop && a.rows == b.rows && a.estimated == b.estimated && a.skipped == b.skipped &&
         a.line == b.line && a.message == b.message && a.problem == b.problem;
}

// What a run in memory must have ended like: finished or at a file error
// (no device fails), every row estimated or refused, a file error with its
// message and its reason, and a reason only with one.
inline std::string check_run_in_memory(const batch_outcome& outcome) {
  if (outcome.stop != batch_stop::finished && outcome.stop != batch_stop::file_error) {
    return "a run in memory ended with a read or write error";
  }
  if (outcome.estimated + outcome.refused != outcome.rows) return "a row neither estimated nor refused";
  if (outcome.stop == batch_stop::file_error && outcome.message.empty()) return "a file error without a message";
  if ((outcome.stop == batch_stop::file_error) != (outcome.problem != file_problem::none)) {
    return "a file error without its reason, or a reason without a file error";
  }
  return "";
}

// The run of `input` again on two threads: the same bytes and the same
// outcome as the one-thread run, or what differs. The threads read the
// input in chunks of a size the input's length picks, most of them small,
// so that records cross the chunks' ends.
inline std::string check_two_threads(std::string_view input, std::size_t chunk, const batch_options& options,
                                     const batch_outcome& one_thread, const std::string& one_thread_bytes) {
  static constexpr std::size_t chunk_sizes[] = {3, 16, 200, default_chunk_bytes};
  batch_options threaded = options;
  threaded.jobs = 2;
  threaded.chunk_bytes = chunk_sizes[input.size() % 4];
  memory_input threaded_in{std::string(input), chunk};
  memory_output threaded_out;
  const batch_outcome on_threads = run_batch(threaded_in, threaded_out, threaded);
  if (threaded_out.bytes != one_thread_bytes || !same_outcome(on_threads, one_thread)) {
    return "two threads made another output or outcome than one";
  }
  // The threads start once more of the input has been read than a chunk
  // holds: never for an input within one chunk, always for one that was
  // read to its end with rows beyond it (line ends after the last record
  // may be read after the last look).
  if (input.size() <= threaded.chunk_bytes && on_threads.threads.estimating != 0) {
    return "threads started for an input within one chunk";
  }
  const std::size_t last_record_end = input.find_last_not_of("\r\n") + 1;
  if (one_thread.stop == batch_stop::finished && one_thread.rows > 0 && last_record_end > threaded.chunk_bytes &&
      on_threads.threads.estimating != 2) {
    return "two threads asked for, and the rows not run on them";
  }
  return "";
}

inline std::string check_batch(std::string_view data) {
  if (data.empty()) return "";
  static constexpr char delimiters[] = {',', ';', '\t'};
  static constexpr std::size_t chunks[] = {1 << 20, 1, 2, 3, 7, 64, 4096, 1 << 20};
  static constexpr std::size_t max_lines[] = {default_max_line, 8, 40, 300};
  const auto setup = static_cast<unsigned char>(data[0]);
  const char delimiter = delimiters[setup % 3];
  const std::size_t chunk = chunks[(setup >> 2) & 7];
  const std::string_view csv = data.substr(1);
  if (std::string problem = check_reader_both_ways(csv, delimiter, chunk, max_lines[setup >> 6]); !problem.empty()) {
    return problem;
  }

  batch_options options;
  options.delimiter = delimiter;
  options.max_line = max_lines[setup >> 6];
  // Buffers a little larger than the inputs kept (-max_len=20000): as
  // large ones, they end and refill mid-record, at a fraction of the cost.
  options.buffer_bytes = 1 << 14;
  memory_input csv_in{std::string(csv), chunk};
  memory_output csv_out;
  const batch_outcome as_csv = run_batch(csv_in, csv_out, options);
  if (std::string problem = check_two_threads(csv, chunk, options, as_csv, csv_out.bytes); !problem.empty()) {
    return problem;
  }
  options.format = batch_format::jsonl;
  options.flush_each_row = (setup & 0x20) != 0;
  memory_input json_in{std::string(csv), chunk};
  memory_output json_out;
  const batch_outcome as_json = run_batch(json_in, json_out, options);

  for (const batch_outcome* outcome : {&as_csv, &as_json}) {
    if (std::string problem = check_run_in_memory(*outcome); !problem.empty()) return problem;
  }

  // The input as a reader sees it: the header, then the records that are rows.
  csv_status input_end = csv_status::end;
  const csv_records input = read_csv(csv, delimiter, true, input_end, options.max_line);
  const bool header_refused = as_csv.stop == batch_stop::file_error && csv_out.bytes.empty();
  if (header_refused) {
    if (as_csv.rows != 0) return "rows counted after a refused header";
  } else {
    if (input.empty()) return "a header was accepted that the reader does not see";
    if (static_cast<long>(input.size()) - 1 != as_csv.rows) {
      return "rows " + std::to_string(as_csv.rows) + " for " + std::to_string(input.size() - 1) + " input records";
    }
    if ((as_csv.stop == batch_stop::finished) != (input_end == csv_status::end)) {
      return "the batch and the reader disagree on how the file ends";
    }

    csv_status output_end = csv_status::end;
    const csv_records output = read_csv(csv_out.bytes, delimiter, false, output_end);
    if (output_end != csv_status::end) return "the CSV output does not read back as CSV";
    if (output.size() != input.size()) {
      return "the CSV output has " + std::to_string(output.size()) + " records for " + std::to_string(input.size());
    }
    // The columns whose name is empty stay behind, but for a first one
    // (pandas' index, R's row names).
    std::vector<std::size_t> kept;
    for (std::size_t f = 0; f < input[0].size(); ++f) {
      const bool named = input[0][f].find_first_not_of(" \t") != std::string::npos;
      if (named || (f == 0 && input[0].size() > 1)) kept.push_back(f);
    }
    const std::size_t width = kept.size();
    for (std::size_t r = 0; r < output.size(); ++r) {
      const std::string where = " (output record " + std::to_string(r + 1) + ")";
      if (output[r].size() != width + added_columns.size()) return "a CSV output record of the wrong width" + where;
      for (std::size_t f = 0; f < width; ++f) {
        const std::string& given = kept[f] < input[r].size() ? input[r][kept[f]] : std::string();
        if (output[r][f] != given) {
          return "field " + std::to_string(f + 1) + " came back as " + printable(output[r][f]) + ", not " +
                 printable(given) + where;
        }
      }
      if (r > 0 && output[r][width + 6].empty()) return "a row without a status" + where;
    }
    if (std::string problem = check_estimates(input, output, width); !problem.empty()) return problem;
  }

  // JSON Lines: the same run, unless it refused the header for its keys.
  if (as_json.problem == file_problem::json_keys) {
    if (header_refused) return "JSON Lines refused a header for its keys that CSV refused otherwise";
    if (as_json.rows != 0 || !json_out.bytes.empty()) return "JSON Lines wrote rows under a refused header";
  } else if (!same_outcome(as_json, as_csv)) {
    return "CSV and JSON Lines runs of one file ended otherwise";
  }
  std::size_t lines = 0;
  std::string_view rest = json_out.bytes;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    if (feed == std::string_view::npos) return "a JSON Lines line without a line feed";
    const std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed + 1);
    ++lines;
    const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
    if (row.is_discarded()) return "JSON Lines line " + std::to_string(lines) + " is not JSON: " + printable(line);
    if (!row.is_object()) return "a JSON Lines line is not an object";
    const auto named = [](const std::string& name) { return name.find_first_not_of(" \t") != std::string::npos; };
    if (!input.empty()) {
      const std::size_t first_kept = input[0].size() > 1 && !named(input[0][0]) ? 1 : 0;
      if (row.size() != static_cast<std::size_t>(std::count_if(input[0].begin(), input[0].end(), named)) + first_kept +
                            added_columns.size()) {
        return "a JSON Lines object with keys lost";
      }
    }
    if (!row.contains("status") || !row["status"].is_string()) return "a JSON Lines object without a status";
  }
  if (static_cast<long>(lines) != as_json.rows) return "JSON Lines lines are not one per row";
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_BATCH_CHECKS_H_
