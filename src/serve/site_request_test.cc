/*
 * Table-driven tests of the two readers that turn a client's text into site_request values. A
 * table row holds the input and either the exact fault or the sites to be read; the loop compares
 * the fault first and goes on to the sites only when none is expected. given_of reduces a site to
 * a map of the fields that were given, so that whole sites can be compared at once. Query text
 * passes through read_query on its way to site_from_query, while a JSON body goes to
 * sites_from_json as it is.
 */
#include "serve/site_request.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using texts = std::map<std::string, std::string>;

// A field is in the map only when its given flag is set: "slope=" yields the entry slope with an
// empty text, while a query without slope yields no entry. extrapolate and refusal are not in the
// map, so the tests compare them on their own.
texts given_of(const site_request& site) {
  texts out;
  for (std::size_t i = 0; i < site_field_names.size(); ++i) {
    if (site.given[i]) out[std::string(site_field_names[i])] = site.texts[i];
  }
  return out;
}

std::vector<query_parameter> parameters(std::string_view query) {
  std::vector<query_parameter> out;
  // An empty string from read_query means that it read the query. This is EXPECT and not ASSERT
  // because ASSERT needs a function that returns void; after a failure the case still runs, with
  // whatever `out` holds.
  EXPECT_EQ(read_query(query, out), "");
  return out;
}

// Where `fault` is not empty, `fields` and `extrapolate` are not compared, and the rows leave them
// at {} and false.
struct QuerySiteCase {
  std::string query;
  texts fields;
  bool extrapolate;
  std::string fault;      // empty: read
  std::string parameter;  // the one named by the fault
};

// Names and markers are matched by case: "None" and "null" are kept as given, "none" is not a
// number, and "Region" is no parameter. The text is kept as sent, so 1e39, beyond the largest
// float of about 3.4e38, stays "1e39". A repeated parameter is a fault even when both values
// agree.
const std::vector<QuerySiteCase> query_site_cases = {
    {"region=3&area=100&slope=10", {{"region", "3"}, {"area", "100"}, {"slope", "10"}}, false, "", ""},
    // Out of range, region 4, empty fields, out of float: numbers all the
    // same, for the batch's rules to refuse.
    {"region=4&area=1e39&slope=&precip=-2",
     {{"region", "4"}, {"area", "1e39"}, {"slope", ""}, {"precip", "-2"}},
     false,
     "",
     ""},
    {"site_id=a%26b&region=2.5&extrapolate=true", {{"site_id", "a&b"}, {"region", "2.5"}}, true, "", ""},
    {"pct_region1=60&pct_region3=40&region=",
     {{"pct_region1", "60"}, {"pct_region3", "40"}, {"region", ""}},
     false,
     "",
     ""},
    {"site_id=anything at all 12a", {{"site_id", "anything at all 12a"}}, false, "", ""},
    {"extrapolate=false", {}, false, "", ""},
    {"area=12a", {}, false, "area: \"12a\" is not a number", "area"},
    {"slope=inf", {}, false, "slope: \"inf\" is not a number", "slope"},
    // A missing-value marker, as the batch reads it (an empty field there).
    {"precip=None&area=NA&slope=NaN", {{"precip", "None"}, {"area", "NA"}, {"slope", "NaN"}}, false, "", ""},
    {"region=null", {{"region", "null"}}, false, "", ""},
    {"precip=none", {}, false, "precip: \"none\" is not a number", "precip"},
    {"pct_region2=half", {}, false, "pct_region2: \"half\" is not a number", "pct_region2"},
    {"region=3&region=3", {}, false, "region: the parameter is given twice", "region"},
    {"extrapolate=true&extrapolate=true", {}, false, "extrapolate: the parameter is given twice", "extrapolate"},
    {"extrapolate=1", {}, false, "extrapolate: must be true or false, not \"1\"", "extrapolate"},
    {"Region=3",
     {},
     false,
     "Region: no such parameter (the parameters are site_id, region, area, slope, precip, pct_region1, "
     "pct_region2, pct_region3, extrapolate)",
     "Region"},
};

TEST(SiteFromQuery, TakesEachKnownParameterOnceAsANumber) {
  for (const QuerySiteCase& c : query_site_cases) {
    // A new site for each case, so that no flag or text set by one case is still there in the
    // next.
    site_request site;
    const request_fault fault = site_from_query(parameters(c.query), site);
    // The whole message is compared, so a change of wording in the reader, or a field added to the
    // list of parameters, has to be made in the table too.
    EXPECT_EQ(fault.message, c.fault) << c.query;
    EXPECT_EQ(fault.parameter, c.parameter) << c.query;
    // What a site holds after a fault is not part of what is tested.
    if (!c.fault.empty()) continue;
    EXPECT_EQ(given_of(site), c.fields) << c.query;
    EXPECT_EQ(site.extrapolate, c.extrapolate) << c.query;
  }
}

// `sites` and `refusals` run in parallel: entry i of each belongs to item i of the body. A refused
// site still has its entry in `sites`, with the fields that were kept. With a fault, none of
// `sites`, `refusals` and `many` is compared.
struct JsonCase {
  std::string body;
  std::vector<texts> sites;
  std::vector<std::string> refusals;  // one per site
  bool many;
  std::string fault;
};

// Defined before json_cases, which copies it while being built: within one source file such
// objects are initialized in the order of their definitions. The list is in the order of
// site_field_names, with extrapolate last.
const std::string known_keys =
    "(the keys are site_id, region, area, slope, precip, pct_region1, pct_region2, pct_region3, extrapolate)";

// The first thing wrong in an object decides its refusal: with depth, area 2 and area 3, the
// unknown key is reported and not the repeated one, and area keeps its first value, 2. A null
// member leaves no entry. Byte positions count from 1: in {"area":1,} the comma is byte 10, and
// the closing brace, found where a key should begin, is byte 11.
const std::vector<JsonCase> json_cases = {
    {R"({"region":3,"area":100,"slope":10})", {{{"region", "3"}, {"area", "100"}, {"slope", "10"}}}, {""}, false, ""},
    // A number's text as written: the batch reads 1e2 and 10.50 as a CSV field would hold them.
    {R"({"area":1e2,"slope":10.50,"precip":-0.0,"region":"3"})",
     {{{"area", "1e2"}, {"slope", "10.50"}, {"precip", "-0.0"}, {"region", "3"}}},
     {""},
     false,
     ""},
    {R"({"site_id":7,"region":null,"pct_region1":"60"})", {{{"site_id", "7"}, {"pct_region1", "60"}}}, {""}, false, ""},
    {R"([{"region":1},{},{"area":"5"}])", {{{"region", "1"}}, {}, {{"area", "5"}}}, {"", "", ""}, true, ""},
    {"[]", {}, {}, true, ""},
    {" [ ] ", {}, {}, true, ""},
    {R"( {"site_id":"caf\u00e9 \"x\""} )", {{{"site_id", "caf\xC3\xA9 \"x\""}}}, {""}, false, ""},
    // What the batch would refuse as a row is that site's refusal, the others answered.
    {R"({"area":"abc"})", {{{"area", "abc"}}}, {""}, false, ""},
    {R"([{"area":1},{"slope":"x"}])", {{{"area", "1"}}, {{"slope", "x"}}}, {"", ""}, true, ""},
    {R"({"area":{"value":1}})",
     {{{"area", "{\"value\":1}"}}},
     {"key \"area\" holds an object, not a string, number or null"},
     false,
     ""},
    {R"({"region":true,"site_id":false})", {{{"region", "true"}, {"site_id", "false"}}}, {""}, false, ""},
    {R"({"extrapolate":"yes"})", {{}}, {"key \"extrapolate\" holds a string, not true, false or null"}, false, ""},
    {R"({"extrapolate":[true]})",
     {{}},
     {"key \"extrapolate\" holds an array, not a string, number or null"},
     false,
     ""},
    {R"({"extrapolate":true,"extrapolate":null})",
     {{}},
     {"key \"extrapolate\" appears twice in the object"},
     false,
     ""},
    {R"({"area":1,"area":2})", {{{"area", "1"}}}, {"key \"area\" appears twice in the object"}, false, ""},
    {R"({"depth":1,"area":2,"area":3})",
     {{{"area", "2"}}},
     {"key \"depth\" is not a site field " + known_keys},
     false,
     ""},
    {R"({"Region":3})", {{}}, {"key \"Region\" is not a site field " + known_keys}, false, ""},
    {R"([3,{"area":2},"x",[{}],null,true])",
     {{}, {{"area", "2"}}, {}, {}, {}, {}},
     {"not a JSON object (the array holds one object per site)", "",
      "not a JSON object (the array holds one object per site)",
      "not a JSON object (the array holds one object per site)",
      "not a JSON object (the array holds one object per site)",
      "not a JSON object (the array holds one object per site)"},
     true,
     ""},
    // Only a body that is no object or array of them, or no JSON, is a fault.
    {"3", {}, {}, false, "the body must be a JSON object, or an array of them, not a number"},
    {" \"x\"", {}, {}, false, "the body must be a JSON object, or an array of them, not a string"},
    {"null", {}, {}, false, "the body must be a JSON object, or an array of them, not null"},
    {"false", {}, {}, false, "the body must be a JSON object, or an array of them, not a boolean"},
    {R"({"area":1,})", {}, {}, false, "the body is not JSON: a key that is not a string at byte 11"},
    {R"([{"area":1} {"area":2}])",
     {},
     {},
     true,
     "the body is not JSON: an array without a comma or a closing bracket at byte 13"},
    {R"([{"area":1}, 1.])", {}, {}, true, "the body is not JSON: a number without digits after its point at byte 16"},
    {R"({"area":1} x)", {}, {}, false, "the body is not JSON: text after the body's JSON at byte 12"},
    {"", {}, {}, false, "the body is not JSON: a value missing at the end of the body at byte 1"},
};

TEST(SitesFromJson, ReadsAnObjectOrAnArrayOfThem) {
  for (const JsonCase& c : json_cases) {
    // Adds the body to the message of a failure below, since all cases share the same lines.
    SCOPED_TRACE(c.body);
    std::vector<site_request> sites;
    bool many = false;
    const request_fault fault = sites_from_json(c.body, sites, many);
    EXPECT_EQ(fault.message, c.fault);
    // A fault of the body is not one parameter's, so the name stays empty even when the text
    // breaks next to a known key.
    EXPECT_EQ(fault.parameter, "");
    if (!c.fault.empty()) continue;
    // The number of sites cannot stand in for this flag: "[]" gives no sites and [{...}] may give
    // one, and both are arrays.
    EXPECT_EQ(many, c.many);
    // Collected into vectors and compared whole, so that a wrong number of sites is an ordinary
    // mismatch and no index can run past the end.
    std::vector<texts> got;
    std::vector<std::string> refusals;
    for (const site_request& site : sites) {
      got.push_back(given_of(site));
      refusals.push_back(site.refusal);
    }
    EXPECT_EQ(got, c.sites);
    EXPECT_EQ(refusals, c.refusals);
  }
}

// Only the start of the message is fixed here, so the bodies can cover more kinds of broken text:
// nothing at all, an object or array left open, a trailing comma, a number with a leading zero, a
// second value after the first, and a byte that cannot begin JSON.
TEST(SitesFromJson, TextThatIsNotJsonIsRefusedWithWhereItBreaks) {
  // The list holds C strings, and each becomes a std::string that lives for one turn of the loop,
  // as long as the view passed to the reader is in use.
  for (const std::string body : {"", "{", "{\"area\":1,}", "{\"area\":01}", "[{}", "{} {}", "\xFF"}) {
    std::vector<site_request> sites;
    bool many = false;
    const request_fault fault = sites_from_json(body, sites, many);
    EXPECT_TRUE(fault.message.starts_with("the body is not JSON: ")) << body << ": " << fault.message;
    EXPECT_EQ(fault.parameter, "") << body;
  }
}

// The three items show that a true does not carry over to the sites after it, and that a site
// without the member gets false.
TEST(SitesFromJson, ExtrapolateIsPerSite) {
  std::vector<site_request> sites;
  bool many = false;
  ASSERT_FALSE(sites_from_json(R"([{"extrapolate":true},{"extrapolate":false},{}])", sites, many).faulty());
  // ASSERT ends the test here when the count is wrong, before sites[0] to sites[2] are indexed.
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_TRUE(sites[0].extrapolate);
  EXPECT_FALSE(sites[1].extrapolate);
  EXPECT_FALSE(sites[2].extrapolate);
}

}  // namespace
