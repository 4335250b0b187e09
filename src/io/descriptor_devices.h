#pragma once
#include <cstddef>

#include "io/streams.h"

// File descriptors as byte devices. A read or write interrupted by a signal
// is retried; on a descriptor in non-blocking mode, one that would block
// waits (poll) until the descriptor is ready and is tried again. A failure
// keeps its errno in `error` for whoever reports it.

// With a `wake` descriptor, every read first waits until either descriptor
// is readable, and once `wake` is (a signal handler wrote to its pipe), the
// read and every later one fail with EINTR instead of reading: a read that
// would wait for input for ever can be stopped, with no window between a
// test of a flag and the read in which the stop could be missed.
//   descriptor_input input(0, wake_read_end);  // then write(wake_write_end, "", 1)
//   input.read(...) -> -1, input.error == EINTR
class descriptor_input final : public input_device {
 public:
  explicit descriptor_input(int fd, int wake = -1) : fd_(fd), wake_(wake) {}
  long read(char* into, std::size_t most) override;
  // Nothing to read at once (poll with no wait); a failed poll says no, and
  // the read tells why.
  bool may_wait() override;
  int error = 0;

 private:
  // False once `wake` is readable (or the wait itself fails, errno set).
  bool wait_for_input();

  int fd_;
  int wake_;
};

class descriptor_output final : public output_device {
 public:
  explicit descriptor_output(int fd) : fd_(fd) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override;
  int error = 0;

 private:
  int fd_;
};
