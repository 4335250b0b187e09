/*
 * Runs the descriptor devices against real pipes, with a second thread playing the other side. A
 * short sleep in that thread lets the device reach its wait before data, a hang-up, a drain or a
 * wake arrives. The main thread joins it before checking shared results and before the pipe ends
 * close. Failures are provoked by using the wrong end of a pipe.
 */
#include "io/descriptor_devices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A pipe whose two ends are closed when the test ends.
struct pipe_ends {
  int read_end = -1;
  int write_end = -1;
  pipe_ends() {
    int fds[2];
    if (::pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
  }
  ~pipe_ends() {
    close_read();
    close_write();
  }
  // Resetting to -1 lets a test close an end early: the destructor calls this again, and must not
  // close a number the system may have reused.
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

// The current flags are read first and kept, since F_SETFL replaces the whole set.
bool make_non_blocking(int fd) { return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

TEST(DescriptorInput, NonBlockingReadWaitsForDataWrittenLater) {
  pipe_ends ends;
  ASSERT_GE(ends.read_end, 0);
  ASSERT_TRUE(make_non_blocking(ends.read_end));
  std::thread typist([&ends] {
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::write(ends.write_end, "3\n", 2), 2);
  });
  descriptor_input input(ends.read_end);
  char got[16];
  const long count = input.read(got, sizeof got);
  typist.join();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::string(got, 2), "3\n");
  EXPECT_EQ(input.error, 0);
}

TEST(DescriptorInput, NonBlockingReadEndsAtAHangUpWhileWaiting) {
  pipe_ends ends;
  ASSERT_GE(ends.read_end, 0);
  ASSERT_TRUE(make_non_blocking(ends.read_end));
  std::thread typist([&ends] {
    std::this_thread::sleep_for(100ms);
    // The only write end goes away with the pipe still empty, so the waiting read finds end of
    // input instead of data.
    ends.close_write();
  });
  descriptor_input input(ends.read_end);
  char got[16];
  const long count = input.read(got, sizeof got);
  typist.join();
  EXPECT_EQ(count, 0) << "end of input, not a failure";
  EXPECT_EQ(input.error, 0);
}

TEST(DescriptorInput, OtherFailuresKeepTheirErrno) {
  pipe_ends ends;
  ASSERT_GE(ends.write_end, 0);
  descriptor_input input(ends.write_end);  // not open for reading
  char got[16];
  EXPECT_EQ(input.read(got, sizeof got), -1);
  EXPECT_EQ(input.error, EBADF);
}

TEST(DescriptorOutput, WriteToAFullNonBlockingPipeCompletesOnceDrained) {
  pipe_ends ends;
  ASSERT_GE(ends.write_end, 0);
  ASSERT_TRUE(make_non_blocking(ends.write_end));

  // Fill the pipe until it refuses more.
  std::string filler;
  const std::string block(4096, 'f');
  for (;;) {
    const ssize_t put = ::write(ends.write_end, block.data(), block.size());
    if (put < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
      break;
    }
    // Only the count accepted is recorded, so filler equals what the pipe holds even after a
    // partial write.
    filler.append(block, 0, static_cast<std::size_t>(put));
  }

  std::string payload;
  // Far more than a pipe holds by default on Linux (65536 bytes), so the write has to wait
  // repeatedly, not just once. The numbered records make a lost, repeated or reordered piece show
  // in the comparison.
  for (int i = 0; payload.size() < 300000; ++i) payload += "record " + std::to_string(i) + "\r\n";
  std::string drained;
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    char chunk[8192];
    // Stops by count, because the write end stays open and no end of input would come.
    while (drained.size() < filler.size() + payload.size()) {
      const ssize_t got = ::read(ends.read_end, chunk, sizeof chunk);
      if (got <= 0) break;
      drained.append(chunk, static_cast<std::size_t>(got));
    }
  });

  descriptor_output output(ends.write_end);
  std::size_t done = 0;
  const bool ok = output.write(payload.data(), payload.size(), done);
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(done, payload.size());
  EXPECT_EQ(output.error, 0);
  EXPECT_TRUE(drained == filler + payload) << drained.size() << " bytes drained";
}

TEST(DescriptorOutput, OtherFailuresKeepTheirErrnoAndTheCountWritten) {
  pipe_ends ends;
  ASSERT_GE(ends.read_end, 0);
  descriptor_output output(ends.read_end);  // not open for writing
  // A nonzero start shows that write itself sets the count to 0.
  std::size_t done = 7;
  EXPECT_FALSE(output.write("abc", 3, done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(output.error, EBADF);
}

}  // namespace

namespace {

// A read that waits for input ends once the wake pipe is written (as a
// signal handler does), and every later read too, even with input there.
TEST(DescriptorInput, AWakeDescriptorEndsTheWaitAndEveryLaterRead) {
  pipe_ends input_pipe;
  pipe_ends wake;
  ASSERT_GE(input_pipe.read_end, 0);
  ASSERT_GE(wake.read_end, 0);
  descriptor_input input(input_pipe.read_end, wake.read_end);
  char got[16];
  ASSERT_EQ(::write(input_pipe.write_end, "3\n", 2), 2);
  ASSERT_EQ(input.read(got, sizeof got), 2) << "input at hand is read while no wake came";
  std::thread handler([&wake] {
    std::this_thread::sleep_for(100ms);
    // Writes the one terminating null byte of the empty literal; being readable is what counts,
    // not the byte's value.
    ASSERT_EQ(::write(wake.write_end, "", 1), 1);
  });
  EXPECT_EQ(input.read(got, sizeof got), -1);
  handler.join();
  EXPECT_EQ(input.error, EINTR);
  // Both descriptors now have something to read, so -1 here shows that the wake takes precedence
  // over input.
  ASSERT_EQ(::write(input_pipe.write_end, "4\n", 2), 2);
  EXPECT_EQ(input.read(got, sizeof got), -1);
}

}  // namespace
