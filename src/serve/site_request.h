#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "site/column_names.h"
#include "serve/query_text.h"

// One site as a client of the service asks for it: the text of each field
// the batch reads, as a CSV row would hold it, from the parameters of a
// query or the members of a JSON object.

// The fields a site may give, in the order of the batch row that answers it.
enum class site_field { site_id, region, area, slope, precip, pct_region1, pct_region2, pct_region3 };
// The batch's names of its columns, in the same order.
inline constexpr std::array<std::string_view, 8> site_field_names = role_names;
static_assert(role_count == 8 &&
              static_cast<int>(site_field::pct_region3) == static_cast<int>(input_role::pct_region3));
inline constexpr std::string_view extrapolate_name = "extrapolate";

struct site_request {
  std::array<std::string, 8> texts{};  // empty when not given
  std::array<bool, 8> given{};
  bool extrapolate = false;
  // Why the site is refused before its fields are judged, as the batch
  // refuses a JSON Lines row (a key twice, a value that is an array, ...):
  // empty when it is not.
  std::string refusal;
  // Whether any of pct_region1..3 was given: then the answer has those
  // columns, as a batch whose file has them.
  bool has_shares() const { return given[5] || given[6] || given[7]; }
};

// A request that cannot be read: what is wrong, naming the parameter, and
// the parameter itself (empty when the fault is not one parameter's).
struct [[nodiscard]] request_fault {
  std::string message;
  std::string parameter;
  bool faulty() const { return !message.empty(); }
};

// The value of the extrapolate parameter, true or false: `extrapolate` set
// to it, or a fault naming the parameter.
//   extrapolate=true -> true,  extrapolate=yes -> fault: extrapolate: must be true or false, not "yes"
request_fault read_extrapolate(const query_parameter& parameter, bool& extrapolate);

// The site of GET /api/v1/estimate. Every parameter is one of
// site_field_names or extrapolate, given at most once; a characteristic or
// the region must read as a number, be empty or be a missing-value marker
// (NA, NaN, null, None, ...: number_text.h), whatever its range, which is
// the batch's to judge; extrapolate is true or false.
//   region=3&area=100&slope=10           -> site {region "3", area "100", slope "10"}
//   region=3&area=100&slope=10&precip=None
//                                        -> site {..., precip "None"}, which the batch reads as empty
//   region=3&area=abc                    -> fault: area: "abc" is not a number
//   region=3&region=2                    -> fault: region: the parameter is given twice
//   region=3&depth=2                     -> fault: depth: no such parameter (...)
request_fault site_from_query(const std::vector<query_parameter>& parameters, site_request& site);

// The sites of POST /api/v1/estimate: a JSON object, or an array of them,
// each read by json_object (table/json_object.h) as a JSON Lines row is, so
// that an object gets the batch's answer: a value's text is the field
// (a number as written, a string decoded, true or false as that word), its
// range and form the batch's to judge; site_id and the characteristics are
// the members, extrapolate a boolean, and null stands for a member not
// given. `many` tells an array from a single object.
//
// Only a body that cannot be read is a fault. A site whose object the batch
// would refuse as a row, or an item of the array that is no object, is read
// with its refusal, and the other sites stay:
//   {"region":3,"area":100,"slope":10}   -> one site
//   {"region":3,"area":1e999,"slope":10} -> one site, area "1e999" (out of range, for the batch to say)
//   [{"region":3,...},{"region":2,...}]  -> two sites
//   {"region":3,"area":[1]}              -> one site, area "[1]", refused:
//                                           key "area" holds an array, not a string, number or null
//   {"area":1,"area":2}                  -> one site, area "1", refused: key "area" appears twice in the object
//   {"depth":2}                          -> one site, refused: key "depth" is not a site field (the keys are ...)
//   [3]                                  -> one site, refused: not a JSON object (...)
//   {"area":1,}                          -> fault: the body is not JSON: a key that is not a string at byte 11
//   3                                    -> fault: the body must be a JSON object, or an array of them, not a number
request_fault sites_from_json(std::string_view body, std::vector<site_request>& sites, bool& many);
