#include "run_program.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <pty.h>
#include <signal.h>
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

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// An unlinked temporary file holding `bytes`, positioned at its start.
int temp_file(const std::string& bytes) {
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/q7est_e2e_XXXXXX";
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

// In the child between fork and exec (async-signal-safe calls only): every
// signal back to its default disposition and none blocked, as a shell starts
// a program. Handlers are reset by exec anyway; an ignored signal or a
// blocked one would be inherited.
void start_as_from_shell() {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) sigaction(number, &by_default, nullptr);
  }
  sigset_t no_mask;
  sigemptyset(&no_mask);
  sigprocmask(SIG_SETMASK, &no_mask, nullptr);
}

// In the child between fork and exec: the ignored signals, the limits and
// the failing close that `setup` asks for. False when one cannot be set.
bool apply_child_setup(const ProgramSetup& setup) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  for (int number : setup.ignored_signals) {
    if (sigaction(number, &ignored, nullptr) != 0) return false;
  }
  if (setup.memory_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(setup.memory_limit), static_cast<rlim_t>(setup.memory_limit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  }
  if (setup.failing_close == ProgramSetup::FailingClose::none) return true;
  // close(fd) returns EIO for fd 1 alone, or for every fd above 2.
  const bool files = setup.failing_close == ProgramSetup::FailingClose::files;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | static_cast<unsigned short>(files ? BPF_JGT : BPF_JEQ) | BPF_K, files ? 2u : 1u, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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

// A pseudo-terminal in raw mode (no echo, no output processing): [0] the
// test's end, [1] the child's.
void raw_terminal(int ends[2]) {
  if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) fail("openpty");
  set_cloexec(ends[0]);
  set_cloexec(ends[1]);
  termios raw{};
  if (tcgetattr(ends[1], &raw) != 0) fail("tcgetattr");
  cfmakeraw(&raw);
  if (tcsetattr(ends[1], TCSANOW, &raw) != 0) fail("tcsetattr");
}

void close_if_open(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void set_status(int status, RunResult& result) {
  result.exited = WIFEXITED(status);
  if (result.exited) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

RunResult run_program(const std::string& input, StdoutKind stdout_kind) {
  return run_program_with(input, {StdinKind::file, stdout_kind});
}

RunResult run_program_with(const std::string& input, const ProgramSetup& setup) {
  IgnoringSigpipe ignoring;
  RunResult result;
  // Each stream: the child's descriptor, and the test's end where the test
  // feeds or reads it while the child runs (-1 otherwise).
  int child_in = -1, child_out = -1, child_err = -1;
  int feed = -1, out_reader = -1, err_reader = -1;
  int out_file = -1, err_file = -1;  // temporary files read back at the end
  switch (setup.stdin_kind) {
    case StdinKind::file: child_in = temp_file(input); break;
    case StdinKind::directory:
      child_in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child_in < 0) fail("open /");
      break;
    case StdinKind::closed: break;
    case StdinKind::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      child_in = ends[0];
      feed = ends[1];
      set_nonblocking(feed);
      break;
    }
  }
  switch (setup.stdout_kind) {
    case StdoutKind::captured:
      out_file = temp_file("");
      child_out = dup(out_file);
      if (child_out < 0) fail("dup");
      set_cloexec(child_out);
      break;
    case StdoutKind::dev_full:
      child_out = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (child_out < 0) fail("open /dev/full");
      break;
    case StdoutKind::closed: break;
    case StdoutKind::broken_pipe:
    case StdoutKind::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      child_out = ends[1];
      out_reader = ends[0];
      // A broken pipe's reader is gone before the child writes a byte.
      if (setup.stdout_kind == StdoutKind::broken_pipe) close_if_open(out_reader);
      break;
    }
  }
  const bool limited = setup.output_limit >= 0;
  StderrKind stderr_kind = setup.stderr_kind;
  if (limited && stderr_kind == StderrKind::file) stderr_kind = StderrKind::pipe;
  switch (stderr_kind) {
    case StderrKind::file:
      err_file = temp_file("");
      child_err = dup(err_file);
      if (child_err < 0) fail("dup");
      set_cloexec(child_err);
      break;
    case StderrKind::pipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      child_err = ends[1];
      err_reader = ends[0];
      break;
    }
    case StderrKind::terminal: {
      int ends[2];
      raw_terminal(ends);
      err_reader = ends[0];
      child_err = ends[1];
      break;
    }
  }
  if (!setup.stdin_path.empty()) {
    close_if_open(child_in);
    close_if_open(feed);
    child_in = open(setup.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (child_in < 0) fail("open stdin_path");
  }
  if (!setup.stdout_path.empty()) {
    close_if_open(child_out);
    close_if_open(out_reader);
    close_if_open(out_file);
    child_out = open(setup.stdout_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (child_out < 0) fail("open stdout_path");
  }
  if (setup.nonblocking_input && child_in >= 0) set_nonblocking(child_in);
  if (setup.nonblocking_output && child_out >= 0) set_nonblocking(child_out);

  std::vector<std::string> words = {Q7EST_BINARY};
  words.insert(words.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const rlimit limit{static_cast<rlim_t>(setup.output_limit), static_cast<rlim_t>(setup.output_limit)};

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. An absent stream is
    // a closed descriptor; the others move to 0, 1 and 2 (dup2 clears
    // close-on-exec on the copy).
    start_as_from_shell();
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    if (limited && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    if (!apply_child_setup(setup)) _exit(126);
    const int wanted[3] = {child_in, child_out, child_err};
    for (int target = 0; target < 3; ++target) {
      if (wanted[target] < 0) {
        close(target);
      } else if (dup2(wanted[target], target) < 0) {
        _exit(126);
      }
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close_if_open(child_in);
  close_if_open(child_out);
  close_if_open(child_err);

  // Feed standard input and read standard output and error until the child
  // has ended and every stream the test reads is at its end.
  const auto deadline = Clock::now() + std::chrono::seconds(setup.seconds_allowed);
  std::string pending = input;  // what is still to be fed, from `fed` on
  size_t fed = 0;
  bool more = static_cast<bool>(setup.more_input);
  if (feed >= 0 && input.empty() && !more) close_if_open(feed);
  int status = 0;
  bool ended = false;
  rusage usage{};
  while (!ended || out_reader >= 0 || err_reader >= 0) {
    if (Clock::now() > deadline) {
      result.timed_out = true;
      if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        ended = true;
      }
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (feed >= 0) fds[count++] = {feed, POLLOUT, 0};
    if (out_reader >= 0) fds[count++] = {out_reader, POLLIN, 0};
    if (err_reader >= 0) fds[count++] = {err_reader, POLLIN, 0};
    if (count > 0) poll(fds, count, 5);
    if (feed >= 0 && fed == pending.size() && more) {
      pending.clear();
      fed = 0;
      more = setup.more_input(pending);
    }
    if (feed >= 0) {
      const ssize_t n = write(feed, pending.data() + fed, pending.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      // The child may have stopped reading (it ended): the rest is not fed.
      if ((fed == pending.size() && !more) || (n < 0 && errno != EAGAIN && errno != EINTR)) close_if_open(feed);
    }
    for (int* reader : {&out_reader, &err_reader}) {
      if (*reader < 0) continue;
      std::string& into = reader == &out_reader ? result.out : result.err;
      pollfd p{*reader, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) continue;
      char buf[1 << 16];
      const ssize_t n = read(*reader, buf, sizeof buf);
      if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of a pipe, or EIO from a terminal whose other end is closed.
        close_if_open(*reader);
      }
    }
    if (!ended) {
      const pid_t got = wait4(pid, &status, count == 0 ? 0 : WNOHANG, &usage);
      if (got == pid) ended = true;
      if (got < 0 && errno != EINTR) fail("waitpid");
      if (count == 0 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (!result.timed_out) set_status(status, result);
  result.peak_kib = usage.ru_maxrss;
  close_if_open(feed);
  close_if_open(out_reader);
  close_if_open(err_reader);
  if (out_file >= 0) {
    result.out = file_contents(out_file);
    close(out_file);
  }
  if (err_file >= 0) {
    result.err = file_contents(err_file);
    close(err_file);
  }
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
    start_as_from_shell();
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

TerminalRun run_on_terminal(const std::vector<TerminalStep>& steps, bool stderr_on_terminal,
                            const std::string* stdin_file) {
  TerminalRun result;
  int ends[2];
  raw_terminal(ends);
  const int master = ends[0];
  const int slave = ends[1];

  int err_ends[2] = {-1, -1};
  if (!stderr_on_terminal && pipe2(err_ends, O_CLOEXEC) != 0) fail("pipe2");
  int in_fd = stdin_file != nullptr ? temp_file(*stdin_file) : slave;

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    start_as_from_shell();
    setsid();
    if (dup2(in_fd, 0) < 0 || dup2(slave, 1) < 0 || dup2(stderr_on_terminal ? slave : err_ends[1], 2) < 0) {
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
    return shown.size() >= tail.size() && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0;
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

RunningProgram::RunningProgram(const ProgramSetup& setup) {
  int in_ends[2];
  if (pipe2(in_ends, O_CLOEXEC) != 0) fail("pipe2");
  int out_ends[2] = {-1, -1};
  int child_out = -1;
  if (setup.stdout_path.empty()) {
    if (pipe2(out_ends, O_CLOEXEC) != 0) fail("pipe2");
    child_out = out_ends[1];
  } else {
    child_out = open(setup.stdout_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (child_out < 0) fail("open stdout_path");
  }
  err_file_ = temp_file("");
  std::vector<std::string> words = {Q7EST_BINARY};
  words.insert(words.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    start_as_from_shell();
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    if (!apply_child_setup(setup)) _exit(126);
    if (dup2(in_ends[0], 0) < 0 || dup2(child_out, 1) < 0 || dup2(err_file_, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_ends[0]);
  close(child_out);
  to_child_ = in_ends[1];
  from_child_ = out_ends[0];
  if (from_child_ >= 0) set_nonblocking(from_child_);
}

RunningProgram::~RunningProgram() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    finish();
  }
}

void RunningProgram::read_available(int timeout_ms) {
  if (from_child_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  pollfd p{from_child_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(from_child_, buf, sizeof buf);
    if (n > 0) {
      out_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) close_if_open(from_child_);
    return;
  }
}

bool RunningProgram::type(const std::string& bytes) {
  IgnoringSigpipe ignoring;
  if (to_child_ < 0) return false;
  set_nonblocking(to_child_);
  size_t done = 0;
  const auto deadline = Clock::now() + kRunLimit;
  while (done < bytes.size()) {
    if (Clock::now() > deadline) return false;
    const ssize_t n = write(to_child_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fds[2] = {{to_child_, POLLOUT, 0}, {from_child_, POLLIN, 0}};
    poll(fds, from_child_ >= 0 ? 2 : 1, 5);
    read_available(0);
  }
  return true;
}

bool RunningProgram::wait_for_lines(long lines, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (std::count(out_.begin(), out_.end(), '\n') < lines) {
    if (from_child_ < 0 || Clock::now() > deadline) return false;
    read_available(10);
  }
  return true;
}

void RunningProgram::signal(int number) { kill(pid_, number); }

RunResult RunningProgram::finish(bool keep_input_open) {
  RunResult result;
  if (!keep_input_open) close_if_open(to_child_);
  const auto deadline = Clock::now() + kRunLimit;
  int status = 0;
  bool ended = false;
  while (!ended || from_child_ >= 0) {
    if (Clock::now() > deadline) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
    }
    read_available(5);
    if (!ended) {
      const pid_t got = waitpid(pid_, &status, result.timed_out ? 0 : WNOHANG);
      if (got == pid_) ended = true;
      if (got < 0 && errno != EINTR) fail("waitpid");
    }
  }
  close_if_open(to_child_);
  finished_ = true;
  if (!result.timed_out) set_status(status, result);
  result.out = out_;
  result.err = file_contents(err_file_);
  close_if_open(err_file_);
  return result;
}

}  // namespace q7est_test
