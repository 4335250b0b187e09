#pragma once
#include <string>
#include <string_view>
#include <vector>

// The parameters of a URL query (the text after '?'), as a form or a link
// writes them: name=value pairs joined by '&', each percent-decoded, '+'
// standing for a blank. An empty pair ("a=1&&b=2") is nothing; a name
// without '=' has the empty value.
//   "region=3&area=1e2&site_id=KL+7%2Fb"  -> region "3", area "1e2", site_id "KL 7/b"
//   "a%zz=1"                              -> error: parameter "a%zz": "%zz" is not a percent escape

struct query_parameter {
  std::string name;
  std::string value;
};

// Replaces `parameters` with those of `query`; returns the empty string, or
// what is wrong (then `parameters` is unspecified).
[[nodiscard]] std::string read_query(std::string_view query, std::vector<query_parameter>& parameters);

// Percent-decodes `text` ('+' a blank) into `into`; false at a '%' not
// followed by two hexadecimal digits, with `bad` set to the three bytes from it.
bool percent_decode(std::string_view text, std::string& into, std::string_view& bad);
