/*
 * Queues bytes first in, first out, over a ring in memory and a scratch file. Added bytes go to
 * the ring until a piece would pass the limit, then to the file for as long as it holds any, so
 * the ring's bytes are older than the file's and are taken first. Nothing here locks: calls on one
 * store must not overlap.
 */
#include "serve/body_store.h"

#include <algorithm>
#include <cstring>

namespace {

// The ring's first size: it grows by doubling, up to the memory limit.
constexpr std::size_t first_ring_size = std::size_t{256} << 10;

}  // namespace

std::string body_store::add(const char* bytes, std::size_t count) {
  if (count == 0) return {};
  // A piece is not split: with a limit of 4 and 3 bytes held, 4 more go whole to the file.
  if (in_file_ > 0 || in_memory_ + count > memory_limit_) return add_to_file(bytes, count);
  make_room(count);
  const std::size_t tail = (head_ + in_memory_) % ring_.size();
  const std::size_t first = std::min(count, ring_.size() - tail);
  std::memcpy(ring_.data() + tail, bytes, first);
  std::memcpy(ring_.data(), bytes + first, count - first);
  in_memory_ += count;
  return {};
}

// Room in the ring for `count` more bytes (within the limit): a larger ring,
// its bytes from its start.
void body_store::make_room(std::size_t count) {
  const std::size_t needed = in_memory_ + count;
  if (needed <= ring_.size()) return;
  std::size_t size = std::max(first_ring_size, ring_.size());
  while (size < needed) size *= 2;
  // With a limit of 300000, the ring grows from 262144 bytes to 300000, not to 524288.
  std::vector<char> larger(std::min(size, std::max(memory_limit_, needed)));
  const std::size_t first = std::min(in_memory_, ring_.size() - head_);
  if (first > 0) std::memcpy(larger.data(), ring_.data() + head_, first);
  if (in_memory_ > first) std::memcpy(larger.data() + first, ring_.data(), in_memory_ - first);
  ring_.swap(larger);
  head_ = 0;
}

std::string body_store::add_to_file(const char* bytes, std::size_t count) {
  if (!file_.is_open()) {
    if (std::string why = file_.open(directory_); !why.empty()) return why;
  }
  // Counted only once written, so a failed write leaves what is held unchanged.
  if (std::string why = file_.write_at(bytes, count, file_from_ + in_file_); !why.empty()) return why;
  in_file_ += count;
  return {};
}

long body_store::take(char* into, std::size_t most, std::string& why) {
  if (in_memory_ > 0) {
    // One call does not go on from the ring to the file, so a count below `most` does not mean the
    // store is empty.
    const std::size_t count = std::min(most, in_memory_);
    const std::size_t first = std::min(count, ring_.size() - head_);
    std::memcpy(into, ring_.data() + head_, first);
    std::memcpy(into + first, ring_.data(), count - first);
    head_ = (head_ + count) % ring_.size();
    in_memory_ -= count;
    if (in_memory_ == 0) head_ = 0;
    return static_cast<long>(count);
  }
  if (in_file_ == 0) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, in_file_));
  why = file_.read_at(into, count, file_from_);
  if (!why.empty()) return -1;
  file_from_ += count;
  in_file_ -= count;
  if (in_file_ == 0) {
    // Emptied: the next bytes go to memory again, and the file's room back.
    file_from_ = 0;
    file_.clear();
  }
  return static_cast<long>(count);
}
