#include "table/string_room.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// From 1,000 bytes of room, 1,500 more than doubles nothing: the string gets
// 1,500, where reserve alone gives 2,000 (a 64 MiB line limit reached from
// 62 MiB would take 124 MiB).
TEST(ReserveExactly, GivesTheRoomAskedForAndKeepsTheBytes) {
  std::string text;
  text.reserve(1000);
  text.assign(900, 'x');
  text += "end";
  ASSERT_EQ(text.capacity(), 1000u);
  reserve_exactly(text, 1500);
  EXPECT_EQ(text.capacity(), 1500u);
  EXPECT_EQ(text, std::string(900, 'x') + "end");
  reserve_exactly(text, 1200);  // room enough already: nothing moves
  EXPECT_EQ(text.capacity(), 1500u);
}

}  // namespace
