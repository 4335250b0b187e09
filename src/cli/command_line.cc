/*
 * Command lines are handled in two stages. read_command_line turns the words into a
 * command_request and runs no command; run_command_line switches on its action and returns the
 * exit status. Words up to the command's name are judged here: --version wins, then help, then the
 * first fault. The words of batch and ranges go on through read_table_command, while the other
 * commands get the rest of argv untouched. Help, version and ranges texts leave through
 * write_answer, which closes standard output, so nothing can be printed there after it.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <span>
#include <string>
#include <string_view>

#include "cli/basin_program.h"
#include "cli/batch_command.h"
#include "cli/batch_options.h"
#include "cli/gage_command.h"
#include "cli/error_line.h"
#include "cli/option_parser.h"
#include "cli/ranges_command.h"
#include "cli/serve_command.h"
#include "io/descriptor_devices.h"

namespace {

constexpr std::string_view usage_text =
    "Usage: q7est [--help | --version | batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES]"
    " [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]"
    " | basin [OPTIONS] | gage [OPTIONS] FILE | network [OPTIONS] | ranges [--format csv|jsonl] | serve [OPTIONS]]";

constexpr std::string_view help_text =
    "q7est estimates the 7-day 2-year and 7-day 10-year low flows, Q(7,2) and\n"
    "Q(7,10), of ungaged stream sites in Carrowmey, with their 90 percent\n"
    "prediction intervals.\n"
    "Without arguments it runs the console dialogue, one site after another.\n"
    "Usage: q7est [OPTIONS] [SUBCOMMAND]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Print the name and version and exit\n"
    "\n"
    "Subcommands:\n"
    "  batch                       Estimate every site of a CSV file, a row each\n"
    "  basin                       Measure a basin on an elevation model and\n"
    "                              estimate it (q7est basin --help)\n"
    "  gage                        Q(7,2) and Q(7,10) of a gauged site from its daily\n"
    "                              flows\n"
    "  network                     Estimate every reach of an elevation model's\n"
    "                              streams (q7est network --help)\n"
    "  ranges                      Print each region's characteristics, units and\n"
    "                              applicable ranges\n"
    "  serve                       Serve the web page and the JSON service\n"
    "                              (q7est serve --help)\n"
    "\n"
    "Units: drainage area in square miles, channel slope in feet per mile,\n"
    "precipitation index in inches; flows in cubic feet per second.\n"
    "\n"
    "Exit status: 0 when done, 1 for a file that cannot be read or used, output\n"
    "that cannot be written, or memory run out, 2 for a wrong command line; a\n"
    "batch stopped by SIGINT, SIGTERM or SIGHUP ends by that signal; the dialogue\n"
    "ends with 0, or 4, 8 or 12 after a diagnostic. See q7est(1).\n";

// Q7EST_VERSION must be a string literal, as the compiler joins it with its neighbours.
constexpr std::string_view version_text = "q7est " Q7EST_VERSION "\n";

using action = command_request::action;

// Parallel to command_actions: the index found here picks the action there, so "gage" at 2 gives
// action::gage. The two must change together, and the size, 6, doubles as "no command yet" in
// read_command_line.
constexpr std::array<std::string_view, 6> command_names = {"basin", "batch", "gage", "network", "ranges", "serve"};
constexpr std::array<action, 6> command_actions = {action::basin,   action::batch,  action::gage,
                                                   action::network, action::ranges, action::serve};

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

// The usage line is kept as a view, so its text must outlive the request; the callers pass
// constants.
command_request usage_error(std::string message, std::string_view usage) {
  command_request request;
  request.what = action::usage_error;
  request.message = std::move(message);
  request.usage = usage;
  return request;
}

command_request answer(action what) {
  command_request request;
  request.what = what;
  return request;
}

// A word that a user meant as the batch's FILE: one ending in .csv, .tsv or
// .jsonl (in any case), or any existing file.
bool names_a_file(std::string_view word) {
  const auto ends_with = [word](std::string_view end) {
    // An ending alone is no file name: ".csv" is as long as the ending, 4 characters, and is
    // refused here, so it is reported as an unknown command unless such a file exists.
    if (word.size() <= end.size()) return false;
    const std::string_view tail = word.substr(word.size() - end.size());
    return std::equal(tail.begin(), tail.end(), end.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
  };
  if (ends_with(".csv") || ends_with(".tsv") || ends_with(".jsonl")) return true;
  struct stat status {};
  // stat needs a terminated string, hence the copy. A directory does not count, so a word that
  // names one still gets the nearest command suggested.
  return !word.empty() && ::stat(std::string(word).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Why a word before the command is refused: the first one, named as a
// FILE, means the batch; else the nearest option or command is suggested.
// After "--" every word is meant as a command.
std::string program_fault(std::string_view word, bool first, bool options_end) {
  if (first && names_a_file(word)) {
    return std::string(word) + ": not a command; to estimate its sites: q7est batch " + std::string(word);
  }
  if (!options_end && is_option_word(word)) {
    constexpr std::array<std::string_view, 3> options = {"--help", "-h", "--version"};
    const std::string_view typed = word.substr(0, word.find('='));
    // The caller has already taken the bare --help, -h and --version, so a match here means a
    // value was attached: "--help=1" is cut to "--help" and refused.
    if (std::find(options.begin(), options.end(), typed) != options.end())
      return with_command("", typed, "takes no value");
    return with_command("", typed, unknown_word("option", nearest_name(typed, options)));
  }
  return with_command("", word, unknown_word("command", nearest_name(word, command_names)));
}

// The batch's or the ranges' words, after the program's.
command_request read_table_command(action what, bool help, std::span<const char* const> words) {
  batch_words read;
  const bool batch = what == action::batch;
  const options_read outcome = batch ? read_batch_words(words, read) : read_ranges_words(words, read);
  // A fault outranks help here, unlike before the command: "batch --format xml --help" reports
  // xml.
  if (!outcome.fault.empty()) return usage_error(outcome.fault, batch ? batch_usage : ranges_usage);
  if (help || outcome.help) return answer(batch ? action::help_of_batch : action::help_of_ranges);
  command_request request = answer(what);
  request.file = read.file;
  request.output = read.output;
  request.options = std::move(read.options);
  return request;
}

// Help, version and ranges on standard output; like any other output, a
// failed write is an error, and so is a failed close (a network file system
// may report there what the write could not).
int write_answer(std::string_view text) {
  descriptor_output output(1);
  std::size_t done = 0;
  int error = output.write(text.data(), text.size(), done) ? 0 : output.error;
  // The close is tried only after a good write, so the first error is the one reported. EINTR from
  // close does not count as a failure.
  if (error == 0 && ::close(1) != 0 && errno != EINTR) error = errno;
  if (error == 0) return 0;
  write_error_line(std::string("write error: ") + std::strerror(error));
  return 1;
}

}  // namespace

// The extern declarations in the header give these const views external linkage; without them they
// would be local to this file.
const std::string_view program_usage = usage_text;
const std::string_view program_help = help_text;

command_request read_command_line(int argc, const char* const* argv) {
  bool help = false;
  bool version = false;
  bool options_end = false;  // after "--"
  std::string fault;
  int at = 1;
  std::size_t chosen = command_names.size();
  // The increment still runs after the command is found, so at ends one past its name: for "q7est
  // -- serve" the name is argv[2] and at becomes 3.
  for (; at < argc && chosen == command_names.size(); ++at) {
    const std::string_view word = argv[at];
    chosen = std::find(command_names.begin(), command_names.end(), word) - command_names.begin();
    if (chosen < command_names.size()) continue;
    // Only the first "--" ends the options; a second one is a fault like any other unknown word.
    if (!options_end && word == "--") {
      options_end = true;
    } else if (!options_end && is_help(word)) {
      help = true;
    } else if (!options_end && word == "--version") {
      version = true;
    } else if (fault.empty()) {
      fault = program_fault(word, at == 1, options_end);
    }
  }
  // The order of these checks is the precedence: "x --version" gives the version, "x --help" the
  // help and "x batch" the fault of x. A command after --help without a fault passes on, so that
  // batch and ranges can answer with their own help.
  if (version) return answer(action::version);
  if (help && (chosen == command_names.size() || !fault.empty())) return answer(action::help);
  if (!fault.empty()) return usage_error(std::move(fault), usage_text);
  if (chosen == command_names.size()) {
    return usage_error(
        "no command: the commands are basin, batch, gage, network, ranges and serve, and no arguments at all run the "
        "dialogue",
        usage_text);
  }
  const action what = command_actions[chosen];
  if (what == action::batch || what == action::ranges) {
    return read_table_command(what, help, std::span(argv + at, argv + argc));
  }
  // The other commands read their own words; --help before them is the program's.
  if (help) return answer(action::help);
  command_request request = answer(what);
  request.words_at = at;
  return request;
}

int run_command_line(int argc, char** argv) {
  const command_request request = read_command_line(argc, argv);
  const int at = request.words_at;
  switch (request.what) {
    case action::batch: return run_batch_command(request.file, request.output, request.options);
    case action::ranges: return write_answer(ranges_text(request.options.format));
    // The command's own name becomes its argv[0]: for "q7est gage a.csv" argc is 3 and at is 2, so
    // it gets 2 words starting at argv[1]. The null that ends argv stays in place.
    case action::gage: return run_gage_command(argc - at + 1, argv + at - 1);
    case action::serve: return run_serve_command(argc - at + 1, argv + at - 1);
    case action::basin: return run_basin_program(argc - at + 1, argv + at - 1);
    case action::network: return run_network_program(argc - at + 1, argv + at - 1);
    case action::help: return write_answer(help_text);
    case action::help_of_batch: return write_answer(batch_help);
    case action::help_of_ranges: return write_answer(ranges_help);
    case action::version: return write_answer(version_text);
    case action::usage_error: {
      // The error takes one line, whatever the words in it hold.
      std::string message = request.message;
      std::replace(message.begin(), message.end(), '\n', ' ');
      write_error_line(message, request.usage);
      return 2;
    }
  }
  // Each action returns above; this is reached only with a value outside the enum.
  return 2;
}
