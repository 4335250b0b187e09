#include "cli/process_setup.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <unistd.h>

namespace {

// What the signal handlers and the out-of-memory handler need; nothing
// else in the program is shared this way.
volatile std::sig_atomic_t first_stop_signal = 0;
int wake_read_end = -1;
int wake_write_end = -1;
std::atomic<const char*> file_to_remove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void ignore(int signal_number) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(signal_number, &ignored, nullptr);
}

void remove_file_to_remove() {
  const char* path = file_to_remove.load();
  if (path != nullptr) ::unlink(path);
}

// Only async-signal-safe calls, and errno as it was found.
void on_stop_signal(int number) {
  const int saved_errno = errno;
  if (first_stop_signal == 0) {
    first_stop_signal = number;
    if (wake_write_end >= 0) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t wrote = ::write(wake_write_end, &byte, 1);
    }
    errno = saved_errno;
    return;
  }
  remove_file_to_remove();
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(number, &by_default, nullptr);
  // Blocked while this handler runs: delivered, by default, as it returns.
  raise(number);
  errno = saved_errno;
}

// The message is a literal written as it is: nothing here may allocate.
void on_out_of_memory() {
  remove_file_to_remove();
  constexpr char message[] = "q7est: out of memory\n";
  [[maybe_unused]] const ssize_t wrote = ::write(2, message, sizeof message - 1);
  ::_exit(1);
}

}  // namespace

void set_up_dialogue_process() {
  ignore(SIGXFSZ);
  ignore(SIGPIPE);
  std::set_new_handler(on_out_of_memory);
}

void set_up_command_process() {
  ignore(SIGXFSZ);
  std::set_new_handler(on_out_of_memory);
}

standard_terminals find_terminals() { return {isatty(1) == 1, isatty(2) == 1}; }

void share_one_heap() { mallopt(M_ARENA_MAX, 1); }

void catch_stop_signals() {
  int ends[2];
  if (wake_read_end < 0 && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_end = ends[0];
    wake_write_end = ends[1];
  }
  struct sigaction caught {};
  caught.sa_handler = on_stop_signal;
  sigemptyset(&caught.sa_mask);
  for (int number : stop_signals) sigaddset(&caught.sa_mask, number);
  caught.sa_flags = 0;  // no SA_RESTART: a waiting read or write returns
  for (int number : stop_signals) {
    struct sigaction given {};
    if (sigaction(number, nullptr, &given) != 0 || given.sa_handler == SIG_IGN) continue;
    sigaction(number, &caught, nullptr);
  }
}

const volatile std::sig_atomic_t* stop_signal() { return &first_stop_signal; }

int stop_wake() { return wake_read_end; }

void remove_on_sudden_end(const char* path) { file_to_remove.store(path); }

void hold_stop_signals(bool held) {
  sigset_t set;
  sigemptyset(&set);
  for (int number : stop_signals) sigaddset(&set, number);
  sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void end_by_signal(int number) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(number, &by_default, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  // A signal whose default is not to end the process (none of the stop
  // signals): the status a shell would show.
  ::_exit(128 + number);
}
