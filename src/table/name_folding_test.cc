#include "table/name_folding.h"

#include <gtest/gtest.h>

namespace {

TEST(NameFolding, FoldedDropsBlanksAndLowersAsciiOnly) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {" Region\t", "region"},
      {"SITE_ID", "site_id"},
      {"\t \t", ""},
      {"a b", "a b"},
      // Only ASCII letters change: "É" (C3 89) stays as it is.
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
      {"Text/CSV ", "text/csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(folded(c.name), c.key) << c.name;
}

TEST(NameFolding, NamesMatchTrimsTheNameOnly) {
  struct Case {
    const char* name;
    const char* wanted;
    bool match;
  };
  const Case cases[] = {
      {" Date ", "date", true},
      {"date", "DATE", true},
      {"Flow\t", "fLoW", true},
      {"date", " date", false},
      {"dates", "date", false},
      {"dat", "date", false},
      {"", "", true},
      {"  ", "", true},
      {"d@te", "d`te", false},
      // '@' and '`' sit next to 'A' and 'a'; '[' and '{' next to 'Z' and 'z'.
      {"[", "{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_match(c.name, c.wanted), c.match) << c.name << " ~ " << c.wanted;
}

}  // namespace
