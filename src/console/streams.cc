#include "console/streams.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "console/input_line.h"
#include "console/console_writer.h"

namespace {

class fd_input final : public input_device {
 public:
  explicit fd_input(int fd) : fd_(fd) {}
  long read(char* into, std::size_t most) override {
    for (;;) {
      const ssize_t got = ::read(fd_, into, most);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }

 private:
  int fd_;
};

class fd_output final : public output_device {
 public:
  explicit fd_output(int fd) : fd_(fd) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, from + done, count - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  int fd_;
};

fd_input standard_input{0};
fd_output standard_output{1};
fd_output standard_error{2};

console_streams current{&standard_input, &standard_output, &standard_error, {}};

}  // namespace

void use_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  use_streams({&standard_input, &standard_output, &standard_error,
               {isatty(0) == 1, isatty(1) == 1, isatty(2) == 1}});
}

void use_streams(const console_streams& streams) {
  current = streams;
  reset_console_writer();
  reset_input_lines();
}

const console_streams& streams() { return current; }
