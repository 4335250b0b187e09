/*
 * Turns the arguments of a run into its exit status: CLI11 parses them, and a line with the batch
 * command goes on to run_batch_command, whose result is returned unchanged. Help and version
 * requests leave the parser as exceptions and return 0. Other parse failures, and a line that
 * names no command, go through usage_error, which puts two lines on standard error and returns 2.
 */
#include "batch/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>

#include "batch/batch_command.h"

namespace {

constexpr const char* usage = "Usage: q7est [--help | --version | batch [--format csv|jsonl] [FILE]]";

constexpr const char* description =
    "q7est estimates the 7-day 2-year and 7-day 10-year low flows, Q(7,2) and Q(7,10), of\n"
    "ungaged stream sites in Carrowmey, with their 90 percent prediction intervals.\n"
    "Without arguments it runs the console dialogue, one site after another.";

constexpr const char* footer =
    "Exit status: 0 when done, 1 for a file that cannot be read or used, or output\n"
    "that cannot be written, 2 for a wrong command line; the dialogue ends with 0,\n"
    "or 4, 8 or 12 after a diagnostic. See q7est(1).";

constexpr const char* batch_description = "Estimate every site of a CSV file, one output row each";

constexpr const char* batch_footer =
    "FILE is a CSV file (standard input when it is absent or -) whose header row names\n"
    "the columns site_id, region, area, slope and precip, in any order; other columns\n"
    "are passed through. Each row gets one output row, in input order: its columns,\n"
    "then q72, q72_lo, q72_hi, q710, q710_lo, q710_hi and status. A row that cannot\n"
    "be estimated gets empty results and a status that says why.\n"
    "Exit status: 0 when every row was written (refused rows included), 1 for a file\n"
    "that cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line.";

int usage_error(std::string message) {
  // The error takes one line, whatever the parser put in it.
  std::replace(message.begin(), message.end(), '\n', ' ');
  std::cerr << "q7est: " << message << '\n' << usage << '\n' << std::flush;
  return 2;
}

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app(description, "q7est");
  app.set_version_flag("--version", std::string("q7est ") + Q7EST_VERSION, "Print the name and version and exit");
  app.footer(footer);
  // Zero commands pass the parser, so a line without one reaches the parsed() check below and gets
  // the message written there.
  app.require_subcommand(0, 1);

  // The options are bound to these two by reference and app.parse fills them in; an absent FILE
  // leaves the "-", the same as one given explicitly.
  std::string file = "-";
  std::string format = "csv";
  CLI::App* batch = app.add_subcommand("batch", batch_description);
  batch->footer(batch_footer);
  batch->add_option("FILE", file, "CSV file of sites; - for standard input");
  batch->add_option("--format", format, "csv (the default) or jsonl, one JSON object per site")
      ->check(CLI::IsMember({"csv", "jsonl"}));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version are "errors" with exit status 0; CLI11 prints them.
    if (error.get_exit_code() == 0) return app.exit(error);
    return usage_error(error.what());
  }
  if (!batch->parsed()) return usage_error("no command: the command is batch, and no arguments at all run the dialogue");
  // Only csv and jsonl get past the IsMember check, so whatever is not jsonl is csv here; a third
  // format needs a change in both places.
  return run_batch_command(file, format == "jsonl" ? batch_format::jsonl : batch_format::csv);
}
