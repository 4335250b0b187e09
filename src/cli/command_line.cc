#include "cli/command_line.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_command.h"
#include "cli/error_line.h"
#include "console/descriptor_devices.h"

namespace {

constexpr std::string_view usage = "Usage: q7est [--help | --version | batch [--format csv|jsonl] [FILE]]";

constexpr std::string_view help_text =
    "q7est estimates the 7-day 2-year and 7-day 10-year low flows, Q(7,2) and Q(7,10), of\n"
    "ungaged stream sites in Carrowmey, with their 90 percent prediction intervals.\n"
    "Without arguments it runs the console dialogue, one site after another.\n"
    "Usage: q7est [OPTIONS] [SUBCOMMAND]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Print the name and version and exit\n"
    "\n"
    "Subcommands:\n"
    "  batch                       Estimate every site of a CSV file, one output row each\n"
    "\n"
    "Exit status: 0 when done, 1 for a file that cannot be read or used, or output\n"
    "that cannot be written, 2 for a wrong command line; the dialogue ends with 0,\n"
    "or 4, 8 or 12 after a diagnostic. See q7est(1).\n";

constexpr std::string_view batch_help_text =
    "Estimate every site of a CSV file, one output row each\n"
    "Usage: q7est batch [OPTIONS] [FILE]\n"
    "\n"
    "Positionals:\n"
    "  FILE TEXT                   CSV file of sites; - for standard input\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object per\n"
    "                              site\n"
    "  --delimiter CHAR            the field separator: , (the default), ; or a tab\n"
    "                              (tab or \\t)\n"
    "  --extrapolate               estimate values outside a region's applicable\n"
    "                              range (but positive and finite) by the same\n"
    "                              equations; the four limit columns stay empty,\n"
    "                              status is \"extrapolated\" and the note names each\n"
    "                              value outside its range, e.g.\n"
    "    extrapolated: area 900 is above region 3's 510 by 390; intervals withheld\n"
    "  -j,--jobs N                 threads that estimate rows, 1 to 256 (default:\n"
    "                              one per core, at most 8); 1 estimates each row\n"
    "                              as it is read; the output is the same for any N\n"
    "\n"
    "FILE is a CSV file (standard input when it is absent or -) whose header row\n"
    "names the columns site_id, region, area, slope and precip, in any order; other\n"
    "columns are passed through. Optional input columns:\n"
    "  pct_region1..3  percent of the drainage area in regions 1, 2 and 3, for a\n"
    "                  basin across regions; its region is left empty. The row\n"
    "                    Big Basin,,250,10,56,60,,40\n"
    "                  (site_id, region, area, slope, precip, pct_region1,\n"
    "                  pct_region2, pct_region3) is weighted 60% region 1, 40%\n"
    "                  region 3, with the note\n"
    "                    weighted: 60% region 1, 40% region 3\n"
    "Each row gets one output row, in input order: its columns, then the results\n"
    "q72, q72_lo, q72_hi, q710, q710_lo, q710_hi and status, with these among them:\n"
    "  note            what else there is to know about the row, e.g.\n"
    "                    Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1\n"
    "  p_zero          region 1's zero-flow probability\n"
    "A row that cannot be estimated gets empty results and a status that says why.\n"
    "Exit status: 0 when every row was written (refused rows included), 1 for a file\n"
    "that cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line.\n";

constexpr std::string_view version_text = "q7est " Q7EST_VERSION "\n";

std::optional<char> delimiter_named(std::string_view text) {
  if (text == "," || text == ";") return text[0];
  if (text == "\t" || text == "tab" || text == "\\t") return '\t';
  return std::nullopt;
}

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

// A word that names an option rather than a FILE: "-" alone is standard input.
bool is_option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

std::optional<std::string> check_format(std::string_view value) {
  if (value == "csv" || value == "jsonl") return std::nullopt;
  return std::string(value) + " not in {csv,jsonl}";
}

constexpr int most_jobs = 256;

// A number of threads, 1 to most_jobs, as plain decimal digits.
std::optional<int> jobs_named(std::string_view text) {
  int jobs = 0;
  if (text.empty() || text.size() > 3) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    jobs = jobs * 10 + (c - '0');
  }
  if (jobs < 1 || jobs > most_jobs) return std::nullopt;
  return jobs;
}

std::optional<std::string> check_jobs(std::string_view value) {
  if (jobs_named(value)) return std::nullopt;
  return std::string(value) + " is not a number of threads from 1 to " + std::to_string(most_jobs);
}

std::optional<std::string> check_delimiter(std::string_view value) {
  if (delimiter_named(value)) return std::nullopt;
  return "\"" + std::string(value) + "\" is not a delimiter: , ; or a tab (tab or \\t)";
}

// One of the batch's options with a value: every value it was given is
// checked, the first one not allowed is the error, and it may be given once.
struct valued_option {
  using checker = std::optional<std::string> (*)(std::string_view value);  // why a value is not allowed
  valued_option(std::string_view name, std::string_view type_name, checker check, std::string_view short_name = {})
      : name(name), type_name(type_name), check(check), short_name(short_name) {}

  std::string_view name;       // "--format"
  std::string_view type_name;  // as the missing-value message names it
  checker check;
  std::string_view short_name;  // "-j" beside "--jobs", or none
  int count = 0;
  std::string_view value;              // the last one given
  std::optional<std::string> refusal;  // the first value not allowed, and why

  void take(std::string_view given) {
    ++count;
    value = given;
    if (!refusal) refusal = check(given);
  }
  // The usage error this option makes, if any.
  std::optional<std::string> error() const {
    std::string text(name);
    text += ": ";
    if (refusal) return text + *refusal;
    if (count > 1) return text + "At Most 1 required but received " + std::to_string(count);
    return std::nullopt;
  }
};

command_request usage_error(std::string message) {
  command_request request;
  request.what = command_request::action::usage_error;
  request.message = std::move(message);
  return request;
}

command_request answer(command_request::action what) {
  command_request request;
  request.what = what;
  return request;
}

int report_usage_error(std::string message) {
  // The error takes one line, whatever the words in it hold.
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

}  // namespace

command_request read_command_line(int argc, const char* const* argv) {
  bool help = false;
  bool version = false;
  bool batch = false;
  bool words_only = false;  // after "--"
  bool file_given = false;
  std::vector<std::string_view> unexpected;
  command_request request;
  valued_option format{"--format", "TEXT:{csv,jsonl}", check_format};
  valued_option delimiter{"--delimiter", "CHAR", check_delimiter};
  valued_option jobs{"--jobs", "N", check_jobs, "-j"};

  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!batch) {
      // The command is a word, not an option: "--" before it ends the
      // program's options alone.
      if (word == "batch") {
        batch = true;
        words_only = false;
      } else if (words_only) {
        unexpected.push_back(word);
      } else if (word == "--") {
        words_only = true;
      } else if (is_help(word)) {
        help = true;
      } else if (word == "--version") {
        version = true;
      } else {
        unexpected.push_back(word);
      }
      continue;
    }
    if (words_only || !is_option_word(word)) {
      if (file_given) {
        unexpected.push_back(word);
      } else {
        request.file = word;
        file_given = true;
      }
      continue;
    }
    if (word == "--") {
      words_only = true;
      continue;
    }
    if (is_help(word)) {
      help = true;
      continue;
    }
    if (word == "--extrapolate") {
      request.options.extrapolate = true;
      continue;
    }
    // "--format jsonl" or "--format=jsonl"; "--format=" has no value.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    valued_option* option = nullptr;
    for (valued_option* each : {&format, &delimiter, &jobs}) {
      if (name == each->name || (!each->short_name.empty() && name == each->short_name)) option = each;
    }
    if (option == nullptr) {
      unexpected.push_back(word);
      continue;
    }
    const bool has_value = equals == std::string_view::npos ? i + 1 < argc : equals + 1 < word.size();
    if (!has_value) {
      return usage_error(std::string(option->name) + ": 1 required " + std::string(option->type_name) + " missing");
    }
    option->take(equals == std::string_view::npos ? std::string_view(argv[++i]) : word.substr(equals + 1));
  }

  if (version) return answer(command_request::action::version);
  for (const valued_option* option : {&format, &delimiter, &jobs}) {
    if (std::optional<std::string> error = option->error()) return usage_error(std::move(*error));
  }
  if (help) return answer(batch ? command_request::action::batch_help : command_request::action::help);
  if (!unexpected.empty()) {
    std::string message = unexpected.size() == 1 ? "The following argument was not expected:"
                                                 : "The following arguments were not expected:";
    for (std::string_view word : unexpected) {
      message += ' ';
      message += word;
    }
    return usage_error(std::move(message));
  }
  if (!batch) return usage_error("no command: the command is batch, and no arguments at all run the dialogue");
  request.what = command_request::action::batch;
  if (format.count > 0) request.options.format = format.value == "jsonl" ? batch_format::jsonl : batch_format::csv;
  if (delimiter.count > 0) request.options.delimiter = *delimiter_named(delimiter.value);
  // Not given: one thread per core.
  request.options.jobs = jobs.count > 0 ? *jobs_named(jobs.value) : 0;
  return request;
}

int run_command_line(int argc, char** argv) {
  const command_request request = read_command_line(argc, argv);
  switch (request.what) {
    case command_request::action::batch:
      return run_batch_command(request.file, request.options);
    case command_request::action::help:
      return write_answer(help_text);
    case command_request::action::batch_help:
      return write_answer(batch_help_text);
    case command_request::action::version:
      return write_answer(version_text);
    case command_request::action::usage_error:
      return report_usage_error(request.message);
  }
  return 2;
}
