#pragma once
#include <csignal>

// What the process sets up for itself before it reads or writes, whatever
// its parent left it.
//
// A file-size limit (`ulimit -f`) must make a write fail with EFBIG, which
// the run reports like any failed write, not end the process by SIGXFSZ:
// both modes ignore that signal.
//
// The dialogue also ignores SIGPIPE: a reader of its output that goes away
// is a failed write with its diagnostic. The batch keeps the SIGPIPE it was
// given, so that `q7est batch big.csv | head` ends quietly, as filters do.
//
// Both modes report running out of memory as "q7est: out of memory" on
// standard error with exit status 1 (the file being written for `-o` is
// removed first), never by an abort: the allocation that fails does not
// return, so no code path has to survive a failed allocation.
void set_up_dialogue_process();
void set_up_command_process();

// Which of standard output and standard error is a terminal, asked once.
struct standard_terminals {
  bool output = false;
  bool error = false;
};
standard_terminals find_terminals();

// The batch's threads allocate from the one heap the process starts with.
// Each thread that allocates would otherwise get a heap of its own, which
// takes 64 MiB of address space at once: under a memory limit (RLIMIT_AS)
// those would take the room a long row needs in the reader. The estimating
// threads keep their room from row to row, so they seldom allocate and
// share the heap at no cost.
void share_one_heap();

// The batch's stop: SIGINT, SIGTERM and SIGHUP, each unless the process
// was started with it ignored (`nohup`, a background job of a script), are
// caught without SA_RESTART. The first one sets stop_signal() to its number
// and makes stop_wake() readable, so that a read waiting for input returns
// (descriptor_input's wake descriptor); the run then finishes its output and
// ends by that signal (end_by_signal). A second stop signal means now: the
// file named by remove_on_sudden_end is removed and the process ends by the
// signal at once.
void catch_stop_signals();
// The number of the first stop signal caught, 0 until one comes.
const volatile std::sig_atomic_t* stop_signal();
// The read end of a pipe that becomes readable with the first stop signal;
// -1 when no pipe could be made (a read then waits as it always did).
int stop_wake();

// A file to remove should the process end abruptly: by a second stop
// signal, or out of memory. `path` must stay valid until it is replaced;
// nullptr for none.
void remove_on_sudden_end(const char* path);

// Holds the stop signals back (or lets them in again), so that a decision
// such as "the run was not interrupted, replace the file" is not overtaken
// by a signal half-way.
void hold_stop_signals(bool held);

// Ends the process by `number` as if it had never been caught, so that the
// parent sees a death by that signal (a shell's status 128 + number).
[[noreturn]] void end_by_signal(int number);
