/*
 * Checks the radix heap and its key function on three levels: the order of the keys for chosen
 * floats, a short sequence of pushes and pops worked by hand, and long pseudo-random runs compared
 * pop by pop with a std::priority_queue. The random seed is fixed, so a failing step comes back on
 * the next run.
 */
#include "basin/level_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <queue>
#include <vector>

namespace {

TEST(LevelKey, KeepsTheOrderOfTheValuesAndJoinsTheZeros) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float least = std::numeric_limits<float>::denorm_min();
  // Rising order; each key above the one before.
  const float rising[] = {-inf, -3.4e38f, -1.0f, -least, 0.0f, least, 1e-38f, 1.0f, 1.0000001f, 3.4e38f, inf};
  for (std::size_t i = 1; i < std::size(rising); ++i) {
    EXPECT_LT(level_key(rising[i - 1]), level_key(rising[i])) << rising[i - 1] << " " << rising[i];
  }
  EXPECT_EQ(level_key(-0.0f), level_key(0.0f));
  EXPECT_EQ(level_key(0.0f), 0x80000000u);
}

TEST(LevelQueue, TakesTheLeastKeyFirstAsTheExampleSays) {
  level_queue queue;
  queue.push(5, 7);
  queue.push(3, 8);
  EXPECT_EQ(queue.pop(), 8u);
  // 4 differs from the last key, 3, first in bit 2, so it joins 5 in bucket 3; the next pop has to
  // part them, 4 to bucket 0 and 5 to bucket 1.
  queue.push(4, 9);
  EXPECT_EQ(queue.pop(), 9u);
  EXPECT_EQ(queue.pop(), 7u);
  EXPECT_TRUE(queue.empty());
}

// Against a binary heap, on the fill's pattern: each key pushed is at least
// the last one taken; keys drawn close together (many equal) and far apart.
TEST(LevelQueue, AgreesWithABinaryHeapOnMonotoneKeys) {
  for (const std::uint32_t spread : {1u, 4u, 1000u, 1u << 20, 0xFFFFFFFFu}) {
    level_queue queue;
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> heap;
    // Indexed by cell number, so a popped cell gives back its key. Keys are compared, not cells,
    // because equal keys may come out in either order.
    std::vector<std::uint32_t> key_of;
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    auto random = [&state] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<std::uint32_t>(state >> 11);
    };
    std::uint32_t last = 0;
    for (int step = 0; step < 20000; ++step) {
      if (heap.empty() || random() % 3 != 0) {
        const std::uint64_t above = spread == 0xFFFFFFFFu ? random() : random() % spread;
        // Added in 64 bits and capped, since a sum wrapped past 32 bits would fall below the last
        // key taken.
        const std::uint32_t key = static_cast<std::uint32_t>(std::min<std::uint64_t>(last + above, 0xFFFFFFFFu));
        queue.push(key, static_cast<std::uint32_t>(key_of.size()));
        key_of.push_back(key);
        heap.push(key);
      } else {
        ASSERT_FALSE(queue.empty());
        last = key_of[queue.pop()];
        ASSERT_EQ(last, heap.top()) << "spread " << spread << " step " << step;
        heap.pop();
      }
      ASSERT_EQ(queue.size(), heap.size());
    }
  }
}

}  // namespace
