/*
 * Checks the service's answers against the batch wherever the batch can supply them: a request
 * goes straight to answer(), with no socket between, and its body is compared with what run_batch
 * writes from memory for the same site. The service's rows carry a report object that the batch's
 * lack, so it is cut out before such a comparison. Report texts, statuses, error bodies, ranges
 * and stream plans have no such counterpart here and are spelled out as expected values. The cases
 * of json_object_cases.h serve twice, posted one by one and then joined in an array.
 */
#include "serve/api.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "batch/batch_run.h"
#include "io/memory_devices.h"
#include "table/json_object_cases.h"

namespace {

http_answer ask(std::string_view method, std::string_view target, std::string_view body = {},
                std::string_view content_type = {}) {
  // The target is split at its first '?'. Without one, the path is the whole target and the query
  // has to be chosen as empty: npos + 1 wraps to 0, so substr(question + 1) would hand back the
  // path as the query.
  const std::size_t question = target.find('?');
  request_view request{method, target.substr(0, question),
                       question == std::string_view::npos ? std::string_view{} : target.substr(question + 1),
                       content_type};
  http_answer answer;
  api_service{}.answer(request, body, answer);
  return answer;
}

// What `q7est batch --format jsonl` writes for one CSV file.
std::string batch_jsonl(const std::string& csv, bool extrapolate = false) {
  memory_input input(csv);
  memory_output output;
  batch_options options;
  options.format = batch_format::jsonl;
  // The batch takes this for its whole run, the service as a parameter of the request; a case that
  // extrapolates has to set both.
  options.estimating.extrapolate = extrapolate;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string can't do.
  EXPECT_EQ(run_batch(input, output, options).stop, batch_stop::finished);
  return output.bytes;
}

// An estimate's answer less the report's texts after the batch's members:
// the row that `q7est batch --format jsonl` writes.
std::string without_report(std::string body) {
  // Cuts from the comma before the member to the first '}' after it, which is the report's own
  // because its values are strings and nulls, without braces. {"a":1,"report":{"q72":null}}
  // becomes {"a":1}. The search goes on from the same offset, where the following text has moved
  // up, so each row of an array loses its report.
  for (std::size_t at = body.find(R"(,"report":{)"); at != std::string::npos; at = body.find(R"(,"report":{)", at)) {
    body.erase(at, body.find('}', at) + 1 - at);
  }
  return body;
}

// A parameter left out of the query must give the same row as an empty CSV cell, as precip does in
// region 3. Only the last case names share columns in its CSV header, because the answer has those
// members only when shares are given; there pct_region2 is missing from the query and empty in the
// file.
TEST(ApiService, AnEstimateIsTheBatchRowForTheSameFields) {
  const struct {
    std::string query;
    std::string csv;
    bool extrapolate;
  } cases[] = {
      {"site_id=KL-7&region=3&area=100&slope=10", "site_id,region,area,slope,precip\nKL-7,3,100,10,\n", false},
      {"region=1&area=100&slope=10&precip=56", "site_id,region,area,slope,precip\n,1,100,10,56\n", false},
      {"region=2&area=10&slope=99&precip=55", "site_id,region,area,slope,precip\n,2,10,99,55\n", false},
      {"region=3&area=900&slope=10", "site_id,region,area,slope,precip\n,3,900,10,\n", false},
      {"region=3&area=900&slope=10&extrapolate=true", "site_id,region,area,slope,precip\n,3,900,10,\n", true},
      {"region=4&area=1&slope=1", "site_id,region,area,slope,precip\n,4,1,1,\n", false},
      {"region=&area=100&slope=10&precip=56&pct_region1=60&pct_region3=40",
       "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3\n,,100,10,56,60,,40\n", false},
  };
  for (const auto& c : cases) {
    const http_answer answer = ask("GET", "/api/v1/estimate?" + c.query);
    // Refused sites are in the table too, such as area 900 in region 3 without extrapolation: the
    // refusal is in the row, and the request itself still succeeds.
    EXPECT_EQ(answer.status, 200u) << c.query;
    EXPECT_EQ(answer.content_type, json_type);
    EXPECT_EQ(without_report(answer.body), batch_jsonl(c.csv, c.extrapolate)) << c.query;
  }
}

// The report's digits of each result, by hand from the batch's values: one
// decimal (0.40039998 -> "0.4"), three significant figures where one decimal
// shows 0.0 for a flow (0.00017815427 -> "0.000178"), "0.0" for a zero flow,
// null for what is not estimated or withheld.
TEST(ApiService, AnEstimateHasTheReportsTextOfEachResult) {
  // The first site needs both forms: its q72_hi reads 0.2 with one decimal, while the other five
  // would read 0.0 and keep three figures. The second has zero flows, which must stay apart from
  // the nulls of the third. An extrapolated site has its two flows but no limits, and a refused
  // one still has all six members, each null.
  const struct {
    std::string query;
    nlohmann::json report;
  } cases[] = {
      {"region=3&area=3.7&slope=3.8",
       {{"q72", "0.0308"},
        {"q72_lo", "0.00497"},
        {"q72_hi", "0.2"},
        {"q710", "0.00276"},
        {"q710_lo", "0.000178"},
        {"q710_hi", "0.0374"}}},
      {"region=1&area=30&slope=5&precip=57",
       {{"q72", "0.4"}, {"q72_lo", "0.1"}, {"q72_hi", "1.7"}, {"q710", "0.0"}, {"q710_lo", "0.0"}, {"q710_hi", "0.0"}}},
      {"region=2&area=10&slope=99&precip=55",
       {{"q72", "1.4"},
        {"q72_lo", "0.4"},
        {"q72_hi", "4.6"},
        {"q710", nullptr},
        {"q710_lo", nullptr},
        {"q710_hi", nullptr}}},
      {"region=3&area=900&slope=10&extrapolate=true",
       {{"q72", "159.8"},
        {"q72_lo", nullptr},
        {"q72_hi", nullptr},
        {"q710", "152.0"},
        {"q710_lo", nullptr},
        {"q710_hi", nullptr}}},
      {"region=3&area=900&slope=10",
       {{"q72", nullptr},
        {"q72_lo", nullptr},
        {"q72_hi", nullptr},
        {"q710", nullptr},
        {"q710_lo", nullptr},
        {"q710_hi", nullptr}}},
  };
  for (const auto& c : cases) {
    const std::string body = ask("GET", "/api/v1/estimate?" + c.query).body;
    // Parsed objects compare equal whatever the order of their members, so this checks the texts
    // and not their order.
    EXPECT_EQ(nlohmann::json::parse(body)["report"], c.report) << c.query;
    // The last member, after the batch's own.
    EXPECT_GT(body.find(R"(,"report":{)"), body.find(R"("p_zero":)")) << body;
    // The first brace closes the report and the second the row, so nothing can follow the report;
    // the newline ends the row as in JSON Lines.
    EXPECT_TRUE(body.ends_with("}}\n")) << body;
  }
}

// One area is a JSON number and the other a string; both must give the row of the CSV cell with
// the same digits.
TEST(ApiService, APostedArrayIsTheRowsInOrder) {
  const http_answer answer =
      ask("POST", "/api/v1/estimate",
          R"([{"region":3,"area":100,"slope":10},{"region":2,"area":"2.07","slope":5,"precip":60}])",
          "application/json; charset=UTF-8");
  ASSERT_EQ(answer.status, 200u) << answer.body;
  std::string rows = batch_jsonl("site_id,region,area,slope,precip\n,3,100,10,\n,2,2.07,5,60\n");
  // Turns the batch's "A\nB\n" into "A,B", ready for the brackets. Only the first newline is
  // replaced, so this works for exactly two rows.
  rows[rows.find('\n')] = ',';
  rows.pop_back();
  EXPECT_EQ(without_report(answer.body), "[" + rows + "]\n");
}

// What `q7est batch --input-format jsonl --format jsonl` writes for one
// JSON Lines input, and how it ends.
batch_outcome batch_of_lines(const std::string& lines, std::string& rows) {
  memory_input input(lines);
  memory_output output;
  batch_options options;
  options.input_format = batch_format::jsonl;
  options.format = batch_format::jsonl;
  // How the run stopped is left to the caller to judge, since some inputs are meant to stop it.
  const batch_outcome outcome = run_batch(input, output, options);
  rows = output.bytes;
  return outcome;
}

// Each object of json_object_cases.h posted alone: the batch's row for the
// same object on a line of its own, or, when it is no JSON, a 400 where the
// batch stops at that line for the same reason.
TEST(ApiService, APostedObjectIsAnsweredAsTheBatchAnswersItsLine) {
  for (const json_object_cases::site_case& c : json_object_cases::cases) {
    SCOPED_TRACE(c.what);
    const http_answer answer = ask("POST", "/api/v1/estimate", c.object, "application/json");
    std::string rows;
    const batch_outcome batch = batch_of_lines(json_object_cases::header_line + "\n" + c.object + "\n", rows);
    if (!c.not_json.empty()) {
      // The byte is counted within the object, so the same number must come from a body that is
      // the object alone and from a line further down a file.
      const std::string where = c.not_json + " at byte " + std::to_string(c.byte);
      EXPECT_EQ(answer.status, 400u);
      EXPECT_EQ(nlohmann::json::parse(answer.body), nlohmann::json({{"error", "the body is not JSON: " + where}}));
      EXPECT_EQ(batch.stop, batch_stop::file_error);
      EXPECT_EQ(batch.line, 2);
      EXPECT_EQ(batch.message, "not a JSON object: " + where);
      continue;
    }
    ASSERT_EQ(answer.status, 200u) << answer.body;
    ASSERT_EQ(batch.stop, batch_stop::finished);
    // The batch's row, less the empty shares a JSON Lines input always has
    // room for (a later line may give them), which the service's answer
    // has only when they are given.
    std::string row_of_batch = rows.substr(rows.find('\n') + 1);
    const std::string shares = R"("pct_region1":"","pct_region2":"","pct_region3":"",)";
    // Has to be fatal: erase() at npos would throw. The text cut ends with its comma, so the
    // members around it still join up.
    ASSERT_NE(row_of_batch.find(shares), std::string::npos) << row_of_batch;
    row_of_batch.erase(row_of_batch.find(shares), shares.size());
    EXPECT_EQ(without_report(answer.body), row_of_batch);
    const nlohmann::json row = nlohmann::json::parse(answer.body);
    EXPECT_EQ(row["status"], c.status);
    const char* const names[] = {"site_id", "region", "area", "slope", "precip"};
    // The case's fields are in the order of the names, and there must be no more than five of them
    // or the index runs past the array.
    for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(row[names[i]], c.fields[i]) << names[i];
  }
}

// An array of every object that reads, and items that are no objects: each
// answered in its place, none lost for another.
TEST(ApiService, APostedArrayAnswersEveryItemTheBadOnesWithTheirRefusal) {
  std::string body = "[";
  std::vector<std::string> statuses;
  for (const json_object_cases::site_case& c : json_object_cases::cases) {
    // An object that is no JSON would spoil the whole array, which would then be refused as one
    // malformed body with no rows to compare.
    if (!c.not_json.empty()) continue;
    body += c.object + ",\n";
    statuses.push_back(c.status);
  }
  // Each object above left a comma behind it, so the list needs these closing items. The first
  // four are no objects, the nested array included although it holds a good site; the fifth is an
  // object with one unknown key.
  body += R"(3, "x", [{"region":3}], null, {"region":3,"area":100,"slope":10,"depth":1}])";
  const std::string not_object = "not a JSON object (the array holds one object per site)";
  statuses.insert(statuses.end(), 4, not_object);
  statuses.push_back(
      "key \"depth\" is not a site field (the keys are site_id, region, area, slope, precip, pct_region1, "
      "pct_region2, pct_region3, extrapolate)");
  const http_answer answer = ask("POST", "/api/v1/estimate", body, "application/json");
  ASSERT_EQ(answer.status, 200u) << answer.body;
  const nlohmann::json rows = nlohmann::json::parse(answer.body);
  // Fatal, because the loop below indexes both lists by the same number.
  ASSERT_EQ(rows.size(), statuses.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["status"], statuses[i]) << i;
  // A refused site still shows the fields it gave, here the number 3 as text, with null for its
  // flows.
  EXPECT_EQ(rows.back()["region"], "3");
  EXPECT_TRUE(rows.back()["q72"].is_null());
}

// A characteristic given as a missing-value marker reads as the batch reads
// it: an empty field, estimated when the region needs none.
TEST(ApiService, TheQueryReadsTheMissingValueMarkers) {
  for (const std::string marker : {"NA", "N/A", "%23N/A", "NaN", "nan", "null", "NULL", "None"}) {
    SCOPED_TRACE(marker);
    const http_answer answer = ask("GET", "/api/v1/estimate?region=3&area=100&slope=10&precip=" + marker);
    ASSERT_EQ(answer.status, 200u) << answer.body;
    // A bare '#' would start a URL's fragment, so the query has it percent-encoded, while the CSV
    // cell needs the decoded text.
    const std::string shown = marker == "%23N/A" ? "#N/A" : marker;
    EXPECT_EQ(without_report(answer.body), batch_jsonl("site_id,region,area,slope,precip\n,3,100,10," + shown + "\n"));
    EXPECT_EQ(nlohmann::json::parse(answer.body)["status"], "ok");
  }
  // Where the region does need the value, the marker must be refused as an empty field and not as
  // a bad number.
  const http_answer needed = ask("GET", "/api/v1/estimate?region=2&area=100&slope=10&precip=None");
  EXPECT_EQ(nlohmann::json::parse(needed.body)["status"], "precip is empty, region 2 needs it");
}

// The allow list is filled only for a 405, where the path exists but not for that method; an
// unknown path is a 404 with none. The page answers at "/" and not under its file name.
TEST(ApiService, EachResourceAnswersItsMethodsAndRefusesOthers) {
  const struct {
    std::string method, target;
    unsigned status;
    std::string allow;
  } cases[] = {
      {"GET", "/", 200, ""},
      {"HEAD", "/page.css", 200, ""},
      {"GET", "/page.js", 200, ""},
      {"GET", "/icon.svg", 200, ""},
      {"GET", "/index.html", 404, ""},
      {"GET", "/api/v1/regions", 200, ""},
      {"GET", "/api/v1/version", 200, ""},
      {"GET", "/api/v1/openapi.json", 200, ""},
      {"POST", "/api/v1/regions", 405, "GET, HEAD"},
      {"PUT", "/api/v1/estimate", 405, "GET, HEAD, POST"},
      {"GET", "/api/v1/batch", 405, "POST"},
      {"POST", "/page.js", 405, "GET, HEAD"},
      {"GET", "/api/v2/estimate", 404, ""},
      {"GET", "/api/v1/", 404, ""},
  };
  for (const auto& c : cases) {
    const http_answer answer = ask(c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(answer.allow, c.allow) << c.method << " " << c.target;
    EXPECT_FALSE(answer.content_type.empty()) << c.target;
    if (answer.status != 200) {
      const nlohmann::json error = nlohmann::json::parse(answer.body);
      EXPECT_TRUE(error["error"].is_string()) << answer.body;
    }
  }
}

TEST(ApiService, TheDescriptionsAreJson) {
  for (const std::string target : {"/api/v1/regions", "/api/v1/openapi.json", "/api/v1/version"}) {
    const http_answer answer = ask("GET", target);
    EXPECT_TRUE(nlohmann::json::accept(answer.body)) << target;
  }
  const nlohmann::json regions = nlohmann::json::parse(ask("GET", "/api/v1/regions").body);
  // Region 2's ranges, as its refusals state them.
  const nlohmann::json& two = regions["regions"][1]["characteristics"];
  // dump() compares the number as written: 423 must be an integer in the JSON, since 423.0 would
  // be dumped with its decimal.
  EXPECT_EQ(two[0]["min"].dump(), "2.08");
  EXPECT_EQ(two[0]["max"].dump(), "423");
  EXPECT_EQ(two[1]["min"].dump(), "2.2");
  EXPECT_EQ(two[1]["max"].dump(), "47.8");
  // The marker lies above the range's maximum of 47.8, so it has to be recognised before the range
  // is checked; the cases with slope=99 above rely on it.
  EXPECT_EQ(two[1]["not_applicable"].dump(), "99");
  EXPECT_EQ(regions["regions"][2]["characteristics"].size(), 2u);
}

TEST(ApiService, ABatchPlanTakesFormatDelimiterAndExtrapolate) {
  api_service answers;
  const auto plan = [&](std::string_view query, std::string_view type = "text/csv") {
    return answers.plan_stream(request_view{"POST", "/api/v1/batch", query, type});
  };
  EXPECT_TRUE(answers.streams(request_view{"POST", "/api/v1/batch", "", ""}));
  EXPECT_FALSE(answers.streams(request_view{"GET", "/api/v1/batch", "", ""}));
  stream_plan p = plan("format=jsonl&delimiter=%3B&extrapolate=true");
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(p.options.format, batch_format::jsonl);
  EXPECT_EQ(p.options.delimiter, ';');
  EXPECT_TRUE(p.options.estimating.extrapolate);
  EXPECT_EQ(p.content_type, "application/x-ndjson");
  // The content type chooses how the body is read and the format parameter how the answer is
  // written, so JSON Lines in without a format still gives CSV out.
  p = plan("", "application/x-ndjson");
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(p.options.input_format, batch_format::jsonl);
  EXPECT_EQ(p.content_type, "text/csv; charset=utf-8");
  // The decimal comma, as --decimal-comma: ';' unless the delimiter is given.
  p = plan("decimal_comma=true");
  ASSERT_FALSE(p.refused);
  EXPECT_TRUE(p.options.estimating.decimal_comma);
  EXPECT_EQ(p.options.delimiter, ';');
  p = plan("delimiter=tab&decimal_comma=true");
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(p.options.delimiter, '\t');
  // An explicit false must act as if the parameter were absent, leaving the comma as delimiter.
  p = plan("decimal_comma=false");
  ASSERT_FALSE(p.refused);
  EXPECT_FALSE(p.options.estimating.decimal_comma);
  EXPECT_EQ(p.options.delimiter, ',');
  p = plan("decimal_comma=true", "application/x-ndjson");
  EXPECT_TRUE(p.refused);
  EXPECT_EQ(nlohmann::json::parse(p.refusal.body),
            nlohmann::json(
                {{"error", "decimal_comma: JSON Lines numbers have a decimal point; the parameter is for CSV files"},
                 {"parameter", "decimal_comma"}}));
  // A body sent without a content type is still taken, unlike the application/json one below,
  // which is a 415.
  p = plan("delimiter=tab", "");
  ASSERT_FALSE(p.refused);
  EXPECT_EQ(p.options.delimiter, '\t');
  EXPECT_EQ(p.content_type, "text/csv; charset=utf-8");
  // Switches take only the words true and false, a parameter may not be repeated even with the
  // same value, and an unknown one is refused, not ignored.
  for (const auto& [query, type, status] : {std::tuple{"format=xml", "text/csv", 400u},
                                            {"format=csv&format=csv", "text/csv", 400u},
                                            {"extrapolate=yes", "text/csv", 400u},
                                            {"decimal_comma=1", "text/csv", 400u},
                                            {"decimal_comma=true&decimal_comma=true", "text/csv", 400u},
                                            {"rows=3", "text/csv", 400u},
                                            {"", "application/json", 415u}}) {
    p = plan(query, type);
    EXPECT_TRUE(p.refused) << query;
    EXPECT_EQ(p.refusal.status, status) << query;
  }
}

}  // namespace
