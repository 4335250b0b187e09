#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace q7est_test {
namespace {

using Clock = std::chrono::steady_clock;

// A hung child fails its test instead of blocking the whole test binary.
constexpr auto kRunLimit = std::chrono::seconds(20);
// How long one terminal step waits for the prompt it expects.
constexpr auto kStepLimit = std::chrono::seconds(5);
// After the expected bytes have arrived, how long to watch for more before
// typing: anything the program writes before it reads shows up in this time.
constexpr int kSettleMs = 100;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// An unlinked temporary file holding `bytes`, positioned at its start.
int temp_file(const std::string& bytes) {
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                     "/q7est_e2e_XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) fail("mkostemp");
  unlink(path.c_str());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) fail("write temp file");
    done += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
  return fd;
}

std::string file_contents(int fd) {
  std::string bytes;
  if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) fail("read temp file");
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

// Waits for `pid` until `deadline`, then kills it.
void wait_child(pid_t pid, Clock::time_point deadline, RunResult& result) {
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) fail("waitpid");
    if (Clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.exited = WIFEXITED(status);
  if (result.exited) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// Reads whatever `fd` offers within `timeout_ms` (and then without waiting,
// as long as more keeps coming). Returns false once the descriptor is at its
// end or failed.
bool read_some(int fd, std::string& into, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// Reads `fd` until its end; the writers are known to be gone.
void read_to_end(int fd, std::string& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    into.append(buf, static_cast<size_t>(n));
  }
}

void set_cloexec(int fd) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
}

}  // namespace

RunResult run_program(const std::string& input, StdoutKind stdout_kind) {
  return run_program_with(input, {StdinKind::file, stdout_kind});
}

RunResult run_program_with(const std::string& input, const ProgramSetup& setup) {
  RunResult result;
  int in_fd = -1;
  switch (setup.stdin_kind) {
    case StdinKind::file:
      in_fd = temp_file(input);
      break;
    case StdinKind::directory:
      in_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (in_fd < 0) fail("open /");
      break;
    case StdinKind::closed:
      break;
  }
  // With a size limit the child's every file is limited, so its standard
  // error must be a pipe: a diagnostic could not reach a file past the limit.
  const bool limited = setup.output_limit >= 0;
  int err_fd = -1;
  int err_ends[2] = {-1, -1};
  if (limited) {
    if (setup.stdout_kind != StdoutKind::captured) throw std::invalid_argument("an output limit needs a file");
    if (pipe2(err_ends, O_CLOEXEC) != 0) fail("pipe2");
  } else {
    err_fd = temp_file("");
  }
  int out_fd = -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  } else {
    posix_spawn_file_actions_addclose(&actions, 0);
  }
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  switch (setup.stdout_kind) {
    case StdoutKind::captured:
      out_fd = temp_file("");
      posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
      break;
    case StdoutKind::dev_full:
      out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (out_fd < 0) fail("open /dev/full");
      posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
      break;
    case StdoutKind::closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case StdoutKind::broken_pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      close(ends[0]);  // the reader is gone before the child writes a byte
      out_fd = ends[1];
      posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
      break;
    }
  }

  pid_t pid = 0;
  if (limited) {
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn sets no resource limits: fork, limit, exec.
    pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const rlimit limit{static_cast<rlim_t>(setup.output_limit), static_cast<rlim_t>(setup.output_limit)};
      sigset_t no_mask;
      sigemptyset(&no_mask);
      sigprocmask(SIG_SETMASK, &no_mask, nullptr);
      signal(SIGPIPE, SIG_DFL);
      // A write past the limit then fails with EFBIG instead of killing.
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
          dup2(err_ends[1], 2) < 0) {
        _exit(127);
      }
      char* argv[] = {const_cast<char*>(Q7EST_BINARY), nullptr};
      execv(Q7EST_BINARY, argv);
      _exit(127);
    }
    close(err_ends[1]);
  } else {
    // The child gets the default SIGPIPE action and no blocked signals, so a
    // write into a broken pipe would kill it unless the program itself copes.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&attr, &no_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char* argv[] = {const_cast<char*>(Q7EST_BINARY), nullptr};
    int spawned = posix_spawn(&pid, Q7EST_BINARY, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
      errno = spawned;
      fail("posix_spawn " Q7EST_BINARY);
    }
  }

  wait_child(pid, Clock::now() + kRunLimit, result);
  if (setup.stdout_kind == StdoutKind::captured) result.out = file_contents(out_fd);
  if (limited) {
    // A diagnostic is a few hundred bytes: it fitted the pipe.
    read_to_end(err_ends[0], result.err);
    close(err_ends[0]);
  } else {
    result.err = file_contents(err_fd);
    close(err_fd);
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  return result;
}

namespace {

// The peak resident memory of a running child, from /proc: 0 once it has
// ended (a zombie has no memory to report).
long peak_resident_kib(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string status;
  read_to_end(fd, status);
  close(fd);
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

void set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

// Ignores SIGPIPE in this process while it lives: a child that ends before
// it has read all its input must not kill the test that writes to it.
class IgnoringSigpipe {
 public:
  IgnoringSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~IgnoringSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

}  // namespace

PipedRun run_piped(const PipedDialogue& dialogue) {
  IgnoringSigpipe ignoring;
  PipedRun result;
  int in_ends[2] = {-1, -1};  // [0] for the child, [1] for the test
  if (pipe2(in_ends, O_CLOEXEC) != 0) fail("pipe2");
  int out_ends[2];
  if (pipe2(out_ends, O_CLOEXEC) != 0) fail("pipe2");
  const int err_fd = temp_file("");

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    sigset_t no_mask;
    sigemptyset(&no_mask);
    sigprocmask(SIG_SETMASK, &no_mask, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in_ends[0], 0) < 0 || dup2(out_ends[1], 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
    char* argv[] = {const_cast<char*>(Q7EST_BINARY), nullptr};
    execv(Q7EST_BINARY, argv);
    _exit(127);
  }
  close(in_ends[0]);
  close(out_ends[1]);
  int to_child = in_ends[1];
  int from_child = out_ends[0];
  set_nonblocking(to_child);
  set_nonblocking(from_child);

  enum class Stage { typing, waiting, finishing, done } stage = Stage::typing;
  std::string pending = dialogue.typed;
  size_t pending_at = 0;
  bool more = static_cast<bool>(dialogue.more_typed);
  std::string tail;  // the last bytes of the output, to find `wait_for`
  const auto deadline = Clock::now() + std::chrono::seconds(dialogue.seconds_allowed);
  auto last_sample = Clock::now();
  int status = 0;
  bool ended = false;

  auto stop_typing = [&] {
    if (to_child >= 0) close(to_child);
    to_child = -1;
    stage = Stage::done;
  };
  // Until the program has written, the child may not have reached exec yet,
  // and its memory would still be a copy of this process's; once it has been
  // waited for, its number may belong to another process.
  bool program_started = false;
  auto sample = [&] {
    if (program_started && !ended) result.peak_kib = std::max(result.peak_kib, peak_resident_kib(pid));
  };

  while (!ended || from_child >= 0) {
    if (Clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // Refill what is to be typed, and move on through the stages.
    if (pending_at == pending.size()) {
      pending.clear();
      pending_at = 0;
      if (stage == Stage::typing && more) {
        more = dialogue.more_typed(pending);
      }
      if (pending.empty() && !more) {
        if (stage == Stage::typing) {
          stage = dialogue.wait_for.empty() ? Stage::finishing : Stage::waiting;
          if (stage == Stage::finishing) pending = dialogue.then_typed;
        } else if (stage == Stage::finishing && to_child >= 0) {
          stop_typing();
        }
      }
    }
    if (stage == Stage::waiting && tail.ends_with(dialogue.wait_for)) {
      result.waited = true;
      sample();
      if (dialogue.then == AtTheWait::reader_leaves && from_child >= 0) {
        close(from_child);
        from_child = -1;
      }
      stage = Stage::finishing;
      pending = dialogue.then_typed;
      pending_at = 0;
      continue;
    }

    pollfd fds[2];
    nfds_t count = 0;
    if (from_child >= 0) fds[count++] = {from_child, POLLIN, 0};
    const bool typing = to_child >= 0 && pending_at < pending.size();
    if (typing) fds[count++] = {to_child, POLLOUT, 0};
    poll(fds, count, 5);

    if (typing) {
      const ssize_t n = write(to_child, pending.data() + pending_at, pending.size() - pending_at);
      if (n > 0) {
        pending_at += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // The program has stopped reading: it ended, or it hung up on us.
        pending.clear();
        pending_at = 0;
        more = false;
        stop_typing();
      }
    }
    if (from_child >= 0) {
      char buf[1 << 16];
      for (;;) {
        const ssize_t n = read(from_child, buf, sizeof buf);
        if (n > 0) {
          program_started = true;
          result.out.append(buf, static_cast<size_t>(n));
          tail.append(buf, static_cast<size_t>(n));
          const size_t keep = dialogue.wait_for.size();
          if (tail.size() > 2 * keep + 4096) tail.erase(0, tail.size() - keep);
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          close(from_child);
          from_child = -1;
        }
        break;
      }
    }
    if (Clock::now() - last_sample > std::chrono::milliseconds(5)) {
      sample();
      last_sample = Clock::now();
    }
    if (!ended) {
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) ended = true;
    }
  }
  if (!ended) waitpid(pid, &status, 0);
  if (!result.timed_out) {
    result.exited = WIFEXITED(status);
    if (result.exited) {
      result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  if (to_child >= 0) close(to_child);
  if (from_child >= 0) close(from_child);
  result.err = file_contents(err_fd);
  close(err_fd);
  return result;
}

TerminalRun run_on_terminal(const std::vector<TerminalStep>& steps,
                            bool stderr_on_terminal,
                            const std::string* stdin_file) {
  TerminalRun result;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
  set_cloexec(master);
  set_cloexec(slave);
  termios raw{};
  if (tcgetattr(slave, &raw) != 0) fail("tcgetattr");
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) fail("tcsetattr");

  int err_ends[2] = {-1, -1};
  if (!stderr_on_terminal && pipe2(err_ends, O_CLOEXEC) != 0) fail("pipe2");
  int in_fd = stdin_file != nullptr ? temp_file(*stdin_file) : slave;

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    setsid();
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in_fd, 0) < 0 || dup2(slave, 1) < 0 ||
        dup2(stderr_on_terminal ? slave : err_ends[1], 2) < 0) {
      _exit(127);
    }
    char* argv[] = {const_cast<char*>(Q7EST_BINARY), nullptr};
    execv(Q7EST_BINARY, argv);
    _exit(127);
  }
  // The slave stays open here until the end, so the master never reports
  // end-of-file early and nothing the child wrote before exiting is lost.
  if (err_ends[1] >= 0) close(err_ends[1]);
  if (in_fd != slave) close(in_fd);

  const auto run_deadline = Clock::now() + kRunLimit;
  std::string shown;
  auto ends_with = [&shown](const std::string& tail) {
    return shown.size() >= tail.size() &&
           shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const TerminalStep& step : steps) {
    const auto step_deadline = std::min(run_deadline, Clock::now() + kStepLimit);
    while (!ends_with(step.shown) && Clock::now() < step_deadline) {
      read_some(master, shown, 10);
    }
    read_some(master, shown, kSettleMs);
    result.before_step.push_back(shown);
    shown.clear();
    size_t done = 0;
    while (done < step.typed.size()) {
      ssize_t n = write(master, step.typed.data() + done, step.typed.size() - done);
      if (n < 0) fail("write to terminal");
      done += static_cast<size_t>(n);
    }
  }

  // Collect the rest until the child has gone and the terminal is quiet.
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      result.exited = WIFEXITED(status);
      if (result.exited) {
        result.exit_status = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
      }
      break;
    }
    if (Clock::now() > run_deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    read_some(master, shown, 5);
  }
  while (true) {
    size_t before = shown.size();
    read_some(master, shown, 50);
    if (shown.size() == before) break;
  }
  // A diagnostic is a few hundred bytes: it fits the pipe, so reading it
  // only after the child has gone cannot block the child.
  if (err_ends[0] >= 0) {
    read_to_end(err_ends[0], result.err);
    close(err_ends[0]);
  }
  result.after_steps = shown;
  close(master);
  close(slave);
  return result;
}

}  // namespace q7est_test
