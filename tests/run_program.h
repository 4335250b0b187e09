// Runs the built q7est as a child process and captures what it did, for the
// end-to-end tests. No shell is involved: the binary is started directly.
#ifndef Q7EST_TESTS_RUN_PROGRAM_H_
#define Q7EST_TESTS_RUN_PROGRAM_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace q7est_test {

// Every child starts as a shell would start it: every signal at its default
// disposition and none blocked, whatever this process has set, and the
// descriptors below on 0, 1 and 2.

// Where the child's standard output goes.
enum class StdoutKind {
  captured,     // a temporary file, read back after the run
  dev_full,     // /dev/full: every write fails with "no space left"
  closed,       // descriptor 1 is not open at all
  broken_pipe,  // a pipe whose read end was closed before the child started
  pipe,         // a pipe the test reads while the child runs
};

struct RunResult {
  std::string out;         // bytes on standard output (captured or pipe)
  std::string err;         // bytes on standard error
  bool exited = false;     // ended by exit(), not by a signal
  int exit_status = -1;    // valid when exited
  int signal = 0;          // the killing signal when !exited
  bool timed_out = false;  // the child was killed because it hung
  // The child's peak resident memory in KiB (ru_maxrss, from wait4): its
  // own after exec, or the forked copy of the test before it if larger.
  long peak_kib = 0;
};

// Runs q7est with `input` as the whole of standard input (a regular file, so
// input ends after the last byte) and standard error captured.
//   run_program("q\n").exit_status -> 0
RunResult run_program(const std::string& input, StdoutKind stdout_kind = StdoutKind::captured);

// Where the child's standard input comes from, for run_program_with.
enum class StdinKind {
  file,       // a regular file holding the input
  directory,  // a directory opened read-only: every read fails with EISDIR
  closed,     // descriptor 0 is not open: every read fails with EBADF
  pipe,       // a pipe the test writes the input into, then closes
};

// Where the child's standard error goes.
enum class StderrKind {
  file,      // a temporary file (a pipe when there is an output limit)
  pipe,      // a pipe the test reads while the child runs
  terminal,  // a pseudo-terminal in raw mode: the bytes as written
};

struct ProgramSetup {
  StdinKind stdin_kind = StdinKind::file;
  StdoutKind stdout_kind = StdoutKind::captured;
  // The child's file-size limit (RLIMIT_FSIZE, what `ulimit -f` sets), in
  // bytes; -1: none. SIGXFSZ stays at its default disposition, so a write
  // past it kills the child unless the program itself ignores the signal.
  // Standard error is then never a file: it could not take a diagnostic.
  long output_limit = -1;
  std::vector<std::string> args = {};  // after the program's name
  std::string directory = {};          // the child's working directory; empty: ours
  StderrKind stderr_kind = StderrKind::file;
  // O_NONBLOCK on the child's standard input or output (on the open file
  // description, so that the child sees it; meaningful for pipes).
  bool nonblocking_input = false;
  bool nonblocking_output = false;
  int seconds_allowed = 20;
  // Standard input or output a named file instead (the output opened for
  // appending, as `>> FILE` does); empty: as the kinds above say.
  std::string stdin_path = {};
  std::string stdout_path = {};
  // The child's address-space limit (RLIMIT_AS), in bytes; -1: none. An
  // allocation past it fails, as it would on a machine out of memory.
  long memory_limit = -1;
  // Signals the child starts with ignored, as `nohup` or a script's
  // background job leave them.
  std::vector<int> ignored_signals = {};
  // A close that fails with EIO, as on a network file system that reports
  // a write error only then (a seccomp filter in the child: the descriptor
  // stays open, the call returns -1).
  enum class FailingClose { none, standard_output, files };  // files: every descriptor above 2
  FailingClose failing_close = FailingClose::none;
  // With StdinKind::pipe: more input after `input`, appended to its
  // argument; false once there is no more. Lets a test stream far more
  // input than it could hold, or input without end.
  std::function<bool(std::string&)> more_input = {};
};

// run_program with the standard streams, arguments and limits that `setup`
// says.
//   run_program_with("q\n", {StdinKind::directory}).err
//     -> the fgets diagnostic at line 36
//   setup.args = {"--version"}; setup.stdout_kind = StdoutKind::dev_full;
//   run_program_with("", setup).err -> "q7est: write error: No space left on device\n"
RunResult run_program_with(const std::string& input, const ProgramSetup& setup);

// A run with standard input and output both pipes to the test (standard
// error a file), in three stages: the test types `typed` and then whatever
// `more_typed` produces, while it reads standard output; then it waits until
// the output seen so far ends with `wait_for`, where the program is waiting
// for its next answer, does `then` and types `then_typed`; then it ends the
// input and reads the output to its end.
enum class AtTheWait {
  nothing,
  reader_leaves,  // the test closes its end of standard output
};

struct PipedDialogue {
  std::string typed;
  // Appends more input to its argument; false once there is no more. Lets a
  // test stream far more input than it could hold.
  std::function<bool(std::string&)> more_typed;
  std::string wait_for;
  AtTheWait then = AtTheWait::nothing;
  std::string then_typed;
  int seconds_allowed = 60;
};

struct PipedRun {
  std::string out;  // standard output as read, up to the reader leaving
  std::string err;
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;
  bool waited = false;  // `wait_for` was seen
  // The program's peak resident memory in KiB (VmHWM), read at the wait and
  // while it ran; 0 when it was never read.
  long peak_kib = 0;
};

PipedRun run_piped(const PipedDialogue& dialogue);

// A child that the test feeds and watches while it runs, to act at chosen
// points (send a signal): standard input a pipe the test writes, standard
// output a pipe the test reads (unless `setup.stdout_path` names a file),
// standard error a file; `setup`'s arguments, directory, ignored signals
// and limits as for run_program_with.
//   RunningProgram batch({.args = {"batch"}});
//   batch.type(header + row); batch.wait_for_lines(2); batch.signal(SIGTERM);
//   batch.finish().signal -> SIGTERM
class RunningProgram {
 public:
  explicit RunningProgram(const ProgramSetup& setup);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Writes all of `bytes` to standard input, reading standard output
  // meanwhile so that the child never waits on a full pipe; false once the
  // child stopped reading.
  bool type(const std::string& bytes);
  // Reads standard output until it holds `lines` line feeds; false when the
  // output ended or `seconds` passed first.
  bool wait_for_lines(long lines, int seconds = 20);
  const std::string& out() const { return out_; }
  void signal(int number);
  // Closes standard input (unless `keep_input_open`), reads standard output
  // to its end and waits for the child.
  RunResult finish(bool keep_input_open = false);

 private:
  void read_available(int timeout_ms);

  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int err_file_ = -1;
  std::string out_;
  bool finished_ = false;
};

// One exchange on the terminal: wait until the bytes shown since the previous
// answer end with `shown`, then type `typed`.
struct TerminalStep {
  std::string shown;
  std::string typed;
  bool exact = true;  // for the test: `shown` is all of those bytes
};

struct TerminalRun {
  std::vector<std::string> before_step;  // bytes shown since the previous
                                         // answer, when each answer was typed
  std::string after_steps;               // bytes shown after the last answer
  std::string err;                       // standard error, when it was a pipe
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;
};

// Runs q7est on a pseudo-terminal in raw mode (no echo, no output
// processing), so what it shows is byte for byte what the program wrote.
// Standard output is always the terminal. With `stdin_file` set, standard
// input is a regular file holding it and `steps` must be empty; otherwise
// standard input is the terminal and `steps` are typed in order. With
// `stderr_on_terminal` false, standard error is a pipe captured in `err`.
TerminalRun run_on_terminal(const std::vector<TerminalStep>& steps, bool stderr_on_terminal,
                            const std::string* stdin_file = nullptr);

}  // namespace q7est_test

#endif  // Q7EST_TESTS_RUN_PROGRAM_H_
