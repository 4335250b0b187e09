#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/scratch_file.h"

// The bytes of a request's body between the connection that reads them and
// the batch that takes them, in their order: in memory up to `memory_limit`
// bytes, past that in a scratch file (io/scratch_file.h) until the file is
// all taken again; what comes meanwhile goes after what the file holds.
// The file is made only when the memory is full, and given back its room
// each time it is emptied.
//
//   body_store store(4, "/tmp");
//   store.add("abc", 3)          -> ""   in memory: abc
//   store.add("defg", 4)         -> ""   past the limit: defg in the file
//   store.held(), store.in_file() -> 7, 4
//   store.take(into, 5, why)     -> 3, "abc" (the memory first)
//   store.add("h", 1)            -> ""   after "defg", in the file
//   store.take(into, 9, why)     -> 5, "defgh"; the file emptied
//   a scratch file that cannot be made or written: add() says why
//     ("cannot make a temporary file in /nowhere: No such file or directory")
class body_store {
 public:
  body_store(std::size_t memory_limit, std::string directory)
      : memory_limit_(memory_limit), directory_(std::move(directory)) {}

  // Keeps `count` bytes after those held; why it cannot, or empty.
  std::string add(const char* bytes, std::size_t count);
  // Up to `most` of the first bytes held: the count, 0 when none are held,
  // -1 (and `why`) when the file cannot be read.
  long take(char* into, std::size_t most, std::string& why);

  std::uint64_t held() const { return in_memory_ + in_file_; }
  std::uint64_t in_file() const { return in_file_; }

 private:
  void make_room(std::size_t count);
  std::string add_to_file(const char* bytes, std::size_t count);

  const std::size_t memory_limit_;
  const std::string directory_;
  // A ring: in_memory_ bytes from head_, the oldest held.
  std::vector<char> ring_;
  std::size_t head_ = 0;
  std::size_t in_memory_ = 0;
  // in_file_ bytes from file_from_, all of them after the ring's.
  scratch_file file_;
  std::uint64_t file_from_ = 0;
  std::uint64_t in_file_ = 0;
};
