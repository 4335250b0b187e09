// What the batch fuzz target checks on one input read as JSON Lines sites,
// shared by the libFuzzer target and by the replay of kept inputs in the
// ordinary test run.
//
// The first byte chooses how many bytes each read of the input hands out,
// whether values are extrapolated and the longest line (the default, or a
// few bytes, so that lines past the limit are met); the rest is the JSON
// Lines file. The batch runs on it three times, CSV out (on one thread and on
// two) and JSON Lines out, and these rules must hold:
//   - the run ends as the file is: finished, or a file error with a message
//     and its reason (batch_outcome::problem), which is what the checks
//     conclude from, never the message;
//   - every row is estimated or refused, and both runs count the same rows,
//     unless the JSON Lines output refused its keys;
//   - a finished run took every line that is not blank: each one is a JSON
//     object to nlohmann::json as well, no longer than the limit, and is a
//     row or a skipped one;
//   - a run stopped for a line that is not JSON stopped at a line that
//     nlohmann::json refuses too (a line that nests deeper than the reader
//     takes has a reason of its own);
//   - a run stopped for a line too long stopped at the first line longer
//     than the limit;
//   - the CSV output reads back as CSV, every record as wide as the header;
//     every JSON Lines line is one JSON object with a string status;
//   - on two threads the CSV run writes the same bytes and ends the same way.
#ifndef Q7EST_FUZZ_JSONL_INPUT_CHECKS_H_
#define Q7EST_FUZZ_JSONL_INPUT_CHECKS_H_

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"
#include "batch_checks.h"
#include "table/csv_reader.h"
#include "site/result_writer.h"
#include "io/memory_devices.h"
#include "fuzz_checks.h"

namespace q7est_fuzz {

// The input's lines, as the reader splits them: at each line feed, the
// byte order mark off the first unless `keep_mark`.
inline std::vector<std::string_view> jsonl_lines(std::string_view bytes, bool keep_mark = false) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    lines.push_back(bytes.substr(0, feed));
    if (feed == std::string_view::npos) break;
    bytes.remove_prefix(feed + 1);
  }
  if (!keep_mark && !lines.empty() && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].remove_prefix(3);
  return lines;
}

inline bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The line with its numbers brought within a double's range, their form
// kept: JSON sets no limit on a number, and the reader keeps its text as
// written, while the parser refuses one that overflows a double (1e400). An
// exponent keeps its first digit, and a longer run of digits its first two.
inline std::string within_double(std::string_view line) {
  std::string out;
  bool in_string = false;
  bool exponent = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < line.size()) {
        out += line[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      std::size_t end = i;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      const std::size_t run = end - i;
      const std::size_t kept = exponent ? 1 : run > 15 ? 2 : run;
      out.append(line.substr(i, kept));
      i = end - 1;
      exponent = false;
      continue;
    }
    exponent = (c == 'e' || c == 'E') || (exponent && (c == '+' || c == '-'));
    if (c == '"') in_string = true;
    out += c;
  }
  return out;
}

inline std::string check_jsonl_input(std::string_view data) {
  if (data.empty()) return "";
  static constexpr std::size_t chunks[] = {1 << 20, 1, 2, 3, 7, 64, 4096, 1 << 20};
  const auto setup = static_cast<unsigned char>(data[0]);
  const std::size_t chunk = chunks[(setup >> 2) & 7];
  const std::string_view jsonl = data.substr(1);

  batch_options options;
  options.input_format = batch_format::jsonl;
  options.estimating.extrapolate = (setup & 0x40) != 0;
  options.max_line = (setup & 0x80) != 0 ? 40 : default_max_line;
  memory_input csv_in{std::string(jsonl), chunk};
  memory_output csv_out;
  const batch_outcome as_csv = run_batch(csv_in, csv_out, options);
  // The rows on two threads, each reading chunks of the lines with a
  // reader like the first (the header's keys, the refusals): the same
  // bytes.
  if (std::string problem = check_two_threads(jsonl, chunk, options, as_csv, csv_out.bytes); !problem.empty()) {
    return problem;
  }
  options.format = batch_format::jsonl;
  memory_input json_in{std::string(jsonl), chunk};
  memory_output json_out;
  const batch_outcome as_json = run_batch(json_in, json_out, options);

  for (const batch_outcome* outcome : {&as_csv, &as_json}) {
    if (std::string problem = check_run_in_memory(*outcome); !problem.empty()) return problem;
  }
  if (as_json.problem != file_problem::json_keys && !same_outcome(as_json, as_csv)) {
    return "CSV and JSON Lines runs of one file ended otherwise";
  }

  // The reader against a JSON parser, line by line.
  const std::vector<std::string_view> lines = jsonl_lines(jsonl);
  // As long as the reader counts them: the byte order mark too.
  const std::vector<std::string_view> raw_lines = jsonl_lines(jsonl, true);
  const auto too_long = [&](std::size_t i) { return raw_lines[i].size() > options.max_line; };
  const auto parser_takes = [](std::string_view line) {
    // The parser skips a byte order mark (the reader does on the first line
    // only), and ends its input at a NUL byte, which JSON text cannot hold
    // raw.
    if (line.starts_with("\xEF\xBB\xBF") || line.find('\0') != std::string_view::npos) return false;
    const nlohmann::json parsed = nlohmann::json::parse(within_double(line), nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
  };
  if (as_csv.stop == batch_stop::finished) {
    long taken = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (too_long(i)) return "line " + std::to_string(i + 1) + " taken, which is longer than the limit";
      if (is_blank_line(lines[i])) continue;
      ++taken;
      if (!parser_takes(lines[i])) {
        return "line " + std::to_string(i + 1) +
               " taken, which is not a JSON object: " + printable(std::string(lines[i]));
      }
    }
    if (taken != as_csv.rows + as_csv.skipped) return "lines taken are not the rows and the skipped";
  } else if (as_csv.problem == file_problem::not_json) {
    const std::size_t at = static_cast<std::size_t>(as_csv.line) - 1;
    if (at >= lines.size()) return "a line that is not JSON beyond the input";
    if (parser_takes(lines[at])) return "line " + std::to_string(as_csv.line) + " refused, which a JSON parser takes";
  } else if (as_csv.problem == file_problem::too_long) {
    const std::size_t at = static_cast<std::size_t>(as_csv.line) - 1;
    if (at >= lines.size() || !too_long(at)) return "line " + std::to_string(as_csv.line) + " refused as too long";
    for (std::size_t i = 0; i < at; ++i) {
      if (too_long(i)) return "line " + std::to_string(i + 1) + " passed, which is longer than the limit";
    }
  }

  // The outputs.
  const bool header_refused = as_csv.stop == batch_stop::file_error && csv_out.bytes.empty();
  if (!header_refused) {
    csv_status ended = csv_status::end;
    memory_input device{csv_out.bytes, 4096};
    csv_reader reader(device, 1 << 16);
    csv_record record;
    std::size_t width = 0;
    long records = 0;
    while ((ended = reader.next(record)) == csv_status::record) {
      if (records++ == 0) width = record.fields.size();
      if (record.fields.size() != width) return "a CSV output record of the wrong width";
    }
    if (ended != csv_status::end) return "the CSV output does not read back as CSV";
    if (records != as_csv.rows + 1) return "the CSV output is not a header and one record per row";
    if (width < added_columns.size()) return "a CSV output header without the result columns";
  }
  long json_lines = 0;
  std::string_view rest = json_out.bytes;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    if (feed == std::string_view::npos) return "a JSON Lines line without a line feed";
    const nlohmann::json row = nlohmann::json::parse(rest.substr(0, feed), nullptr, false);
    rest.remove_prefix(feed + 1);
    ++json_lines;
    if (row.is_discarded() || !row.is_object()) return "a JSON Lines output line is not an object";
    if (!row.contains("status") || !row["status"].is_string()) return "a JSON Lines object without a status";
  }
  if (json_lines != as_json.rows) return "JSON Lines output lines are not one per row";
  return "";
}

// The batch target's two checks on one input: as a CSV file, and as JSON
// Lines.
inline std::string check_batch_inputs(std::string_view data) {
  if (std::string problem = check_batch(data); !problem.empty()) return problem;
  if (std::string problem = check_jsonl_input(data); !problem.empty()) return "as JSON Lines: " + problem;
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_JSONL_INPUT_CHECKS_H_
