#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "io/streams.h"

// Byte devices in memory, for tests and fuzz targets: input from a string,
// handed out at most `chunk` bytes a read, and output kept in a string, with
// room for at most `room` bytes before a write fails. The service builds
// its answers in a memory_output too (with room for any).

class memory_input final : public input_device {
 public:
  explicit memory_input(std::string bytes, std::size_t chunk = 1 << 20) : bytes_(std::move(bytes)), chunk_(chunk) {}
  long read(char* into, std::size_t most) override {
    if (at_ == bytes_.size()) return fail_at_end_ ? -1 : 0;
    std::size_t take = bytes_.size() - at_;
    if (take > most) take = most;
    if (take > chunk_) take = chunk_;
    std::memcpy(into, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }
  void fail_at_end() { fail_at_end_ = true; }
  std::size_t consumed() const { return at_; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  bool fail_at_end_ = false;
};

class memory_output final : public output_device {
 public:
  explicit memory_output(std::size_t room = std::string::npos) : room_(room) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    done = count;
    if (bytes.size() + count > room_) done = room_ - bytes.size();
    bytes.append(from, done);
    ++writes;
    return done == count;
  }
  std::string bytes;
  std::size_t writes = 0;

 private:
  std::size_t room_;
};
