#pragma once
#include <string_view>

#include "batch/batch_run.h"

// `q7est batch [-o OUT] [FILE]`: the batch on the process's files. Reads
// FILE, or standard input when FILE is "-", writes the results to standard
// output, or to OUT when it is given and not "-" (see cli/output_file.h:
// OUT appears only whole), row by row when the output is a terminal, in
// large blocks otherwise (the options' flush_each_row and stop are set
// here), and returns the exit status:
//   0  every row read and written (refused rows included)
//   1  the file cannot be opened or read, is not a usable CSV file of sites,
//      is the output file as well, or the results cannot be written (a full
//      disk, a file-size limit, a failed close)
// Each error is one line on standard error, naming the file and the line:
//   q7est: sites.csv: cannot open: No such file or directory
//   q7est: sites.csv:1: the header lacks the column slope; it has the columns "site_id", "region", "area"
//   q7est: sites.jsonl:4: not a JSON object (JSON Lines has one object on each line)
//   q7est: (standard input):7: unterminated quote: the quoted field that opens here never closes
//   q7est: sites.csv: the input file is the output file
//   q7est: cannot write the results: No space left on device
//   q7est: results.csv: cannot write: File too large
// When standard error is a terminal, a finished run ends with a summary,
// naming the skipped empty rows only when there were any:
//   q7est: 12 rows read, 10 estimated, 2 refused
//   q7est: 8 rows read, 6 estimated, 2 refused, 1 empty row skipped
//
// SIGINT, SIGTERM or SIGHUP stop the run (cli/process_setup.h): no further
// row is read, the rows estimated so far are written, so that the output
// ends on a whole row (OUT is not kept), and the process ends by that
// signal instead of returning.
int run_batch_command(std::string_view file, std::string_view output_path, batch_options options);
