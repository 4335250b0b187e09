#include "cli/command_line.h"
#include "cli/size_option.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/basin_program.h"
#include "cli/batch_command.h"
#include "cli/gage_command.h"
#include "cli/error_line.h"
#include "cli/ranges_command.h"
#include "cli/serve_command.h"
#include "io/descriptor_devices.h"

namespace {

constexpr std::string_view usage =
    "Usage: q7est [--help | --version | batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES]"
    " [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]"
    " | basin [OPTIONS] | gage [OPTIONS] FILE | ranges [--format csv|jsonl] | serve [OPTIONS]]";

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
    "  --max-line BYTES            the longest row read, in bytes, or with K, M or G\n"
    "                              for KiB, MiB or GiB (default 64M); a longer row\n"
    "                              is an error in the file\n"
    "  --input-format TEXT:{csv,jsonl}\n"
    "                              csv, or jsonl: one JSON object per line, its keys\n"
    "                              the column names (the default for a FILE ending in\n"
    "                              .jsonl)\n"
    "  --column ROLE=NAME          read ROLE from the column NAME, e.g.\n"
    "                              --column area=DA_SQMI; ROLE is site_id, region,\n"
    "                              area, slope, precip or pct_region1..3; repeatable\n"
    "  --decimal-comma             read 100,5 as 100.5 (and refuse 100.5); the\n"
    "                              delimiter is then ; unless --delimiter says\n"
    "                              otherwise\n"
    "  --extrapolate               estimate values outside a region's applicable\n"
    "                              range (but positive and finite) by the same\n"
    "                              equations; the four limit columns stay empty,\n"
    "                              status is \"extrapolated\" and the note names each\n"
    "                              value outside its range, e.g.\n"
    "    extrapolated: area 900 is above region 3's 510 by 390; intervals withheld\n"
    "  -o,--output FILE            write the results to FILE (- for standard output,\n"
    "                              the default); FILE appears only once whole, and a\n"
    "                              run that fails or is stopped leaves it as it was\n"
    "  -j,--jobs N                 threads that estimate rows, 1 to 256 (default:\n"
    "                              one per core, at most 16); 1 estimates each row\n"
    "                              as it is read; the output is the same for any N\n"
    "\n"
    "FILE is a CSV file (standard input when it is absent or -) whose header row\n"
    "names the columns site_id, region, area and slope, in any order, and precip\n"
    "where a row is in region 1 or 2; other columns are passed through, and columns\n"
    "without a name are dropped. NA, N/A, #N/A, NaN, nan, null, NULL and None read\n"
    "as an empty field. The area is in square miles, the slope in feet per mile\n"
    "(99 in region 2: not applicable), precip in inches (`q7est ranges` prints each\n"
    "region's ranges). Optional input columns:\n"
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
    "                    Q(7,10) not estimated: slope given as 99 (not applicable)\n"
    "                    Q(7,10) exceeds Q(7,2): the two equations cross here\n"
    "  p_zero          region 1's zero-flow probability\n"
    "The flows are in cubic feet per second.\n"
    "A row that cannot be estimated, or whose results would not be finite, gets\n"
    "empty results and a status that says why.\n"
    "Exit status: 0 when every row was written (refused rows included), 1 for a file\n"
    "that cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line. SIGINT, SIGTERM or SIGHUP stop the batch: the rows estimated so\n"
    "far are written, whole, and it ends by that signal.\n";

constexpr std::string_view ranges_help_text =
    "Print each region's characteristics, units and applicable ranges\n"
    "Usage: q7est ranges [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object per\n"
    "                              range\n"
    "\n"
    "One row per region and characteristic, in the order the dialogue asks: the\n"
    "region, the characteristic's column name in the batch, its unit, the lowest\n"
    "and the highest value accepted (both included), and the value that stands for\n"
    "\"not applicable\" (region 2's slope 99), if any.\n";

constexpr std::string_view version_text = "q7est " Q7EST_VERSION "\n";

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
  valued_option(std::string_view name, std::string_view type_name, checker check)
      : name(name), type_name(type_name), check(check) {}

  std::string_view name;       // "--format"
  std::string_view type_name;  // as the missing-value message names it
  checker check;
  int count = 0;
  std::string_view value;              // the last one given
  std::optional<std::string> refusal;  // the first value not allowed, and why

  void take(std::string_view given) {
    ++count;
    value = given;
    if (!refusal && check != nullptr) refusal = check(given);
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

// A word that a user meant as the batch's FILE: one ending in .csv, .tsv or
// .jsonl (in any case), or any existing file.
bool names_a_file(std::string_view word) {
  const auto ends_with = [word](std::string_view end) {
    if (word.size() <= end.size()) return false;
    const std::string_view tail = word.substr(word.size() - end.size());
    return std::equal(tail.begin(), tail.end(), end.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
  };
  if (ends_with(".csv") || ends_with(".tsv") || ends_with(".jsonl")) return true;
  struct stat status {};
  return !word.empty() && ::stat(std::string(word).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The commands, the word that names each, and which options each takes.
enum class command { none, batch, ranges };

// Help, version and ranges on standard output; like any other output, a
// failed write is an error, and so is a failed close (a network file system
// may report there what the write could not).
int write_answer(std::string_view text) {
  descriptor_output output(1);
  std::size_t done = 0;
  int error = output.write(text.data(), text.size(), done) ? 0 : output.error;
  if (error == 0 && ::close(1) != 0 && errno != EINTR) error = errno;
  if (error == 0) return 0;
  write_error_line(std::string("write error: ") + std::strerror(error));
  return 1;
}

command command_named(std::string_view word) {
  if (word == "batch") return command::batch;
  if (word == "ranges") return command::ranges;
  return command::none;
}

}  // namespace

command_request read_command_line(int argc, const char* const* argv) {
  bool help = false;
  bool version = false;
  command chosen = command::none;
  bool words_only = false;  // after "--"
  bool file_given = false;
  std::vector<std::string_view> unexpected;
  command_request request;
  valued_option format{"--format", "TEXT:{csv,jsonl}", check_format};
  valued_option delimiter{"--delimiter", "CHAR", check_delimiter};
  valued_option output{"--output", "FILE", nullptr};
  valued_option input_format{"--input-format", "TEXT:{csv,jsonl}", check_format};
  valued_option column_option{"--column", "ROLE=NAME", nullptr};
  valued_option max_line{"--max-line", "BYTES", check_size};
  valued_option jobs{"--jobs", "N", check_jobs};
  std::optional<std::string> column_error;
  // The options with a value that each command takes.
  const auto option_named = [&](std::string_view name) -> valued_option* {
    if (name == format.name) return &format;
    if (chosen != command::batch) return nullptr;
    if (name == delimiter.name) return &delimiter;
    if (name == output.name || name == "-o") return &output;
    if (name == input_format.name) return &input_format;
    if (name == column_option.name) return &column_option;
    if (name == max_line.name) return &max_line;
    if (name == jobs.name || name == "-j") return &jobs;
    return nullptr;
  };

  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (chosen == command::none) {
      // The command is a word, not an option: "--" before it ends the
      // program's options alone.
      if (const command named = command_named(word); named != command::none) {
        chosen = named;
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
      if (chosen == command::batch && !file_given) {
        request.file = word;
        file_given = true;
      } else {
        unexpected.push_back(word);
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
    if (chosen == command::batch && word == "--extrapolate") {
      request.options.estimating.extrapolate = true;
      continue;
    }
    if (chosen == command::batch && word == "--decimal-comma") {
      request.options.estimating.decimal_comma = true;
      continue;
    }
    // "--format jsonl" or "--format=jsonl"; "--format=" has no value.
    const std::size_t equals = word.find('=');
    valued_option* option = option_named(word.substr(0, equals));
    if (option == nullptr) {
      unexpected.push_back(word);
      continue;
    }
    const bool has_value = equals == std::string_view::npos ? i + 1 < argc : equals + 1 < word.size();
    if (!has_value) {
      return usage_error(std::string(option->name) + ": 1 required " + std::string(option->type_name) + " missing");
    }
    const std::string_view value = equals == std::string_view::npos ? std::string_view(argv[++i]) : word.substr(equals + 1);
    if (option == &column_option) {
      // Given once for each column it maps.
      if (std::string problem = request.options.columns.take(value); !problem.empty() && !column_error) {
        column_error = "--column: " + problem;
      }
      continue;
    }
    option->take(value);
  }

  if (version) return answer(command_request::action::version);
  for (const valued_option* option : {&format, &delimiter, &output, &input_format, &max_line, &jobs}) {
    if (std::optional<std::string> error = option->error()) return usage_error(std::move(*error));
  }
  if (!column_error) {
    if (std::string conflict = request.options.columns.conflict(); !conflict.empty()) column_error = "--column: " + conflict;
  }
  if (column_error) return usage_error(std::move(*column_error));
  if (help) {
    switch (chosen) {
      case command::batch: return answer(command_request::action::batch_help);
      case command::ranges: return answer(command_request::action::ranges_help);
      case command::none: return answer(command_request::action::help);
    }
  }
  // `q7est sites.csv`: the batch was meant.
  if (chosen == command::none && !unexpected.empty() && unexpected.front().data() == argv[1] &&
      names_a_file(unexpected.front())) {
    const std::string file(unexpected.front());
    return usage_error(file + " is not a command; to estimate its sites: q7est batch " + file);
  }
  if (!unexpected.empty()) {
    std::string message = unexpected.size() == 1 ? "The following argument was not expected:"
                                                 : "The following arguments were not expected:";
    for (std::string_view word : unexpected) {
      message += ' ';
      message += word;
    }
    return usage_error(std::move(message));
  }
  if (chosen == command::none) {
    return usage_error("no command: the commands are basin, batch, gage, ranges and serve, and no arguments at all run the dialogue");
  }
  request.what = chosen == command::batch ? command_request::action::batch : command_request::action::ranges;
  if (format.count > 0) request.options.format = format.value == "jsonl" ? batch_format::jsonl : batch_format::csv;
  if (delimiter.count > 0) request.options.delimiter = *delimiter_named(delimiter.value);
  if (output.count > 0) request.output = output.value;
  // JSON Lines by its option, or by the name a file of it has.
  if (input_format.count > 0 ? input_format.value == "jsonl" : request.file.ends_with(".jsonl")) {
    request.options.input_format = batch_format::jsonl;
  }
  if (request.options.estimating.decimal_comma) {
    if (request.options.input_format == batch_format::jsonl) {
      return usage_error("--decimal-comma: JSON Lines numbers have a decimal point; the option is for CSV files");
    }
    // The files that write 100,5 separate their fields with ';'.
    if (delimiter.count == 0) request.options.delimiter = ';';
  }
  if (max_line.count > 0) request.options.max_line = *size_named(max_line.value);
  // Not given: one thread per core.
  request.options.jobs = jobs.count > 0 ? *jobs_named(jobs.value) : 0;
  return request;
}

int run_command_line(int argc, char** argv) {
  // The gage command reads its own options.
  if (argc >= 2 && std::string_view(argv[1]) == "gage") return run_gage_command(argc - 1, argv + 1);
  // The web page and the service read their options themselves.
  if (argc > 1 && std::string_view(argv[1]) == "serve") return run_serve_command(argc - 1, argv + 1);
  // The basin command is a program of its own, with options of its own.
  if (argc > 1 && std::string_view(argv[1]) == "basin") return run_basin_program(argc, argv);
  const command_request request = read_command_line(argc, argv);
  switch (request.what) {
    case command_request::action::batch:
      return run_batch_command(request.file, request.output, request.options);
    case command_request::action::ranges:
      return write_answer(ranges_text(request.options.format));
    case command_request::action::help:
      return write_answer(help_text);
    case command_request::action::batch_help:
      return write_answer(batch_help_text);
    case command_request::action::ranges_help:
      return write_answer(ranges_help_text);
    case command_request::action::version:
      return write_answer(version_text);
    case command_request::action::usage_error:
      return report_usage_error(request.message);
  }
  return 2;
}
