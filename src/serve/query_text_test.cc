/*
 * Runs read_query over a table of queries, comparing the error text for each and, where none is
 * expected, the decoded pairs in order.
 */
#include "serve/query_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

struct QueryCase {
  std::string query;
  pairs parameters;
  std::string error;  // empty: read
};

// The "%00" row builds its expected value with an explicit length, since a plain literal would end
// at the zero byte and compare as empty.
const std::vector<QueryCase> query_cases = {
    {"", {}, ""},
    {"region=3&area=100", {{"region", "3"}, {"area", "100"}}, ""},
    {"site_id=KL+7%2Fb", {{"site_id", "KL 7/b"}}, ""},
    {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}, ""},
    {"flag", {{"flag", ""}}, ""},
    {"a=", {{"a", ""}}, ""},
    {"a=x=y", {{"a", "x=y"}}, ""},
    {"%61%3D=%3d%26", {{"a=", "=&"}}, ""},  // hexadecimal digits of either case
    {"caf%C3%A9=%00", {{"caf\xC3\xA9", std::string(1, '\0')}}, ""},
    {"a%zz=1", {}, "parameter \"a%zz\": \"%zz\" is not a percent escape (% and two hexadecimal digits)"},
    {"b=1%2", {}, "parameter \"b\": \"%2\" is not a percent escape (% and two hexadecimal digits)"},
    {"c=%", {}, "parameter \"c\": \"%\" is not a percent escape (% and two hexadecimal digits)"},
    {"d=%g0", {}, "parameter \"d\": \"%g0\" is not a percent escape (% and two hexadecimal digits)"},
};

TEST(ReadQuery, DecodesEachPairOrSaysWhatIsWrong) {
  for (const QueryCase& c : query_cases) {
    // Starts with a leftover entry, so that a read_query that appended without clearing would fail
    // even the empty query.
    std::vector<query_parameter> parameters{{"stale", "x"}};
    const std::string error = read_query(c.query, parameters);
    EXPECT_EQ(error, c.error) << c.query;
    // After an error the parameters are unspecified, so only the message is compared.
    if (!c.error.empty()) continue;
    pairs got;
    for (const query_parameter& p : parameters) got.emplace_back(p.name, p.value);
    EXPECT_EQ(got, c.parameters) << c.query;
  }
}

}  // namespace
