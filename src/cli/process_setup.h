#pragma once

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
void set_up_dialogue_process();
void set_up_command_process();

// Which of standard output and standard error is a terminal, asked once.
struct standard_terminals {
  bool output = false;
  bool error = false;
};
standard_terminals find_terminals();
