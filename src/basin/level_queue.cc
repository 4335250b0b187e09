#include "basin/level_queue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bucket 0 is empty: the least key is in the first bucket that is not. It
// becomes the last key, and that bucket's cells move down to the buckets of
// their differences from it, all below, the least ones to bucket 0.
void level_queue::refill() {
  std::size_t first = 1;
  while (buckets_[first].empty()) ++first;
  std::vector<std::uint64_t>& from = buckets_[first];
  last_ = static_cast<std::uint32_t>(*std::min_element(from.begin(), from.end()) >> 32);
  for (const std::uint64_t entry : from) buckets_[bucket(static_cast<std::uint32_t>(entry >> 32))].push_back(entry);
  from.clear();
}
