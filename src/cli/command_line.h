#pragma once

// The command line of q7est, for a run with arguments (without any, main
// runs the dialogue and never comes here). Returns the exit status.
//
//   q7est --help                        usage on standard output, 0
//   q7est --version                     "q7est 1.0.0" on standard output, 0
//   q7est batch [--format csv|jsonl] [--delimiter CHAR] [FILE]
//                                       the batch (cli/batch_command.h)
//   anything else                       two lines on standard error, 2:
//     q7est: The following argument was not expected: --frobnicate
//     Usage: q7est [--help | --version | batch [--format csv|jsonl] [FILE]]
//
// The delimiter is ',' (the default), ';' or a tab, given as a tab
// character or spelled "tab" or "\t":
//   --delimiter ';'  --delimiter tab  --delimiter '\t'  -> a delimiter
//   --delimiter '|'                                     -> usage error, 2
//
// Help and version texts that cannot be written end the run with status 1
// and one line on standard error:
//   q7est --help > /dev/full  -> "q7est: write error: No space left on device"
int run_command_line(int argc, char** argv);
