#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "console/diagnostics.h"

// The characters of one typed value, kept while it is scanned through the
// pieces of a long line, for the message of diagnostic 171 or 176; letters
// are kept in lower case. A value may be any length, so memory holds at most
// `memory_limit` bytes of it: each time that fills, the bytes move on to an
// unlinked temporary file. Should no such file be available, the value stays
// in memory instead: the message is always whole.
//   kept_value kept(4); kept.append("1E5"); kept.append("000X");
//   kept.put_pieces(sink) hands on "1e5000x" (the first 4 bytes from the file)
class kept_value final : public long_insert {
 public:
  explicit kept_value(std::size_t memory_limit = std::size_t{1} << 20) : memory_limit_(memory_limit) {}
  ~kept_value();
  kept_value(const kept_value&) = delete;
  kept_value& operator=(const kept_value&) = delete;

  void append(std::string_view chars);
  // Forgets everything kept, the temporary file included.
  void clear();

  void put_pieces(piece_sink& sink) const override;

 private:
  void spill();

  std::size_t memory_limit_;
  std::string held_;          // the bytes after those in the file
  int file_ = -1;             // the temporary file, once there is one
  std::size_t in_file_ = 0;   // bytes written to it, from its start
  bool file_failed_ = false;  // it could not be made or written: memory only
};
