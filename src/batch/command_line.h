#pragma once

// The command line of q7est, for a run with arguments (without any, main
// runs the dialogue and never comes here). Returns the exit status.
//
//   q7est --help                        usage on standard output, 0
//   q7est --version                     "q7est 1.0.0" on standard output, 0
//   q7est batch [--format csv|jsonl] [FILE]
//                                       the batch (batch/batch_command.h)
//   anything else                       two lines on standard error, 2:
//     q7est: The following argument was not expected: --frobnicate
//     Usage: q7est [--help | --version | batch [--format csv|jsonl] [FILE]]
int run_command_line(int argc, char** argv);
