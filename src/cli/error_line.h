#pragma once
#include <string>
#include <string_view>

// The program's own error lines on standard error, each "q7est: " and the
// message, in one write. `then` follows on a line of its own (the usage
// line after a usage error). Nothing is left to do when standard error
// itself cannot be written.
//   write_error_line("sites.csv: cannot open: No such file or directory")
//     -> "q7est: sites.csv: cannot open: No such file or directory\n"
//   write_error_line("no command", "Usage: q7est ...")
//     -> "q7est: no command\nUsage: q7est ...\n"
void write_error_line(std::string_view message, std::string_view then = {});

// The start of an error line about a place in a file: its name and, when
// known (from 1), its line.
//   at_line("sites.csv", 7) -> "sites.csv:7: "     at_line("-", 0) -> "-: "
std::string at_line(std::string_view name, long line);
