// What the fuzz target of the service's request reading checks on one input,
// shared by the libFuzzer target and the replay of kept inputs in the
// ordinary test run.
//
// The input's first byte picks a request (GET or POST of the estimate, the
// batch's options, another resource), the bytes up to the first line feed
// are its query, the rest its body. The rules are those a client sees:
//   - the answer is 200, 400, 404, 405 or 415, never anything else;
//   - it has a Content-Type, and its body is JSON when the type says so;
//   - a 200 estimate is one row, or an array of rows, each with a status
//     string, each result a number or null, and the report's text of each
//     result where it is a number (null where it is null);
//   - every estimated row's Q(7,2), Q(7,10) and limits are the plain
//     equations' of the region, area, slope and precip it echoes
//     (estimate_checks.h, as for the batch);
//   - a refusal is {"error": text} and, when it names a parameter, its text
//     begins with that parameter's name;
//   - one object posted on a line of its own is answered with the row
//     `q7est batch --input-format jsonl` writes for the same object on the
//     line after a header line (the JSON reader is the same one), unless it
//     names what only the service reads (extrapolate, a key of no site
//     field) or the shares (which a JSON Lines input always has room for).
#ifndef Q7EST_FUZZ_SERVE_CHECKS_H_
#define Q7EST_FUZZ_SERVE_CHECKS_H_

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"
#include "io/memory_devices.h"
#include "serve/api.h"
#include "serve/service.h"
#include "estimate_checks.h"

namespace q7est_fuzz {

inline std::string check_row(const nlohmann::json& row) {
  if (!row.is_object()) return "a row that is not an object";
  if (!row.contains("status") || !row["status"].is_string()) return "a row without a status";
  for (const char* key : {"q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "p_zero"}) {
    if (!row.contains(key) || !(row[key].is_number() || row[key].is_null()))
      return std::string("a row whose ") + key + " is no number";
  }
  if (!row.contains("report") || !row["report"].is_object()) return "a row without the report's texts";
  for (const char* key : {"q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"}) {
    if (!row["report"].contains(key)) return std::string("a row without the report of ") + key;
    const nlohmann::json& text = row["report"][key];
    if (row[key].is_number() ? !text.is_string() || text.get<std::string>().empty() : !text.is_null())
      return std::string("a row whose report of ") + key + " is not the text of its value";
  }
  return {};
}

// An estimated row's numbers against the plain equations of the region,
// area, slope and precip it echoes (estimate_checks.h), as the batch's
// rows are checked: the row laid out as a table of its inputs and results.
inline std::string check_row_estimate(const nlohmann::json& row) {
  const auto text = [&](const char* key) {
    if (!row.contains(key) || row[key].is_null()) return std::string();
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
  };
  std::vector<std::string> header = {"region", "area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3"};
  std::vector<std::string> inputs, results;
  for (const std::string& name : header) inputs.push_back(text(name.c_str()));
  results = inputs;
  for (const char* key : {"q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "status"}) {
    results.push_back(text(key));
  }
  return check_estimates({header, inputs}, {header, results}, header.size());
}

// The row less the report's texts after the batch's members.
inline std::string without_report(std::string row) {
  const std::size_t at = row.find(R"(,"report":{)");
  if (at != std::string::npos) row.erase(at, row.find('}', at) + 1 - at);
  return row;
}

inline std::string check_refusal(const http_answer& answer) {
  if (!nlohmann::json::accept(answer.body)) return "a refusal that is not JSON: " + answer.body;
  const nlohmann::json error = nlohmann::json::parse(answer.body);
  if (!error.is_object() || !error.contains("error") || !error["error"].is_string() ||
      error["error"].get<std::string>().empty()) {
    return "a refusal without its error: " + answer.body;
  }
  if (error.contains("parameter")) {
    const std::string parameter = error["parameter"].get<std::string>();
    if (!error["error"].get<std::string>().starts_with(parameter + ": "))
      return "a refusal naming another parameter: " + answer.body;
  }
  return {};
}

// The row of one posted object against the batch's row for the same object
// as a JSON Lines line; empty when they agree or cannot be compared.
inline std::string check_as_json_lines(std::string_view body, const std::string& answer) {
  if (body.find('\n') != std::string_view::npos || body.find("extrapolate") != std::string_view::npos ||
      body.find("pct_region") != std::string_view::npos || answer.find("is not a site field") != std::string::npos) {
    return {};
  }
  const std::string header = R"({"site_id":"H","region":3,"area":100,"slope":10,"precip":null})";
  memory_input input(header + "\n" + std::string(body) + "\n");
  memory_output output;
  batch_options options;
  options.input_format = batch_format::jsonl;
  options.format = batch_format::jsonl;
  if (run_batch(input, output, options).stop != batch_stop::finished) return "a posted object the batch stops at";
  std::string row = output.bytes.substr(output.bytes.find('\n') + 1);
  // An object of empty values ({} or all null) is a row of empty fields,
  // which the batch skips as a filter does; the service answers each site
  // it is sent, so there is no row to compare with.
  if (row.empty()) return {};
  const std::string shares = R"("pct_region1":"","pct_region2":"","pct_region3":"",)";
  if (const std::size_t at = row.find(shares); at != std::string::npos) row.erase(at, shares.size());
  if (row != without_report(answer))
    return "a posted object answered otherwise than its JSON Lines row: " + answer + " / " + row;
  return {};
}

inline std::string check_serve_request(std::string_view input) {
  struct request_kind {
    std::string_view method, path, content_type;
  };
  constexpr std::array<request_kind, 6> kinds = {{
      {"GET", "/api/v1/estimate", ""},
      {"POST", "/api/v1/estimate", "application/json"},
      {"POST", "/api/v1/batch", "text/csv"},
      {"GET", "/api/v1/regions", ""},
      {"HEAD", "/", ""},
      {"PATCH", "/api/v1/estimate", "application/json"},
  }};
  if (input.empty()) return {};
  const request_kind& kind = kinds[static_cast<unsigned char>(input[0]) % kinds.size()];
  input.remove_prefix(1);
  const std::size_t line_end = input.find('\n');
  const std::string_view query = input.substr(0, line_end);
  const std::string_view body = line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
  const request_view request{kind.method, kind.path, query, kind.content_type};
  const api_service answers;

  if (answers.streams(request)) {
    const stream_plan plan = answers.plan_stream(request);
    if (!plan.refused) {
      if (plan.content_type.empty()) return "a batch without the type of its answer";
      const char d = plan.options.delimiter;
      if (d != ',' && d != ';' && d != '\t') return "a batch with another delimiter";
      return {};
    }
    if (plan.refusal.status != 400 && plan.refusal.status != 415)
      return "a batch refused with " + std::to_string(plan.refusal.status);
    return check_refusal(plan.refusal);
  }

  http_answer answer;
  answers.answer(request, body, answer);
  if (answer.content_type.empty()) return "an answer without a Content-Type";
  switch (answer.status) {
    case 200: break;
    case 400:
    case 404:
    case 405:
    case 415: return check_refusal(answer);
    default: return "status " + std::to_string(answer.status);
  }
  if (kind.path != "/api/v1/estimate") return {};
  if (!nlohmann::json::accept(answer.body)) return "an estimate that is not JSON: " + answer.body;
  const nlohmann::json rows = nlohmann::json::parse(answer.body);
  if (!rows.is_array()) {
    if (std::string problem = check_row(rows); !problem.empty()) return problem;
    if (std::string problem = check_row_estimate(rows); !problem.empty()) return problem;
    return kind.method == "POST" && query.empty() ? check_as_json_lines(body, answer.body) : std::string{};
  }
  if (kind.method != "POST") return "an array answering a GET";
  for (const nlohmann::json& row : rows) {
    if (std::string problem = check_row(row); !problem.empty()) return problem;
    if (std::string problem = check_row_estimate(row); !problem.empty()) return problem;
  }
  return {};
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_SERVE_CHECKS_H_
