#include "io/descriptor_devices.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until `fd` is ready for `events`. A hang-up or an error condition
// also ends the wait: the read or write tried next reports it. False, with
// errno set, when the wait itself fails.
bool wait_until_ready(int fd, short events) {
  for (;;) {
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool descriptor_input::wait_for_input() {
  for (;;) {
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (watched[1].revents != 0) {
      errno = EINTR;
      return false;
    }
    // Readable, at its end, or failed: the read tells which.
    return true;
  }
}

long descriptor_input::read(char* into, std::size_t most) {
  for (;;) {
    if (wake_ >= 0 && !wait_for_input()) {
      error = errno;
      return -1;
    }
    const ssize_t got = ::read(fd_, into, most);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (would_block(errno) && (wake_ >= 0 || wait_until_ready(fd_, POLLIN))) continue;
    error = errno;
    return -1;
  }
}

bool descriptor_input::may_wait() {
  pollfd watched{fd_, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready == 0;
}

bool descriptor_output::write(const char* from, std::size_t count, std::size_t& done) {
  done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd_, from + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && would_block(errno) && wait_until_ready(fd_, POLLOUT)) {
      continue;
    } else {
      // A write that takes nothing without an error would loop for ever.
      error = put < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}
