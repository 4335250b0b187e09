#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Objects of a site in JSON, each with what every reader of sites must make
// of it: the JSON Lines reader (a line after a header line naming the site
// fields below) and the service's POST /api/v1/estimate (the object as the
// body). For the tests of both (table/jsonl_reader_test.cc,
// serve/api_test.cc), so that one object gets one answer wherever it is read.

namespace json_object_cases {

// The header line the JSON Lines reader reads each object after, and the
// fields of every case's object, in that order.
inline const std::string header_line = R"({"site_id":"H","region":3,"area":100,"slope":10,"precip":null})";

struct site_case {
  const char* what;
  std::string object;  // on one line
  // When it reads: the fields, in the header's order, as a row holds them,
  // and the row's status (the reader's refusal, the estimate's refusal or
  // "ok").
  std::array<std::string, 5> fields;  // site_id, region, area, slope, precip
  std::string refusal;                // the reader's: why it is no row, or empty
  std::string status;
  // When it does not read: why, and the byte (from 1) where it breaks.
  std::string not_json;
  std::size_t byte = 0;
};

inline const std::vector<site_case> cases = {
    {"numbers and strings as written, null empty",
     R"({"site_id":"A-1","region":3,"area":100.50,"slope":"1e1","precip":null})",
     {"A-1", "3", "100.50", "1e1", ""},
     "",
     "ok",
     "",
     0},
    {"keys in another order, keys left out",
     R"({"slope":10, "area":100 ,"region":"3"})",
     {"", "3", "100", "10", ""},
     "",
     "ok",
     "",
     0},
    {"a number past any float is the range's to refuse",
     R"({"region":3,"area":1e999,"slope":10})",
     {"", "3", "1e999", "10", ""},
     "",
     "area 1e999 is out of range: region 3 takes 3.7 to 510",
     "",
     0},
    {"a missing-value marker as a string is an empty field",
     R"({"region":3,"area":100,"slope":10,"precip":"None"})",
     {"", "3", "100", "10", "None"},
     "",
     "ok",
     "",
     0},
    {"a missing-value marker where the region needs the value",
     R"({"region":2,"area":100,"slope":10,"precip":"NA"})",
     {"", "2", "100", "10", "NA"},
     "",
     "precip is empty, region 2 needs it",
     "",
     0},
    {"a null region",
     R"({"region":null,"area":100,"slope":10})",
     {"", "", "100", "10", ""},
     "",
     "region must be 1, 2 or 3, not empty",
     "",
     0},
    {"escapes and UTF-8 in a string",
     R"({"site_id":"caf\u00e9 \"\u00e9\"","region":3,"area":100,"slope":10})",
     {"caf\xC3\xA9 \"\xC3\xA9\"", "3", "100", "10", ""},
     "",
     "ok",
     "",
     0},
    {"a key twice: the first value stays",
     R"({"region":3,"area":100,"area":200,"slope":10})",
     {"", "3", "100", "10", ""},
     "key \"area\" appears twice in the object",
     "key \"area\" appears twice in the object",
     "",
     0},
    {"an array as a value",
     R"({"region":3,"area":[100],"slope":10})",
     {"", "3", "[100]", "10", ""},
     "key \"area\" holds an array, not a string, number or null",
     "key \"area\" holds an array, not a string, number or null",
     "",
     0},
    {"an object nested within its bounds",
     R"({"region":{"a":{"b":[1,{}]}},"area":100,"slope":10})",
     {"", R"({"a":{"b":[1,{}]}})", "100", "10", ""},
     "key \"region\" holds an object, not a string, number or null",
     "key \"region\" holds an object, not a string, number or null",
     "",
     0},
    {"a nested value before a key twice: the nested value is the reason",
     R"({"slope":1,"slope":2,"precip":[],"region":3,"area":100})",
     {"", "3", "100", "1", "[]"},
     "key \"precip\" holds an array, not a string, number or null",
     "key \"precip\" holds an array, not a string, number or null",
     "",
     0},
    {"true as a characteristic is the word",
     R"({"region":3,"area":true,"slope":10})",
     {"", "3", "true", "10", ""},
     "",
     "area \"true\" is not a number",
     "",
     0},
    {"a string that is no number",
     R"({"region":3,"area":"x","slope":10})",
     {"", "3", "x", "10", ""},
     "",
     "area \"x\" is not a number",
     "",
     0},

    // Text that is not JSON: nothing of it is read.
    {"nesting too deep",
     R"({"region":3,"area":)" + std::string(70, '[') + std::string(70, ']') + "}",
     {},
     "",
     "",
     "objects or arrays nested too deep",
     83},
    {"bytes that are not UTF-8 in a string",
     "{\"site_id\":\"A\xFF\",\"region\":3}",
     {},
     "",
     "",
     "bytes that are not UTF-8",
     14},
    {"bytes that are not UTF-8 outside a string",
     "{\"region\":3,\xC3\xA9:1}",
     {},
     "",
     "",
     "a key that is not a string",
     13},
    {"a lone surrogate", R"({"site_id":"\udc00"})", {}, "", "", "a \\u escape of a lone surrogate", 19},
    {"NaN is no JSON", R"({"region":3,"area":NaN})", {}, "", "", "a value that is not JSON", 20},
    {"a trailing comma", R"({"region":3,})", {}, "", "", "a key that is not a string", 13},
    {"a number with a bare point", R"({"area":1.})", {}, "", "", "a number without digits after its point", 11},
    {"a key without a colon", R"({"area" 1})", {}, "", "", "a key without a colon after it", 9},
};

}  // namespace json_object_cases
