/*
 * Checks take_option_value against a table of word lists, comparing the return value, the text
 * taken and where the index ends.
 */
#include "cli/option_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OptionValue, AfterTheEqualsOrTheNextWord) {
  struct Case {
    std::vector<const char*> words;  // the option at 0
    bool taken;
    const char* value;
    int next;  // where i stands after
  };
  const Case cases[] = {
      {{"--days=7", "8"}, true, "7", 0},
      {{"--days", "7"}, true, "7", 1},
      {{"--days="}, true, "", 0},
      {{"--days=a=b"}, true, "a=b", 0},
      {{"--days", "--flow"}, true, "--flow", 1},  // the next word, whatever it is
      {{"--days"}, false, "", 0},
      {{"-o", "out.csv"}, true, "out.csv", 1},
  };
  for (const Case& c : cases) {
    // Starts on the option itself, so an end at 1 means the following word was taken, and 0 that
    // the value was in the same word or missing.
    int i = 0;
    std::string_view value;
    const bool taken = take_option_value(static_cast<int>(c.words.size()), c.words.data(), i, value);
    EXPECT_EQ(taken, c.taken) << c.words[0];
    EXPECT_EQ(value, c.value) << c.words[0];
    EXPECT_EQ(i, c.next) << c.words[0];
  }
}

}  // namespace
