#pragma once
#include <cstddef>

#include "console/streams.h"

// File descriptors as byte devices. A read or write interrupted by a signal
// is retried; on a descriptor in non-blocking mode, one that would block
// waits (poll) until the descriptor is ready and is tried again. A failure
// keeps its errno in `error` for whoever reports it.

class descriptor_input final : public input_device {
 public:
  explicit descriptor_input(int fd) : fd_(fd) {}
  long read(char* into, std::size_t most) override;
  // Nothing to read at once (poll with no wait); a failed poll says no, and
  // the read tells why.
  bool may_wait() override;
  int error = 0;

 private:
  int fd_;
};

class descriptor_output final : public output_device {
 public:
  explicit descriptor_output(int fd) : fd_(fd) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override;
  int error = 0;

 private:
  int fd_;
};
