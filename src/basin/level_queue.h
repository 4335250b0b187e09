#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// The depression fill's queue of cells above the level it has reached,
// lowest first: a radix heap (Ahuja, Mehlhorn, Orlin and Tarjan 1990) over
// integer keys. It serves a queue whose keys never fall below the last key
// taken, as the fill's do (a cell goes in above the level of the cell that
// reached it); a push is then a bit scan and an append, and each cell moves
// down between buckets at most 32 times over its stay, most only once or
// twice, where a binary heap compares about twice the logarithm of its
// length at every push and pop. Cells of equal keys come out in no stated
// order. Memory: 8 bytes a queued cell, in 33 vectors that keep their room.

// The key of an elevation (not NaN): unsigned integers in the order of the
// values. -0.0 and +0.0 are one value, and have the key of +0.0.
//   level_key(-1.0f) < level_key(-0.0f) == level_key(0.0f) < level_key(1e-45f)
inline std::uint32_t level_key(float z) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(z);
  if (bits == 0x80000000u) return 0x80000000u;  // -0.0 as +0.0
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

class level_queue {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Queues `cell` with `key`, which must not be below the last key taken.
  //   push(5, 7); push(3, 8); pop() -> 8; push(4, 9); pop() -> 9; pop() -> 7
  void push(std::uint32_t key, std::uint32_t cell) {
    buckets_[bucket(key)].push_back(std::uint64_t{key} << 32 | cell);
    ++size_;
  }

  // Takes a cell of the least key; the queue must not be empty.
  std::uint32_t pop() {
    if (buckets_[0].empty()) refill();
    const std::uint64_t entry = buckets_[0].back();
    buckets_[0].pop_back();
    --size_;
    return static_cast<std::uint32_t>(entry);
  }

 private:
  // Keys equal to last_ in bucket 0; otherwise in the bucket of the highest
  // bit in which they differ from it, plus one.
  std::size_t bucket(std::uint32_t key) const { return static_cast<std::size_t>(std::bit_width(key ^ last_)); }
  void refill();

  std::uint32_t last_ = 0;
  std::size_t size_ = 0;
  std::array<std::vector<std::uint64_t>, 33> buckets_;
};
