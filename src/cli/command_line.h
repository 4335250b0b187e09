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
//   q7est gage ..., q7est serve ...     cli/gage_command.h, cli/serve_command.h
//   q7est batch --help, ranges --help   the command's usage, 0
//   anything else                       two lines on standard error, 2: what is
//                                       wrong (cli/option_parser.h) and the usage
//                                       line of the command, or of the program:
//     q7est: batch: --delim: unknown option; did you mean --delimiter?
//     Usage: q7est batch [--format csv|jsonl] ... [FILE]
//     q7est: bach: unknown command; did you mean batch?
//     Usage: q7est [--help | --version | batch [--format csv|jsonl] ... | ranges ...]
//   q7est sites.csv                     the same, suggesting what was meant:
//     q7est: sites.csv: not a command; to estimate its sites: q7est batch sites.csv
//
// The batch's and the ranges' options are cli/batch_options.h.
//
// Help, version and ranges texts that cannot be written (or whose close
// fails) end the run with status 1 and one line on standard error:
//   q7est --help > /dev/full  -> "q7est: write error: No space left on device"
int run_command_line(int argc, char** argv);

// What a command line asks for, read without running anything.
//
// Before the command the words are --help (-h) and --version; `--` ends
// them (the command may follow). --version gives the version whatever
// else is there; --help the help of the command that follows, or the
// program's. After the command come its own options (cli/batch_options.h).
// The first word that is no option of the program nor a command is the
// fault, unless --help is given: with a name a FILE would have (ending in
// .csv, .tsv or .jsonl, or an existing file) first, the batch was meant.
// Examples:
//   batch --format=jsonl --extrapolate sites.csv -> batch, jsonl, extrapolate, "sites.csv"
//   batch --extrapolate -                        -> batch, extrapolate, standard input
//   batch -o out.csv sites.csv                   -> batch, output "out.csv", "sites.csv"
//   ranges --format jsonl                        -> ranges, jsonl
//   --help batch --frobnicate                    -> the batch's help
//   batch --format xml --help                    -> "batch: --format: \"xml\" is not csv or jsonl"
//   --                                           -> "no command: the commands are basin, batch, ..."
//   serve --port 1                               -> serve, words_at 2 (the command reads its words)
struct command_request {
  enum class action {
    batch,
    ranges,
    gage,
    serve,
    basin,
    network,
    help,
    help_of_batch,
    help_of_ranges,
    version,
    usage_error
  };
  action what = action::usage_error;
  std::string_view file = "-";  // "-" for standard input
  std::string_view output;      // -o: empty (or "-") for standard output
  batch_options options;
  int words_at = 0;        // gage, serve, basin: argv[words_at - 1] is the command's name
  std::string message;     // for a usage error: what is wrong, without "q7est: "
  std::string_view usage;  // and the usage line that follows it
};
command_request read_command_line(int argc, const char* const* argv);

// The program's usage line (after a fault in its own words) and its help.
extern const std::string_view program_usage;
extern const std::string_view program_help;
