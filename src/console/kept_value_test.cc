/*
 * Checks that a kept_value hands on what was appended, in order and in lower case, wherever the
 * bytes were held. Small memory limits force them through the temporary file; handed_on joins the
 * pieces again.
 */
#include "console/kept_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct collector final : piece_sink {
  std::string collected;
  void put(std::string_view piece) override { collected.append(piece); }
};

std::string handed_on(const kept_value& kept) {
  collector sink;
  kept.put_pieces(sink);
  return sink.collected;
}

TEST(KeptValue, HandsOnEverythingInOrderInLowerCase) {
  struct Case {
    const char* name;
    std::size_t memory_limit;
    std::vector<std::string> appended;
    std::string want;
  };
  std::string long_mixed;
  for (int i = 0; i < 50000; ++i) long_mixed += static_cast<char>("Aa0Zz9e.E+-"[i % 11]);
  std::string long_lowered = long_mixed;
  for (char& c : long_lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  // Memory moves out only when more arrives after it is full, so "ABC" at limit 3 stays in memory.
  // The long case spills 24 times, 98304 bytes, more than put_pieces reads in one block.
  const Case cases[] = {
      {"nothing", 4, {}, ""},
      {"within memory", 100, {"1E5", "000X"}, "1e5000x"},
      {"through the file", 4, {"1E5", "000X"}, "1e5000x"},
      {"one byte in memory", 1, {"AB", "", "C"}, "abc"},
      {"exactly the limit", 3, {"ABC"}, "abc"},
      {"letters beyond Z and before A kept", 2, {"@[`{", "Zz"}, "@[`{zz"},
      {"long, spilled many times", 4096, {long_mixed, long_mixed}, long_lowered + long_lowered},
  };
  for (const Case& c : cases) {
    kept_value kept(c.memory_limit);
    for (const std::string& part : c.appended) kept.append(part);
    EXPECT_EQ(handed_on(kept), c.want) << c.name;
  }
}

TEST(KeptValue, ClearForgetsTheFileToo) {
  kept_value kept(2);
  // At limit 2 this leaves "1234" in the file and "5" in memory, so clear() has both to forget.
  kept.append("12345");
  kept.clear();
  kept.append("6E");
  EXPECT_EQ(handed_on(kept), "6e");
}

}  // namespace
