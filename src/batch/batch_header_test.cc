/*
 * Checks how a batch header is read, from column names to a layout or a refusal with its exact
 * message. Most tests run a table of cases through read_header(), building a column_mapping from
 * "role=NAME" texts first where the case needs one. Others try the mapping's own rules, the rows'
 * fields under nameless columns, and the lookup of role names. The messages are compared whole, so
 * a change of wording in the header code has to be made here too.
 */
#include "batch/batch_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t absent = header_layout::absent;

// One header, already split into names, and what read_header() should make of it. The message
// decides which members count: when it is empty, places and kept are compared, and when it is not,
// they are left empty and only the message and the problem are.
struct HeaderCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<const char*> mapping;  // "role=NAME", each taken in turn
  char delimiter;
  std::string message;              // empty: usable
  std::vector<std::size_t> places;  // site_id ... pct_region3, when usable
  std::vector<std::size_t> kept;
  file_problem problem = file_problem::none;
};

// Usable headers come first, then the refused ones. In the mapped case, area=DA_SQMI puts the area
// role at column 2, and the column called "area" at 4 is kept as an ordinary one. A delimiter is
// suggested only if splitting by it would find all the missing columns: "site_id;region" beside
// "area" still lacks slope, so that message ends without a hint. A list of names stops after 12,
// as the 14-name header shows.
const std::vector<HeaderCase> header_cases = {
    {"every role by its own name, in another order",
     {"stream", "precip", "slope", "area", "region", "site_id", "pct_region1", "pct_region2", "pct_region3"},
     {},
     ',',
     "",
     {5, 4, 3, 2, 1, 6, 7, 8},
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"no precip, no shares",
     {"site_id", "region", "area", "slope"},
     {},
     ',',
     "",
     {0, 1, 2, 3, absent, absent, absent, absent},
     {0, 1, 2, 3}},
    {"case and blanks around a name",
     {" Site_ID", "REGION\t", "Area", "slope"},
     {},
     ',',
     "",
     {0, 1, 2, 3, absent, absent, absent, absent},
     {0, 1, 2, 3}},
    {"nameless columns are dropped, twice or not",
     {"site_id", "", "region", "area", "slope", " ", ""},
     {},
     ',',
     "",
     {0, 2, 3, 4, absent, absent, absent, absent},
     {0, 2, 3, 4}},
    {"a mapping, matched ignoring case; the role's own name is then another column",
     {"ID", "region", "da_sqmi", "slope", "area"},
     {"area=DA_SQMI", "site_id=id"},
     ',',
     "",
     {0, 1, 2, 3, absent, absent, absent, absent},
     {0, 1, 2, 3, 4}},
    {"a mapped share",
     {"site_id", "region", "area", "slope", "R2"},
     {"pct_region2=R2"},
     ',',
     "",
     {0, 1, 2, 3, absent, absent, 4, absent},
     {0, 1, 2, 3, 4}},

    {"one column missing, the found ones listed",
     {"site_id", "region", "area"},
     {},
     ',',
     "the header lacks the column slope; it has the columns \"site_id\", \"region\", \"area\"",
     {},
     {},
     file_problem::columns_missing},
    {"a mapped column missing",
     {"site_id", "region", "area", "slope"},
     {"area=DA"},
     ',',
     "the header lacks the column DA (area, by --column); it has the columns \"site_id\", \"region\", \"area\", "
     "\"slope\"",
     {},
     {},
     file_problem::columns_missing},
    {"nothing but nameless columns",
     {"", " "},
     {},
     ',',
     "the header lacks the columns site_id, region, area, slope; it has no named column",
     {},
     {},
     file_problem::columns_missing},
    {"a wide header is listed in part",
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"},
     {},
     ',',
     "the header lacks the columns site_id, region, area, slope; it has the columns \"a\", \"b\", \"c\", \"d\", "
     "\"e\", \"f\", \"g\", \"h\", \"i\", \"j\", \"k\", \"l\", ... (14 in all)",
     {},
     {},
     file_problem::columns_missing},
    {"semicolons",
     {"site_id;region;area;slope;precip"},
     {},
     ',',
     "the header lacks the columns site_id, region, area, slope; it has the column "
     "\"site_id;region;area;slope;precip\"; --delimiter ';' would find them",
     {},
     {},
     file_problem::columns_missing},
    {"tabs, with a mapped name among them",
     {"ID\tregion\tarea\tslope"},
     {"site_id=id"},
     ';',
     "the header lacks the columns id (site_id, by --column), region, area, slope; it has the column "
     "\"ID\tregion\tarea\tslope\"; --delimiter tab would find them",
     {},
     {},
     file_problem::columns_missing},
    {"commas read with the semicolon",
     {"site_id,region,area,slope"},
     {},
     ';',
     "the header lacks the columns site_id, region, area, slope; it has the column \"site_id,region,area,slope\"; "
     "--delimiter , would find them",
     {},
     {},
     file_problem::columns_missing},
    {"semicolons that would not find them all: no hint",
     {"site_id;region", "area"},
     {},
     ',',
     "the header lacks the columns site_id, region, slope; it has the columns \"site_id;region\", \"area\"",
     {},
     {},
     file_problem::columns_missing},
    {"a name twice",
     {"site_id", "region", "area", "slope", "area"},
     {},
     ',',
     "column \"area\" appears twice in the header",
     {},
     {},
     file_problem::name_twice},
    {"a name twice but for its case",
     {"site_id", "region", "area", "slope", "x", "X "},
     {},
     ',',
     "columns \"x\" and \"X \" are the same name (names match ignoring case and the blanks around them)",
     {},
     {},
     file_problem::name_twice},
    {"a result column",
     {"site_id", "region", "area", "slope", "Note"},
     {},
     ',',
     "column \"Note\" is the name of a result column",
     {},
     {},
     file_problem::result_column},
};

TEST(BatchHeader, Headers) {
  for (const HeaderCase& c : header_cases) {
    SCOPED_TRACE(c.what);
    // A new mapping for each case, because take() adds to what was taken before.
    column_mapping mapping;
    // The assignments must be accepted, or the case would test a different mapping from the one it
    // lists.
    for (const char* assignment : c.mapping) ASSERT_EQ(mapping.take(assignment), "");
    header_rules rules;
    rules.mapping = &mapping;
    rules.delimiter = c.delimiter;
    header_layout layout;
    const header_refusal refusal = read_header(c.names, rules, layout);
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.problem, c.problem);
    // A refused header has no layout worth comparing, so the case ends here.
    if (!c.message.empty()) continue;
    EXPECT_EQ(layout.width, c.names.size());
    // Copied into a vector because the layout holds a fixed array; roles the header lacks must
    // show as absent.
    EXPECT_EQ(std::vector<std::size_t>(layout.places.begin(), layout.places.end()), c.places);
    EXPECT_EQ(layout.kept, c.kept);
    // Stops the test on a wrong size, since the loop below indexes kept_names by the expected
    // count.
    ASSERT_EQ(layout.kept_names.size(), c.kept.size());
    // Kept names stay as the header spells them: " Site_ID" keeps its blank and capitals although
    // it matched site_id.
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(layout.kept_names[i], c.names[c.kept[i]]);
  }
}

TEST(BatchHeader, JsonLinesHasNoDelimiterToSuggestAndItsKeysMustDiffer) {
  header_rules rules;
  // Without a mapping the roles go by their own names. The same kind of header read as CSV gets
  // the hint "--delimiter ';' would find them"; here the message must end after the list of
  // columns.
  rules.csv_input = false;
  header_layout layout;
  EXPECT_EQ(read_header(std::vector<std::string>{"site_id;region;area;slope"}, rules, layout).message,
            "the header lacks the columns site_id, region, area, slope; it has the column "
            "\"site_id;region;area;slope\"");
  rules.json_output = true;
  // Two names whose bytes that are not UTF-8 become the same key; the
  // nameless column between them does not count.
  const header_refusal keys =
      read_header(std::vector<std::string>{"site_id", "region", "area", "slope", "", "a\xFF", "a\xFE"}, rules, layout);
  // The two names stand at places 5 and 6 counted from 0, and the message counts from 1. The
  // dropped column at place 4 still counts in that numbering. Both bad bytes turn into U+FFFD,
  // written here as its three UTF-8 bytes, so both keys read the same.
  EXPECT_EQ(keys.message,
            "columns 6 and 7 become the same JSON key \"a\xEF\xBF\xBD\" (bytes that are not UTF-8 become U+FFFD)");
  EXPECT_EQ(keys.problem, file_problem::json_keys);
}

// A first name that is a missing column after U+FEFF: a second byte order
// mark when the reader dropped a first, else one; a name that is no missing
// column gets no note.
TEST(BatchHeader, AByteOrderMarkBeforeTheFirstName) {
  struct Case {
    std::vector<std::string> names;
    std::vector<const char*> mapping;
    bool mark_dropped;
    std::string message;
  };
  // U+FEFF in UTF-8.
  const std::string mark = "\xEF\xBB\xBF";
  // The second case has two marks and a blank before "Region", and the name is still recognised
  // behind them. The third names the column "id", as the mapping spells it, while the list of
  // columns keeps the header's "ID". In the last, "stream" is not one of the missing columns, so
  // the mark before it goes unmentioned.
  const Case cases[] = {
      {{mark + "site_id", "region", "area", "slope"},
       {},
       true,
       "the header lacks the column site_id (the first name begins with a second byte order mark, U+FEFF, before "
       "site_id: save the file with one byte order mark at most); it has the columns \"" +
           mark + "site_id\", \"region\", \"area\", \"slope\""},
      {{mark + mark + " Region", "site_id", "area", "slope"},
       {},
       false,
       "the header lacks the column region (the first name begins with a byte order mark, U+FEFF, before region); "
       "it has the columns \"" +
           mark + mark + " Region\", \"site_id\", \"area\", \"slope\""},
      {{mark + "ID", "region", "area", "slope"},
       {"site_id=id"},
       true,
       "the header lacks the column id (site_id, by --column) (the first name begins with a second byte order "
       "mark, U+FEFF, before id: save the file with one byte order mark at most); it has the columns \"" +
           mark + "ID\", \"region\", \"area\", \"slope\""},
      {{mark + "stream", "region", "area"},
       {},
       true,
       "the header lacks the columns site_id, slope; it has the columns \"" + mark + "stream\", \"region\", \"area\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    column_mapping mapping;
    for (const char* assignment : c.mapping) ASSERT_EQ(mapping.take(assignment), "");
    header_rules rules;
    rules.mapping = &mapping;
    // Chooses the wording only: true makes it "a second byte order mark" with the advice on saving
    // the file, false plain "a byte order mark".
    rules.mark_dropped = c.mark_dropped;
    header_layout layout;
    const header_refusal refusal = read_header(c.names, rules, layout);
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.problem, file_problem::columns_missing);
  }
  // Not missing: the second mark stays in a name the output keeps.
  header_rules rules;
  header_layout layout;
  // The four required columns are found at places 1 to 4, so the marked name is just one more
  // column to keep.
  EXPECT_EQ(read_header(std::vector<std::string>{mark + "stream", "site_id", "region", "area", "slope"}, rules, layout)
                .problem,
            file_problem::none);
}

// Two checks share the work. take() judges one assignment as it arrives: the role's name, the
// missing column name, a role given twice. conflict() judges the finished mapping, where two roles
// may not read the same column.
TEST(BatchHeader, ColumnMappings) {
  struct Case {
    std::vector<const char*> taken;  // all but the last taken without a word
    std::string last;                // what taking the last says, or else the conflict
  };
  // Role names must match exactly, so "Area" is refused, but column names are compared ignoring
  // case, so x and X conflict. "area=slope" alone conflicts with slope's own name; adding
  // "slope=CSL" settles it in either order, which is why the conflict can't be reported by take().
  // Only the first '=' separates, so "area=a=b" names the column "a=b".
  const Case cases[] = {
      {{"area=DA_SQMI"}, ""},
      {{"area= DA SQMI "}, ""},
      {{"acres=DA"},
       "\"acres\" is not a column the batch reads: site_id, region, area, slope, precip, pct_region1, pct_region2, "
       "pct_region3"},
      {{"Area=DA"},
       "\"Area\" is not a column the batch reads: site_id, region, area, slope, precip, pct_region1, "
       "pct_region2, pct_region3"},
      {{"area"}, "\"area\" needs a name: --column area=NAME"},
      {{"area= "}, "\"area\" needs a name: --column area=NAME"},
      {{"area=A", "area=B"}, "area is given twice"},
      {{"slope=x", "area=X"}, "area and slope would both read the column X"},
      {{"area=slope"}, "area and slope would both read the column slope"},
      {{"slope=CSL", "area=slope"}, ""},
      {{"area=slope", "slope=CSL"}, ""},
      {{"area=a=b"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken.back());
    column_mapping mapping;
    // The earlier assignments must pass, so that the text compared below can come only from the
    // last one or from the conflict.
    for (std::size_t i = 0; i + 1 < c.taken.size(); ++i) ASSERT_EQ(mapping.take(c.taken[i]), "");
    std::string said = mapping.take(c.taken.back());
    // Asked only when the last assignment was accepted; otherwise its own message is the one
    // expected.
    if (said.empty()) said = mapping.conflict();
    EXPECT_EQ(said, c.last);
  }
  column_mapping mapping;
  ASSERT_EQ(mapping.take("area= DA SQMI "), "");
  // Blanks around the name are trimmed and those inside it stay; slope, which was not mapped,
  // answers with its own name.
  EXPECT_EQ(mapping.name_of(input_role::area), "DA SQMI");
  EXPECT_EQ(mapping.name_of(input_role::slope), "slope");
  ASSERT_EQ(mapping.take("precip=a=b"), "");
  EXPECT_EQ(mapping.name_of(input_role::precip), "a=b");
}

TEST(BatchHeader, FieldsUnderNamelessColumns) {
  header_rules rules;
  header_layout layout;
  // The rows below all use this one layout. It keeps columns 0, 2, 3 and 4 of 6, so only fields 1
  // and 5 can raise a problem, reported as columns 2 and 6.
  ASSERT_EQ(read_header(std::vector<std::string>{"site_id", "", "region", "area", "slope", ""}, rules, layout).problem,
            file_problem::none);
  struct Case {
    std::vector<std::string_view> fields;
    std::string problem;
  };
  // A blank and "NA" both count as empty. " note " is reported without its blanks. The last row
  // ends before column 6, and the fields it lacks are no problem here.
  const Case cases[] = {
      {{"A", "", "3", "100", "10", ""}, ""},
      {{"A", " ", "3", "100", "10", "NA"}, ""},
      {{"A", "x", "3", "100", "10", ""}, "column 2 has no name in the header, yet holds \"x\""},
      {{"A", "", "3", "100", "10", " note "}, "column 6 has no name in the header, yet holds \"note\""},
      {{"A", "", "3"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nameless_content(c.fields, layout), c.problem);
}

TEST(BatchHeader, RoleNames) {
  for (std::size_t r = 0; r < role_count; ++r) {
    // Goes through all the roles, so a name out of step with the enum's order fails here.
    EXPECT_EQ(role_named(role_names[r]), static_cast<input_role>(r));
  }
  // Unlike a header's names, a role's name is matched with its case. folded() is what lets "
  // Region\t" match region in a header: it drops the blanks around a name and lowers its letters.
  EXPECT_EQ(role_named("Area"), std::nullopt);
  EXPECT_EQ(folded(" Region\t"), "region");
}

}  // namespace
