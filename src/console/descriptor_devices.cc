/*
 * Moves bytes through file descriptors with plain system calls, starting a call again when a
 * signal interrupts it.
 */
#include "console/descriptor_devices.h"

#include <cerrno>
#include <unistd.h>

long descriptor_input::read(char* into, std::size_t most) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, most);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

// Short writes go on from where they stopped; on failure `done` holds the bytes taken, from which
// the writer finds the failed statement.
bool descriptor_output::write(const char* from, std::size_t count, std::size_t& done) {
  done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd_, from + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that takes nothing without an error would loop for ever.
      error = put < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}
