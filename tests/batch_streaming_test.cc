// `q7est batch` between two pipes, as in `producer | q7est batch | consumer`:
// each row's result reaches the reader while the input is still open, not
// when a block fills or the input ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Child {
  pid_t pid = -1;
  int to_stdin = -1;
  int from_stdout = -1;
};

// Starts the program with pipes for standard input and output, standard
// error on /dev/null, signals at their defaults as a shell leaves them.
Child start(const std::vector<const char*>& arguments) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Q7EST_BINARY));
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    execv(Q7EST_BINARY, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  child.to_stdin = in[1];
  child.from_stdout = out[0];
  return child;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Reads until `seen` holds `lines` line feeds, the output ends or 20 seconds
// pass (a program that holds its rows back never gets there).
void read_lines(int fd, std::string& seen, long lines) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::count(seen.begin(), seen.end(), '\n') < lines) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char bytes[4096];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) return;
    seen.append(bytes, static_cast<std::size_t>(got));
  }
}

TEST(BatchStreaming, EachRowReachesThePipeWhileTheInputIsOpen) {
  // One thread, several, and the default (one per core).
  for (const std::vector<const char*>& jobs : {std::vector<const char*>{"-j", "1"}, {"-j", "4"}, {}})
    for (const char* format : {"csv", "jsonl"}) {
      SCOPED_TRACE(testing::Message() << format << " " << testing::PrintToString(jobs));
      const bool csv = std::string(format) == "csv";
      std::vector<const char*> arguments = {"batch", "--format", format};
      arguments.insert(arguments.end(), jobs.begin(), jobs.end());
      Child child = start(arguments);
      ASSERT_GT(child.pid, 0);
      std::string seen;
      ASSERT_TRUE(write_all(child.to_stdin, "site_id,region,area,slope,precip\nA,3,100,10,\n"));
      read_lines(child.from_stdout, seen, csv ? 2 : 1);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), csv ? 2 : 1) << seen;
      EXPECT_NE(seen.find(csv ? "\nA,3,100,10,," : "{\"site_id\":\"A\""), std::string::npos) << seen;

      ASSERT_TRUE(write_all(child.to_stdin, "B,4,1,1,\n"));
      read_lines(child.from_stdout, seen, csv ? 3 : 2);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), csv ? 3 : 2) << seen;
      EXPECT_NE(seen.find("region must be 1, 2 or 3"), std::string::npos) << seen;

      close(child.to_stdin);
      read_lines(child.from_stdout, seen, 1000);
      close(child.from_stdout);
      int status = 0;
      ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), csv ? 3 : 2) << seen;
    }
}

}  // namespace
