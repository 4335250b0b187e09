#pragma once
#include <string>
#include <string_view>

#include "batch/batch_run.h"

// The command line of q7est, for a run with arguments (without any, main
// runs the dialogue and never comes here). Returns the exit status.
//
//   q7est --help                        usage on standard output, 0
//   q7est --version                     "q7est 1.0.0" on standard output, 0
//   q7est batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES] [--extrapolate]
//               [--input-format csv|jsonl] [--column ROLE=NAME]... [--decimal-comma]
//               [-o FILE] [-j N] [FILE]
//                                       the batch (cli/batch_command.h); the
//                                       input is JSON Lines by --input-format or
//                                       for a FILE ending in .jsonl; --column may
//                                       be given once per ROLE (batch_header.h);
//                                       --decimal-comma makes ';' the delimiter
//                                       unless --delimiter is given, and is a
//                                       usage error with JSON Lines input
//   q7est ranges [--format csv|jsonl]   the applicable ranges (cli/ranges_command.h)
//   q7est basin ...                     the program q7est-basin (cli/basin_program.h)
//   q7est batch --help, ranges --help   the command's usage, 0
//   anything else                       two lines on standard error, 2:
//     q7est: The following argument was not expected: --frobnicate
//     Usage: q7est [--help | --version | batch [--format csv|jsonl] ... | ranges ...]
//   q7est sites.csv                     the same, suggesting what was meant:
//     q7est: sites.csv is not a command; to estimate its sites: q7est batch sites.csv
//
// The delimiter is ',' (the default), ';' or a tab, given as a tab
// character or spelled "tab" or "\t":
//   --delimiter ';'  --delimiter tab  --delimiter '\t'  -> a delimiter
//   --delimiter '|'                                     -> usage error, 2
// The longest row, --max-line, is bytes, or K, M or G for KiB, MiB or GiB,
// from 1 byte to 1024G:
//   --max-line 64M  -> 67108864;  --max-line 0, 1.5M, 2T -> usage error, 2
// The jobs (-j or --jobs) are the threads that estimate rows, 1 to 256;
// without the option, options.jobs is 0: one per core.
//
// Help, version and ranges texts that cannot be written (or whose close
// fails) end the run with status 1 and one line on standard error:
//   q7est --help > /dev/full  -> "q7est: write error: No space left on device"
int run_command_line(int argc, char** argv);

// What a command line asks for, read without running anything.
//
// Before the command (`batch` or `ranges`) the words are --help (-h) and
// --version; after it the command's options, in any order, among at most
// one FILE for the batch. An option's value
// is the next word, whatever it looks like, or follows '=' in the same
// word. `--` ends the options: before `batch`, those of the program (the
// command may follow); after it, the batch's, whose later words are FILEs.
// Options are whole words: no clusters of short options, no "--help=1".
// Decided in this order:
//   a value missing at the end      "--format: 1 required TEXT:{csv,jsonl} missing"
//   --version before `batch`        the version, whatever else is there
//   a value that is not allowed     "--format: xml not in {csv,jsonl}"
//   an option given twice           "--format: At Most 1 required but received 2"
//   --help or -h, anywhere          the command's help after a command, else the program's
//   a file's name first, no command "sites.csv is not a command; to estimate its sites: ..."
//                                   (a name ending in .csv, .tsv or .jsonl, or an existing file)
//   unknown words, all named        "The following arguments were not expected: b.csv -x"
//   no command                      "no command: the commands are batch and ranges, and no ..."
// Examples:
//   batch --format=jsonl --extrapolate sites.csv -> batch, jsonl, extrapolate, "sites.csv"
//   batch --extrapolate -                        -> batch, extrapolate, standard input
//   batch -o out.csv sites.csv                   -> batch, output "out.csv", "sites.csv"
//   ranges --format jsonl                        -> ranges, jsonl
//   --help batch --frobnicate                    -> the batch's help
//   batch --format xml --help                    -> usage error
struct command_request {
  enum class action { batch, ranges, help, batch_help, ranges_help, version, usage_error };
  action what = action::usage_error;
  std::string_view file = "-";  // "-" for standard input
  std::string_view output;      // -o: empty (or "-") for standard output
  batch_options options;
  std::string message;  // for a usage error: what is wrong, without "q7est: "
};
command_request read_command_line(int argc, const char* const* argv);
