#pragma once
#include <string>

#include "models/estimates.h"
#include "serve/service.h"

// The page and the JSON service of `q7est serve`, over the batch's row code:
//
//   GET  /                     the page (page/index.html), /page.css, /page.js, /icon.svg
//   GET  /api/v1/estimate?...  one site: the batch's JSON Lines row for the same fields
//   POST /api/v1/estimate      a JSON object, or an array of them: the row, or an array of rows
//   POST /api/v1/batch?format=csv|jsonl&delimiter=,&extrapolate=true&column=area=DA_SQMI
//                              a CSV body: exactly the bytes of `q7est batch`, streamed
//   GET  /api/v1/regions       each region's characteristics, units and ranges; the statistics
//   GET  /api/v1/openapi.json  an OpenAPI 3 description of the above
//   GET  /api/v1/version       {"name":"q7est","version":"1.0.0"}
//   GET  /api/v1/map           {"state":"none"}: no map without --dem (basin/map_service.h)
//
// A malformed request is a 400 with {"error": ...}; a site the rules refuse
// is a 200 with the batch's refusal status. HEAD is GET without the body.
class api_service final : public service {
 public:
  bool streams(const request_view& request) const override;
  stream_plan plan_stream(const request_view& request) const override;
  void answer(const request_view& request, std::string_view body, http_answer& out) const override;
};

// The report's text of each result (console/report_text.h), in the order
// of the result columns, a null where the row has none, as a member to end
// a JSON object with:
//   ,"report":{"q72":"2.9","q72_lo":"1.5",...,"q710_hi":null}
void append_report(const region_estimates* results, std::string& body);

// The answer of GET /api/v1/regions, made once from the core's tables.
const std::string& regions_body();
