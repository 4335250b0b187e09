#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "batch/batch_run.h"
#include "cli/option_parser.h"
#include "cli/size_option.h"

// The options of `q7est batch` and `q7est ranges`, as tables
// (cli/option_parser.h), with their usage lines and help texts.
//
// The delimiter is ',' (the default), ';' or a tab, given as a tab
// character or spelled "tab" or "\t":
//   --delimiter ';'  --delimiter tab  --delimiter '\t'  -> a delimiter
//   --delimiter '|'  -> "batch: --delimiter: \"|\" is not a delimiter: , ; or a tab (tab or \t)"
// The longest row, --max-line, is bytes, or K, M or G for KiB, MiB or GiB,
// from 1 byte to 1024G:
//   --max-line 64M  -> 67108864;  --max-line 0, 1.5M, 2T -> a fault
// The jobs (-j or --jobs) are the threads that estimate rows, 1 to 256;
// without the option, jobs is 0: one per core.
//   -j 0 -> "batch: -j: \"0\" is not a number of threads from 1 to 256"
// --column is given once per ROLE, as ROLE=NAME (batch_header.h):
//   --column area:DA_SQMI -> "batch: --column: \"area:DA_SQMI\" is not ROLE=NAME, e.g. --column area=DA_SQMI"

// What the words after `batch` (or `ranges`) ask for, while they are read.
struct batch_words {
  std::string_view file;    // null until given; "-" for standard input
  std::string_view output;  // -o: empty (or "-") for standard output
  batch_options options;
  bool delimiter_given = false;
  std::optional<batch_format> input_format;  // --input-format, else by the FILE's name
};

extern const std::span<const option<batch_words>> batch_option_table;
extern const std::span<const option<batch_words>> ranges_option_table;
extern const std::string_view batch_usage;   // "Usage: q7est batch [--format csv|jsonl] ..."
extern const std::string_view ranges_usage;  // "Usage: q7est ranges [--format csv|jsonl]"
extern const std::string_view batch_help;
extern const std::string_view ranges_help;

// Reads the words after `batch`: empty, or the fault ("batch: ..."). The
// checks of the options together come after the words are read:
//   --column area=x --column slope=X -> "batch: --column: area and slope would both read the column x"
//   --decimal-comma a.jsonl          -> "batch: --decimal-comma: JSON Lines numbers have a decimal point; ..."
// and with --decimal-comma the delimiter is ';' unless --delimiter is given.
options_read read_batch_words(std::span<const char* const> words, batch_words& read);
options_read read_ranges_words(std::span<const char* const> words, batch_words& read);
