/*
 * Answers one HTTP request for the web page and its JSON API. A caller asks api_service::streams
 * first: a POST of a batch file goes to plan_stream, which settles the reading and writing options
 * from the query and Content-Type before any of the body is read. Every other request goes to
 * answer, which picks a handler by path, and the handler fills the caller's http_answer. Handlers
 * stop at the first fault and turn it into a JSON error through refuse. Nothing is kept between
 * requests except the regions text, built on first use.
 */
#include "serve/api.h"

#include <array>
#include <cmath>
#include <vector>

#include "console/report_text.h"
#include "site/jsonl_writer.h"
#include "table/name_folding.h"
#include "numbers/number_text.h"
#include "table/output_buffer.h"
#include "site/result_writer.h"
#include "site/site_estimate.h"
#include "io/memory_devices.h"
#include "models/characteristics.h"
#include "serve/embedded_files.h"
#include "serve/query_text.h"
#include "serve/site_request.h"
#include "table/quoted.h"

namespace {

constexpr std::string_view html_type = "text/html; charset=utf-8";
constexpr std::string_view css_type = "text/css; charset=utf-8";
constexpr std::string_view script_type = "text/javascript; charset=utf-8";
constexpr std::string_view svg_type = "image/svg+xml";
constexpr std::string_view csv_type = "text/csv; charset=utf-8";
constexpr std::string_view jsonl_type = "application/x-ndjson";

// The closing slash belongs to the prefix: answer cuts off exactly this many characters to get the
// resource name. "/api/v1" without it is looked up among the page's files and gets a 404.
constexpr std::string_view api = "/api/v1/";
constexpr std::string_view decimal_comma_name = "decimal_comma";

// The page's files, by the path that asks for them.
struct page_file {
  std::string_view path;
  std::string_view name;
  std::string_view type;
};
// Paths match exactly, so "/" gives the index page while "/index.html" is a 404. The array's size
// is spelled out and must grow with a new row.
constexpr std::array<page_file, 10> page_files = {{
    {"/", "index.html", html_type},
    {"/page.css", "page.css", css_type},
    {"/page.js", "page.js", script_type},
    {"/icon.svg", "icon.svg", svg_type},
    {"/map.js", "map.js", script_type},
    {"/map.css", "map.css", css_type},
    {"/sites.js", "sites.js", script_type},
    {"/report.js", "report.js", script_type},
    {"/leaflet.js", "leaflet.js", script_type},
    {"/leaflet.css", "leaflet.css", css_type},
}};

// Replaces status, type and body but leaves allow and cacheable as they are, so a caller that sets
// allow first keeps it. It returns nothing, which lets the void handlers end with "return
// refuse(...)".
void refuse(http_answer& out, unsigned status, std::string_view message, std::string_view parameter = {}) {
  out.status = status;
  out.content_type = json_type;
  out.body = error_body(message, parameter);
}

void refuse(http_answer& out, const request_fault& fault) { refuse(out, 400, fault.message, fault.parameter); }

// HEAD is answered exactly as GET, body included; nothing in these handlers drops the body.
bool is_get(std::string_view method) { return method == "GET" || method == "HEAD"; }

// The media type of a Content-Type, without its parameters and blanks, in lower case.
std::string media_type(std::string_view content_type) { return folded(content_type.substr(0, content_type.find(';'))); }

}  // namespace

// Begins with a comma, so body must end inside an open object that already has a member; the
// caller writes that object's closing brace. Without results every column is still named, with
// null as its value. A value that is infinite or NaN also becomes null, since JSON has no number
// for it.
void append_report(const region_estimates* results, std::string& body) {
  body += ",\"report\":{";
  const std::array<float, 6> values = results ? in_column_order(*results) : std::array<float, 6>{};
  for (std::size_t i = 0; i < result_columns.size(); ++i) {
    if (i > 0) body += ',';
    body += json_string(result_columns[i]);
    body += ':';
    if (results && std::isfinite(values[i])) {
      body += json_string(report_text(values[i]));
    } else {
      body += "null";
    }
  }
  body += '}';
}

namespace {

// One site's answer, the batch's JSON Lines row for a file whose columns are
// the site fields (the shares only when given), without its line feed, at
// the end of the answer's bytes so far.
void write_site(const site_request& site, bool extrapolate, memory_output& body) {
  // Without shares the row ends at the precip column, so the answer names no share columns at all
  // rather than showing empty ones.
  const std::size_t columns =
      site.has_shares() ? site_field_names.size() : static_cast<std::size_t>(input_role::precip) + 1;
  std::vector<std::string> names(site_field_names.begin(), site_field_names.begin() + static_cast<long>(columns));
  std::array<std::string_view, 8> fields{};
  for (std::size_t i = 0; i < columns; ++i) fields[i] = site.texts[i];

  // Collects up to 4096 bytes before passing them on, so body.bytes is not complete until the
  // flush below.
  output_buffer out(body, 4096);
  jsonl_results writer(out);
  writer.header(names);
  const std::span<const std::string_view> row(fields.data(), columns);
  site_outcome outcome;
  if (!site.refusal.empty()) {
    // Refused as the batch refuses the row: its fields, no estimate.
    writer.row(row, row_report{nullptr, site.refusal, {}});
  } else {
    // The first field is only echoed in the row; the estimate reads the others. For a site without
    // shares, fields 5 to 7 were never filled and go in as empty views.
    const site_fields reads{fields[1], fields[2], fields[3], fields[4], {fields[5], fields[6], fields[7]}};
    // Either switch is enough: the one for the whole request or the site's own.
    estimate_site(reads, estimate_options{extrapolate || site.extrapolate}, outcome);
    writer.row(
        row, row_report{outcome.estimated ? &outcome.results : nullptr, outcome.status, outcome.note, outcome.p_zero});
  }
  // Must come before the edits below, which work on the last bytes of body.bytes; a row still in
  // the buffer would land after them.
  out.flush();
  // The row's closing brace, after which the report's texts are one member more.
  if (!body.bytes.empty() && body.bytes.back() == '\n') body.bytes.pop_back();
  // Reopens the row's object: {"a":1} becomes {"a":1 and then {"a":1,"report":{...}}. The removal
  // is unconditional, so the writer must have ended the row with its brace and at most one line
  // feed.
  body.bytes.pop_back();
  append_report(outcome.estimated ? &outcome.results : nullptr, body.bytes);
  body.bytes += '}';
}

// There is no request-wide switch here: write_site gets false, so only site.extrapolate counts. On
// success the status stays as answer's reset left it.
void answer_estimate_query(const request_view& request, http_answer& out) {
  std::vector<query_parameter> parameters;
  if (std::string error = read_query(request.query, parameters); !error.empty()) return refuse(out, 400, error);
  site_request site;
  if (request_fault fault = site_from_query(parameters, site); fault.faulty()) return refuse(out, fault);
  out.content_type = json_type;
  memory_output answer;
  write_site(site, false, answer);
  out.body = std::move(answer.bytes);
  out.body += '\n';
}

// The query of POST /api/v1/estimate: extrapolate=true for every site.
request_fault estimate_post_options(std::string_view query, bool& extrapolate) {
  std::vector<query_parameter> parameters;
  // A query that cannot be read has no single parameter to blame; the empty name makes error_body
  // leave out its "parameter" member.
  if (std::string error = read_query(query, parameters); !error.empty()) return {error, {}};
  bool seen = false;
  for (const query_parameter& parameter : parameters) {
    if (parameter.name != extrapolate_name) {
      return {parameter.name + ": no such parameter (the body names the sites; the query may say extrapolate=true)",
              parameter.name};
    }
    // A repeat is refused even when both values agree, so extrapolate=true&extrapolate=true is a
    // fault.
    if (seen) return {parameter.name + ": the parameter is given twice", parameter.name};
    seen = true;
    if (request_fault wrong = read_extrapolate(parameter, extrapolate); wrong.faulty()) return wrong;
  }
  return {};
}

// Checks the Content-Type, then the query, then the body, and reports only the first fault. A
// missing Content-Type is refused too, whereas plan_stream lets it pass.
void answer_estimate_body(const request_view& request, std::string_view body, http_answer& out) {
  if (media_type(request.content_type) != "application/json") {
    return refuse(out, 415, "the body of POST /api/v1/estimate is JSON: Content-Type application/json");
  }
  bool extrapolate = false;
  if (request_fault fault = estimate_post_options(request.query, extrapolate); fault.faulty())
    return refuse(out, fault);
  // The whole body is read before any site is estimated, so a fault found here refuses the entire
  // request. A site that carries its own refusal text still gets a row among the others.
  std::vector<site_request> sites;
  bool many = false;
  if (request_fault fault = sites_from_json(body, sites, many); fault.faulty()) return refuse(out, fault);
  out.content_type = json_type;
  memory_output answer;
  // The flag, not the number of sites, decides on the brackets, so a list holding one site can
  // still be answered as a list.
  if (many) answer.bytes += '[';
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (i > 0) answer.bytes += ',';
    write_site(sites[i], extrapolate, answer);
  }
  out.body = std::move(answer.bytes);
  out.body += many ? "]\n" : "\n";
}

// Assembles the JSON by hand. The names, labels and units of the characteristics are pasted
// between quotes without escaping, so those words must hold no quote, backslash or control
// character; the column names go through json_string.
std::string make_regions_body() {
  std::string body = "{\"regions\":[";
  for (int number = 1; number <= 3; ++number) {
    const region_id region = *region_of(number);
    if (number > 1) body += ',';
    body += "{\"region\":";
    // Gives a single digit, '0' + 3 being '3', so this works only for region numbers up to 9.
    body += static_cast<char>('0' + number);
    body += ",\"characteristics\":[";
    bool first = true;
    for (const characteristic which : characteristics_of(region)) {
      const characteristic_words words = words_of(which);
      const applicable_range range = range_of(region, which);
      if (!first) body += ',';
      first = false;
      body += "{\"name\":\"";
      body += words.name;
      body += "\",\"label\":\"";
      body += words.label;
      body += "\",\"unit\":\"";
      body += words.unit;
      body += "\",\"min\":";
      append_shortest(body, range.lower);
      body += ",\"max\":";
      append_shortest(body, range.upper);
      // Asks the same judge whether the special slope value stands for "not applicable" here; the
      // member is written only for the region and characteristic where it does.
      if (judge(region, which, slope_not_applicable) == value_verdict::not_applicable) {
        body += ",\"not_applicable\":";
        append_shortest(body, slope_not_applicable);
      }
      body += '}';
    }
    body += "]}";
  }
  body += "],\"shares\":[";
  for (std::size_t r = 0; r < share_columns.size(); ++r) {
    if (r > 0) body += ',';
    body += json_string(share_columns[r]);
  }
  body += "],\"statistics\":[";
  // Each statistic by its three result columns: the estimate, then the
  // interval's lower and upper end.
  struct statistic_words {
    std::string_view label;
    std::string_view description;
  };
  constexpr std::array<statistic_words, 2> statistics = {
      {{"Q(7,2)", "7-day 2-year low flow"}, {"Q(7,10)", "7-day 10-year low flow"}}};
  // Guards the indexing below: statistic i owns columns 3*i to 3*i + 2, so i = 1 reads columns 3,
  // 4 and 5 of the six.
  static_assert(result_columns.size() == 3 * statistics.size());
  for (std::size_t i = 0; i < statistics.size(); ++i) {
    if (i > 0) body += ',';
    body += "{\"name\":";
    body += json_string(result_columns[3 * i]);
    body += ",\"label\":\"";
    body += statistics[i].label;
    body += "\",\"description\":\"";
    body += statistics[i].description;
    body += "\",\"unit\":\"cubic feet per second\",\"lower\":";
    body += json_string(result_columns[3 * i + 1]);
    body += ",\"upper\":";
    body += json_string(result_columns[3 * i + 2]);
    body += '}';
  }
  body += "],\"interval\":\"90 percent prediction interval\"}\n";
  return body;
}

// The path is matched before the method, so an unknown path is a 404 whatever the method, and a
// 405 is given only for a file that exists.
void answer_page(const request_view& request, http_answer& out) {
  for (const page_file& file : page_files) {
    if (file.path != request.path) continue;
    if (!is_get(request.method)) {
      out.allow = "GET, HEAD";
      return refuse(out, 405, std::string(request.method) + " is not allowed here: the page is read with GET");
    }
    out.content_type = file.type;
    out.body = embedded_file_named(file.name);
    // Set only once the file is found and the method allowed, so refusals are not marked, nor are
    // the API's answers.
    out.cacheable = true;
    return;
  }
  refuse(out, 404, "no such page: " + std::string(request.path));
}

}  // namespace

// The static local is built by the first call, once even if several threads arrive together, and
// the reference stays valid until the program ends.
const std::string& regions_body() {
  static const std::string body = make_regions_body();
  return body;
}

// With message "bad" and parameter "format" this gives {"error":"bad","parameter":"format"} and a
// line feed; with an empty parameter only the error member remains.
std::string error_body(std::string_view message, std::string_view parameter) {
  std::string body = "{\"error\":";
  body += json_string(message);
  if (!parameter.empty()) {
    body += ",\"parameter\":";
    body += json_string(parameter);
  }
  body += "}\n";
  return body;
}

// Must be asked before answer is called, because answer refuses every method on the batch path
// with a 405. Other methods on that path return false here and get that 405.
bool api_service::streams(const request_view& request) const {
  return request.method == "POST" && request.path == "/api/v1/batch";
}

stream_plan api_service::plan_stream(const request_view& request) const {
  stream_plan plan;
  // Returns a copy of the plan, which may hold options read before the fault, so a caller must
  // look at refused before using them.
  const auto refuse_plan = [&](unsigned status, std::string_view message, std::string_view parameter = {}) {
    plan.refused = true;
    refuse(plan.refusal, status, message, parameter);
    return plan;
  };
  // The body is read as `q7est batch` reads a file of that kind: CSV, or
  // JSON Lines (one object per site).
  const std::string type = media_type(request.content_type);
  // Sets only how the body is read. An empty type, text/csv and text/plain leave the input format
  // at its default.
  if (type == jsonl_type) {
    plan.options.input_format = batch_format::jsonl;
  } else if (!type.empty() && type != "text/csv" && type != "text/plain") {
    return refuse_plan(415,
                       "the body of POST /api/v1/batch is a file of sites: Content-Type text/csv, or "
                       "application/x-ndjson for JSON Lines (the answer's format is the query's format=csv or "
                       "format=jsonl)");
  }
  std::vector<query_parameter> parameters;
  if (std::string error = read_query(request.query, parameters); !error.empty()) return refuse_plan(400, error);
  // One slot for each parameter that may be given once; column repeats and has none.
  std::array<bool, 4> seen{};
  for (const query_parameter& parameter : parameters) {
    const std::string& name = parameter.name;
    const std::string& value = parameter.value;
    if (name == "column") {
      // Given once for each column it maps, as --column is.
      if (std::string problem = plan.options.columns.take(value); !problem.empty()) {
        return refuse_plan(400, "column: " + problem, name);
      }
      continue;
    }
    const std::size_t which = name == "format"             ? 0
                              : name == "delimiter"        ? 1
                              : name == extrapolate_name   ? 2
                              : name == decimal_comma_name ? 3
                                                           : 4;
    // Must precede the use of seen, which has no fifth entry.
    if (which == 4) {
      return refuse_plan(
          400, name + ": no such parameter (the parameters are format, delimiter, extrapolate, decimal_comma, column)",
          name);
    }
    if (seen[which]) return refuse_plan(400, name + ": the parameter is given twice", name);
    seen[which] = true;
    if (which == 0) {
      if (value != "csv" && value != "jsonl")
        return refuse_plan(400, "format: " + quoted_excerpt(value) + " is not csv or jsonl", name);
      plan.options.format = value == "jsonl" ? batch_format::jsonl : batch_format::csv;
    } else if (which == 1) {
      const std::optional<char> delimiter = delimiter_named(value);
      if (!delimiter) {
        return refuse_plan(
            400, "delimiter: " + quoted_excerpt(value) + " is not a delimiter: , ; or a tab (tab or \\t)", name);
      }
      plan.options.delimiter = *delimiter;
    } else if (request_fault wrong = read_extrapolate(
                   parameter, which == 2 ? plan.options.estimating.extrapolate : plan.options.estimating.decimal_comma);
               wrong.faulty()) {
      // Here which is 2 or 3: both parameters are switches read by read_extrapolate, which writes
      // to the option chosen above.
      return refuse_plan(400, wrong.message, wrong.parameter);
    }
  }
  if (plan.options.estimating.decimal_comma) {
    // As --decimal-comma: for CSV only, whose fields it then splits at ';'
    // unless the query names the delimiter.
    if (plan.options.input_format == batch_format::jsonl) {
      return refuse_plan(400, "decimal_comma: JSON Lines numbers have a decimal point; the parameter is for CSV files",
                         decimal_comma_name);
    }
    // Decided after the loop because parameters come in any order:
    // decimal_comma=true&delimiter=tab keeps the tab, while decimal_comma=true alone gets ';'.
    if (!seen[1]) plan.options.delimiter = ';';
  }
  if (std::string conflict = plan.options.columns.conflict(); !conflict.empty()) {
    return refuse_plan(400, "column: " + conflict, "column");
  }
  // Follows the answer's format, not the upload's: a CSV file sent with format=jsonl is answered
  // as JSON Lines.
  plan.content_type = plan.options.format == batch_format::jsonl ? jsonl_type : csv_type;
  return plan;
}

void api_service::answer(const request_view& request, std::string_view body, http_answer& out) const {
  // Clears what an earlier use of the same object may have left, such as allow or cacheable, which
  // refuse does not touch.
  out = http_answer{};
  if (!request.path.starts_with(api)) return answer_page(request, out);
  const std::string_view resource = request.path.substr(api.size());
  // For DELETE on the batch path this sets allow to "POST" and words the error as "DELETE is not
  // allowed on /api/v1/batch: POST".
  const auto only = [&](std::string_view allow) {
    out.allow = allow;
    refuse(out, 405,
           std::string(request.method) + " is not allowed on " + std::string(request.path) + ": " + std::string(allow));
  };
  if (resource == "estimate") {
    if (is_get(request.method)) return answer_estimate_query(request, out);
    if (request.method == "POST") return answer_estimate_body(request, body, out);
    return only("GET, HEAD, POST");
  }
  if (resource == "batch") return only("POST");
  if (resource == "map") {
    // Without --dem there is no map: the page asks, and leaves it out.
    if (!is_get(request.method)) return only("GET, HEAD");
    out.content_type = json_type;
    out.body = "{\"state\":\"none\"}\n";
    return;
  }
  if (resource == "regions" || resource == "openapi.json" || resource == "version") {
    if (!is_get(request.method)) return only("GET, HEAD");
    out.content_type = json_type;
    if (resource == "regions") {
      out.body = regions_body();
    } else if (resource == "openapi.json") {
      out.body = embedded_file_named("openapi.json");
    } else {
      // Q7EST_VERSION must be a string literal, since it is joined to its neighbours at compile
      // time, and it enters the JSON unescaped.
      out.body = "{\"name\":\"q7est\",\"version\":\"" Q7EST_VERSION "\"}\n";
    }
    return;
  }
  refuse(out, 404, "no such resource: " + std::string(request.path));
}
