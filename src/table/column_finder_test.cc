/*
 * Checks what a reader is told of a header: where each role's column stands and which columns are
 * kept, or the exact words of the refusal. The first test runs a table of headers through
 * find_columns, with a fresh mapping for each; the second gives roles options of their own and
 * also calls lacking_columns directly. Messages are compared in full, so new wording in the finder
 * needs the same change here.
 */
#include "table/column_finder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A reader of points: site_id, x and y, all required.
constexpr std::array<std::string_view, 3> point_roles = {"site_id", "x", "y"};
// Positions in point_roles, since column_rules::required names roles by index.
constexpr std::array<std::size_t, 3> all_three = {0, 1, 2};
constexpr std::size_t absent = column_layout::absent;

// One header and what find_columns must make of it. An empty message doubles as the mark of a
// usable header, so refused cases leave places and kept empty.
struct FinderCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<const char*> mapping;  // "role=NAME", each taken in turn
  bool first_nameless_kept;
  std::string message;              // empty: usable
  std::vector<std::size_t> places;  // when usable
  std::vector<std::size_t> kept;
};

// places is indexed by role, kept runs in header order, and both hold header positions: in the
// first case site_id is at 1, x at 0 and y at 2, and all four columns are kept. Closeness is
// measured without underscores, so "sitid" is one letter from "siteid" and "sit" is three.
const std::vector<FinderCase> finder_cases = {
    {"case and blanks folded", {" X", "Site_ID", "y\t", "note"}, {}, false, "", {1, 0, 2}, {0, 1, 2, 3}},
    {"a nameless first column kept", {"", "site_id", "x", "y"}, {}, true, "", {1, 2, 3}, {0, 1, 2, 3}},
    {"... and dropped where not asked", {"", "site_id", "x", "y"}, {}, false, "", {1, 2, 3}, {1, 2, 3}},
    {"only the first nameless one", {" ", "site_id", "", "x", "y"}, {}, true, "", {1, 3, 4}, {0, 1, 3, 4}},
    {"a mapped name", {"id", "E", "N"}, {"x=e", "y=N", "site_id=ID"}, false, "", {0, 1, 2}, {0, 1, 2}},
    {"a name twice", {"site_id", "x", "y", "x"}, {}, true, "column \"x\" appears twice in the header", {}, {}},
    {"an extra name twice, ignoring case",
     {"site_id", "x", "y", "Note", "note "},
     {},
     true,
     "columns \"Note\" and \"note \" are the same name (names match ignoring case and the blanks around them)",
     {},
     {}},
    {"a reserved name",
     {"site_id", "x", "y", "Q72"},
     {},
     true,
     "column \"Q72\" is the name of a result column",
     {},
     {}},
    {"missing, the found listed",
     {"site_id", "x"},
     {},
     true,
     "the header lacks the column y; it has the columns \"site_id\", \"x\"",
     {},
     {}},
    {"missing, a close name suggested",
     {"Site ID", "x", "y"},
     {},
     true,
     "the header lacks the column site_id; it has the columns \"Site ID\", \"x\", \"y\"; --column 'site_id=Site ID' "
     "would read \"Site ID\" as site_id",
     {},
     {}},
    {"a misspelt name of 4 to 7 letters is close, two letters off is not",
     {"sitid", "x", "y"},
     {},
     true,
     "the header lacks the column site_id; it has the columns \"sitid\", \"x\", \"y\"; --column site_id=sitid would "
     "read \"sitid\" as site_id",
     {},
     {}},
    {"two letters off",
     {"sit", "x", "y"},
     {},
     true,
     "the header lacks the column site_id; it has the columns \"sit\", \"x\", \"y\"",
     {},
     {}},
    {"a mapped name missing, the role's own name close",
     {"site_id", "x", "y_"},
     {"y=north"},
     true,
     "the header lacks the column north (y, by --column); it has the columns \"site_id\", \"x\", \"y_\"",
     {},
     {}},
    {"a name another role takes is not suggested",
     {"site_id", "x", "z"},
     {"y=x_"},
     true,
     "the header lacks the column x_ (y, by --column); it has the columns \"site_id\", \"x\", \"z\"",
     {},
     {}},
    {"the delimiter before a close name",
     {"site_id;x;y"},
     {},
     true,
     "the header lacks the columns site_id, x, y; it has the column \"site_id;x;y\"; --delimiter ';' would find "
     "them",
     {},
     {}},
};

TEST(ColumnFinder, Headers) {
  // In lower case, because a header name is folded before the comparison but a reserved name is
  // taken as it stands: "Q72" meets this entry.
  const std::array<std::string_view, 1> reserved = {"q72"};
  for (const FinderCase& c : finder_cases) {
    SCOPED_TRACE(c.what);
    role_mapping mapping(point_roles, "the points reader");
    // A refused assignment ends the whole test, not just this case.
    for (const char* assignment : c.mapping) ASSERT_EQ(mapping.take(assignment), "");
    column_rules rules;
    rules.mapping = &mapping;
    rules.required = all_three;
    rules.reserved = reserved;
    rules.first_nameless_kept = c.first_nameless_kept;
    column_layout layout;
    const header_refusal refusal = find_columns(c.names, rules, layout);
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.problem == file_problem::none, c.message.empty());
    // find_columns can return halfway through a header and leave the layout partly filled, so it
    // is compared only for a usable one.
    if (!c.message.empty()) continue;
    EXPECT_EQ(layout.places, c.places);
    EXPECT_EQ(layout.kept, c.kept);
    // The sizes must agree before the loop indexes kept_names by the expected count.
    ASSERT_EQ(layout.kept_names.size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(layout.kept_names[i], c.names[c.kept[i]]);
  }
}

TEST(ColumnFinder, OptionsOfTheirOwnAndOptionalRoles) {
  constexpr std::array<std::string_view, 2> record_roles = {"date", "flow"};
  role_mapping mapping(record_roles, "gage");
  mapping.set_option(0, "--date");
  mapping.set_option(1, "--flow");
  ASSERT_TRUE(mapping.take_name(1, " Q "));
  // The refused second name leaves the first in place, trimmed of its blanks.
  EXPECT_FALSE(mapping.take_name(1, "R"));
  EXPECT_EQ(mapping.name_of(1), "Q");
  EXPECT_EQ(mapping.option_for(0, "Datum"), "--date Datum");
  // A role with its own option gets no "role=" before the value. The apostrophe forces quoting: it
  // closes the quotes, adds an escaped apostrophe and opens them again.
  EXPECT_EQ(mapping.option_for(0, "it's"), "--date 'it'\\''s'");
  EXPECT_EQ(mapping.take("stage=S"), "\"stage\" is not a column gage reads: date, flow");

  column_rules rules;
  rules.mapping = &mapping;
  column_layout layout;
  const std::vector<std::string> names = {"Dates", "q"};
  // Nothing required: the roles absent are for the reader to settle.
  ASSERT_EQ(find_columns(names, rules, layout).problem, file_problem::none);
  EXPECT_EQ(layout.places, (std::vector<std::size_t>{absent, 1}));
  const std::array<std::size_t, 1> date = {0};
  // "Dates" is one edit from date, which is what a wanted name of four letters allows.
  EXPECT_EQ(lacking_columns(names, rules, date),
            "the header lacks the column date; it has the columns \"Dates\", \"q\"; --date Dates would read \"Dates\" "
            "as date");
  // Only flow was mapped, so only it is shown with its role and option.
  const std::array<std::size_t, 2> both = {0, 1};
  EXPECT_EQ(lacking_columns(std::vector<std::string>{"when"}, rules, both),
            "the header lacks the columns date, Q (flow, by --flow); it has the column \"when\"");
}

}  // namespace
