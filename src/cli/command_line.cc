#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cli/batch_command.h"
#include "cli/error_line.h"
#include "console/descriptor_devices.h"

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

constexpr std::string_view version_text = "q7est " Q7EST_VERSION "\n";

int usage_error(std::string message) {
  // The error takes one line, whatever the parser put in it.
  std::replace(message.begin(), message.end(), '\n', ' ');
  write_error_line(message, usage);
  return 2;
}

// Help and version on standard output; like any other output, a failed
// write is an error.
int write_answer(std::string_view text) {
  descriptor_output output(1);
  std::size_t done = 0;
  if (output.write(text.data(), text.size(), done)) return 0;
  write_error_line(std::string("write error: ") + std::strerror(output.error));
  return 1;
}

std::optional<char> delimiter_named(std::string_view text) {
  if (text == "," || text == ";") return text[0];
  if (text == "\t" || text == "tab" || text == "\\t") return '\t';
  return std::nullopt;
}

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app(description, "q7est");
  app.set_version_flag("--version", std::string(version_text.substr(0, version_text.size() - 1)),
                       "Print the name and version and exit");
  app.footer(footer);
  app.require_subcommand(0, 1);

  std::string file = "-";
  std::string format = "csv";
  std::string delimiter = ",";
  CLI::App* batch = app.add_subcommand("batch", batch_description);
  batch->footer(batch_footer);
  batch->add_option("FILE", file, "CSV file of sites; - for standard input");
  batch->add_option("--format", format, "csv (the default) or jsonl, one JSON object per site")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  batch->add_option("--delimiter", delimiter, "the field separator: , (the default), ; or a tab (tab or \\t)")
      ->type_name("CHAR")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            if (delimiter_named(text)) return {};
            return "\"" + text + "\" is not a delimiter: , ; or a tab (tab or \\t)";
          },
          ""));

  // CLI11 reports help and version by throwing, and the first exception of
  // a static program costs more than the rest of its run: the plain forms
  // are answered before it parses. Any other form still comes out of the
  // parser below, with the same texts.
  if (argc == 2 && is_help(argv[1])) return write_answer(app.help());
  if (argc == 2 && std::string_view(argv[1]) == "--version") return write_answer(version_text);
  if (argc == 3 && std::string_view(argv[1]) == "batch" && is_help(argv[2])) return write_answer(batch->help("q7est"));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return write_answer(app.help());
  } catch (const CLI::CallForVersion&) {
    return write_answer(version_text);
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  if (!batch->parsed()) return usage_error("no command: the command is batch, and no arguments at all run the dialogue");
  batch_options options;
  options.format = format == "jsonl" ? batch_format::jsonl : batch_format::csv;
  options.delimiter = *delimiter_named(delimiter);
  return run_batch_command(file, options);
}
