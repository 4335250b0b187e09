// What the fuzz targets check on one input, shared by the libFuzzer targets
// and by the replay of kept inputs in the ordinary test run.
//
// Each check runs the program's own code on memory devices and returns an
// empty text when every rule held, or a description of the first rule that
// did not. The rules are those a user could check from the outside without
// knowing how the reads and the writer are built:
//   - a run ends with exit status 0, 4, 8 or 12, and with at most one
//     diagnostic, laid out line for line as the diagnostics are;
//   - each read takes whole lines: a text read exactly the next line, a
//     number read the blank lines before its answer and the answer's line;
//   - every line written is ended by carriage return and line feed, shows at
//     most 79 characters, and only the report heading can carry characters
//     typed as the site identifier;
//   - on a console, the prompt's line is ended before input is read;
//   - a run whose standard output fails part way writes what fitted, then
//     ends with the fwrite diagnostic, and nothing else changes;
//   - the console's shortcuts (console_shortcuts) change no byte: every run
//     and every read is done both ways and compared, and a plain decimal
//     converted at once has the bits of the character scan.
#ifndef Q7EST_FUZZ_FUZZ_CHECKS_H_
#define Q7EST_FUZZ_FUZZ_CHECKS_H_

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.h"
#include "console/diagnostics.h"
#include "console/free_input.h"
#include "console/input_line.h"
#include "console/memory_console.h"
#include "numbers/real_number.h"
#include "io/streams.h"
#include "dialogue/dialogue.h"
#include "dialogue/statements.h"
#include "statement_table.h"

namespace q7est_fuzz {

constexpr std::size_t whole_input = std::numeric_limits<std::size_t>::max();

// Standard input from memory, handed out at most `chunk` bytes per read, so
// that line ends and long lines fall across the reader's block boundaries.
// With an output to watch, every read also records whether the console's
// last line was still open at that moment.
class fed_input final : public input_device {
 public:
  fed_input(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}

  long read(char* into, std::size_t most) override {
    if (watched_ != nullptr) {
      const std::string& shown = watched_->bytes;
      if (shown.size() < 2 || shown.compare(shown.size() - 2, 2, "\r\n") != 0) line_left_open = true;
    }
    const std::size_t take = std::min({bytes_.size() - at_, most, chunk_});
    if (take > 0) std::memcpy(into, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }

  void watch(const memory_output* output) { watched_ = output; }
  std::size_t consumed() const { return at_; }

  bool line_left_open = false;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  const memory_output* watched_ = nullptr;
};

// The streams in memory for one run.
struct fuzz_streams {
  fed_input input;
  memory_output output;
  memory_output error;
  console_kinds kinds;

  fuzz_streams(std::string_view typed, std::size_t chunk, console_kinds console_kinds, std::size_t room = whole_input)
      : input(typed, chunk), output(room == whole_input ? std::string::npos : room), kinds(console_kinds) {}
  console_streams streams() { return {&input, &output, &error, kinds}; }
};

// Every shortcut of the console off: the plain ways alone.
inline console_shortcuts plain_ways() { return {false, false, false}; }

// ---------------------------------------------------------------------------
// Lines as a read takes them: up to each line feed, a carriage return right
// before it dropped; a last line without a line feed is a line too.
inline std::vector<std::string_view> typed_lines(std::string_view typed) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (from < typed.size()) {
    const std::size_t feed = typed.find('\n', from);
    if (feed == std::string_view::npos) {
      lines.push_back(typed.substr(from));
      break;
    }
    std::string_view line = typed.substr(from, feed - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = feed + 1;
  }
  return lines;
}

inline bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

inline bool ends_item(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

inline std::string lower(std::string_view text) {
  std::string low(text);
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return low;
}

// A few bytes of an input, readable in a failure message.
inline std::string printable(std::string_view bytes, std::size_t most = 80) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  if (bytes.size() > most) text += "...(" + std::to_string(bytes.size()) + " bytes)";
  return "\"" + text + "\"";
}

// ---------------------------------------------------------------------------
// Standard error of a run, read back as diagnostics.

enum class seen_kind {
  endfile,
  read_failed,
  write_failed,
  integer_range,
  invalid_character,
  real_range,
  character_constant,
  complex_constant,
  repeat_count
};

struct message_form {
  seen_kind kind;
  int level;
  std::string_view before;  // the message line up to its insert
  std::string_view after;   // and after it; no insert when both are the line
  int shown_lines;          // lines between the message and the location
};

inline constexpr message_form message_forms[] = {
    {seen_kind::endfile, 12, "An endfile record was detected in a READ statement (unit= 5).", "", 0},
    {seen_kind::read_failed, 12, "An I/O error was detected (C library=fgets, unit= 5).", "", 0},
    {seen_kind::write_failed, 12, "An I/O error was detected (C library=fwrite, unit= 6).", "", 0},
    {seen_kind::integer_range, 8, "Integer(kind=1), integer(kind=2) or integer(kind=4) number (",
     ")is out of range (unit= 5).", 0},
    {seen_kind::invalid_character, 4, "Invalid decimal character ", " was detected (unit= 5).", 3},
    {seen_kind::real_range, 8, "Real number (", ")is out of range (unit= 5).", 0},
    {seen_kind::character_constant, 4,
     "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit= 5).", "", 0},
    {seen_kind::complex_constant, 8,
     "An invalid complex constant was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).", "", 1},
    {seen_kind::repeat_count, 8,
     "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).", "", 1},
};

struct seen_diagnostic {
  const message_form* form = nullptr;  // null: standard error was empty
  std::string insert;                  // the message's variable part
  std::string shown;                   // the input line shown under it
  long mark = -1;                      // 173: the position of the "?"
  long statement = -1;
};

// Parses all of `err` as at most one diagnostic. Returns a problem, or "".
inline std::string read_diagnostic(std::string_view err, seen_diagnostic& seen) {
  seen = {};
  if (err.empty()) return "";
  std::size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    const std::size_t end = err.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    line = err.substr(at, end - at);
    at = end + 2;
    return true;
  };
  auto number_in = [](std::string_view digits, long& value) {
    if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1)) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
  };

  std::string_view message;
  if (!next_line(message)) return "standard error holds no complete line: " + printable(err);
  for (const message_form& form : message_forms) {
    if (form.after.empty() && form.kind != seen_kind::invalid_character) {
      if (message == form.before) seen.form = &form;
    } else if (message.size() > form.before.size() + form.after.size() && message.starts_with(form.before) &&
               message.ends_with(form.after)) {
      seen.form = &form;
      seen.insert = message.substr(form.before.size(), message.size() - form.before.size() - form.after.size());
    }
    if (seen.form != nullptr) break;
  }
  if (seen.form == nullptr) return "unknown message line " + printable(message);
  if (seen.form->kind == seen_kind::invalid_character && seen.insert.size() != 1) {
    return "diagnostic 173 names " + printable(seen.insert) + ", not one character";
  }

  if (seen.form->shown_lines == 3) {
    std::string_view position;
    std::string_view line;
    std::string_view mark;
    constexpr std::string_view lead = "(the relative position causing an error in a record = ";
    if (!next_line(position) || !next_line(line) || !next_line(mark)) return "diagnostic 173 is cut short";
    if (!position.starts_with(lead) || !position.ends_with(" )") ||
        !number_in(position.substr(lead.size(), position.size() - lead.size() - 2), seen.mark)) {
      return "bad position line " + printable(position);
    }
    if (mark != std::string(static_cast<std::size_t>(seen.mark), ' ') + "?") {
      return "the mark line " + printable(mark) + " does not put \"?\" at position " + std::to_string(seen.mark);
    }
    seen.shown = line;
  } else if (seen.form->shown_lines == 1) {
    std::string_view line;
    if (!next_line(line)) return "the input line under the message is missing";
    seen.shown = line;
  }

  std::string_view location;
  constexpr std::string_view lead = " Error occurs at or near line ";
  constexpr std::string_view tail = " of _MAIN__   ";
  if (!next_line(location) || !location.starts_with(lead) || !location.ends_with(tail) ||
      location.size() <= lead.size() + tail.size() ||
      !number_in(location.substr(lead.size(), location.size() - lead.size() - tail.size()), seen.statement)) {
    return "no location line where one belongs: " + printable(err.substr(std::min(at, err.size())));
  }
  if (at != err.size()) return "more on standard error after the diagnostic: " + printable(err.substr(at));
  return "";
}

// The shown input line of 173, 184 and 185 is the line as read. For a line
// longer than one piece the piece shown is not fixed, but it is part of it.
inline std::string check_shown_line(const seen_diagnostic& seen, std::string_view line) {
  if (seen.form->shown_lines == 0) return "";
  if (line.size() <= piece_limit) {
    if (seen.shown != line) return "the line shown is " + printable(seen.shown) + ", not " + printable(line);
    if (seen.form->kind == seen_kind::invalid_character &&
        (seen.mark >= static_cast<long>(line.size()) || line[static_cast<std::size_t>(seen.mark)] != seen.insert[0])) {
      return "the \"?\" does not stand under " + printable(seen.insert);
    }
    return "";
  }
  if (seen.shown.size() > piece_limit || line.find(seen.shown) == std::string_view::npos) {
    return "the line shown is no piece of the long line";
  }
  return "";
}

// ---------------------------------------------------------------------------
// Standard output as lines.

// Every record of the dialogue has a blank carriage control, so standard
// output is lines ended by CR LF; on a console a line may start with the CR
// that stands for its control character. The first record of the run is a
// lone blank: shown as it is when redirected, as an empty line on a console.
inline std::string check_records(std::string_view out, bool console) {
  if (out.empty()) return "nothing was written";
  if (!out.ends_with("\r\n")) return "standard output does not end with a line end";
  constexpr std::string_view heading_words = "Estimate of low flows for ";
  std::size_t at = 0;
  std::size_t number = 0;
  while (at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    std::string_view line = out.substr(at, end - at);
    if (line.find('\n') != std::string_view::npos) {
      return "a line feed without a carriage return in line " + std::to_string(number + 1);
    }
    if (console && line.starts_with('\r')) line.remove_prefix(1);
    if (number == 0 && line != (console ? "" : " ")) return "the first line is " + printable(line);
    if (line.size() > 79) return "line " + std::to_string(number + 1) + " shows more than 79 characters";
    // The report heading: k - 1 blanks, k from 4 to 20, then the words and
    // the identifier as typed, all 79 columns written.
    const std::size_t lead = line.find_first_not_of(' ');
    const bool heading = lead != std::string_view::npos && lead >= 3 && lead <= 19 && line.size() == 79 &&
                         line.substr(lead).starts_with(heading_words);
    if (!heading) {
      for (char c : line) {
        if (c < 0x20 || c > 0x7e) {
          return "line " + std::to_string(number + 1) + " holds a control character: " + printable(line);
        }
      }
    }
    at = end + 2;
    ++number;
  }
  return "";
}

// ---------------------------------------------------------------------------
// The reads alone.

// Whether the dialogue's statement `number` is listed as doing `does`.
inline bool statement_does(long number, statement::kind does) {
  for (const statement::listed& s : statement::every) {
    if (s.number == number && s.does == does) return true;
  }
  return false;
}

inline bool statement_reads(long number) {
  return statement_does(number, statement::kind::number_read) || statement_does(number, statement::kind::text_read);
}

enum read_kind { whole, real, site_text, answer_text };
inline constexpr int read_statements[] = {statement::region_read, statement::region3_area.read, statement::site_read,
                                          statement::another_read};
inline constexpr std::size_t read_widths[] = {0, 0, 32, 3};
inline constexpr std::size_t read_chunks[] = {whole_input, 1, 2, 3, 7, 8191, 8193, 65535};

// Everything the reads of check_free_input leave: each target's bytes, then
// how the run ended and how much input it took.
inline std::string reads_transcript(std::string_view typed, std::size_t chunk, unsigned order,
                                    console_shortcuts shortcuts) {
  fuzz_streams devices(typed, chunk, {});
  console_state console(devices.streams(), throw_run_ended, shortcuts);
  std::string transcript;
  const std::size_t most_reads = typed_lines(typed).size() + 2;
  try {
    for (std::size_t count = 0; count < most_reads; ++count) {
      const read_kind kind = static_cast<read_kind>((order >> (2 * (count % 4))) & 3);
      std::int32_t whole_target = 0x5a5a5a5a;
      float real_target = 12345.5f;
      char text_target[32];
      std::memset(text_target, 0x7f, sizeof text_target);
      switch (kind) {
        case whole: read_free_integer(console, read_statements[kind], whole_target); break;
        case real: read_free_real(console, read_statements[kind], real_target); break;
        default: read_text_field(console, read_statements[kind], text_target, read_widths[kind]); break;
      }
      transcript.append(reinterpret_cast<const char*>(&whole_target), sizeof whole_target);
      transcript.append(reinterpret_cast<const char*>(&real_target), sizeof real_target);
      transcript.append(text_target, sizeof text_target);
    }
  } catch (const run_ended& end) {
    transcript += "ended " + std::to_string(end.status) + ": ";
  }
  transcript += devices.error.bytes + devices.output.bytes;
  transcript += " consumed " + std::to_string(devices.input.consumed());
  return transcript;
}

// A plain decimal converted at once (convert_plain_decimal, which the
// dialogue and the batch use) has the bits of the character scan.
inline std::string check_plain_decimal(std::string_view text) {
  float at_once = 0.0f;
  if (!convert_plain_decimal(text, at_once)) return "";
  real_scan scan;
  for (const char c : text) {
    if (scan.feed(c) != real_scan::verdict::accepted) return "the scan refuses the plain decimal " + printable(text);
  }
  const real_scan::outcome scanned = scan.finish();
  if (scanned.kind != real_scan::verdict::accepted || std::memcmp(&scanned.value, &at_once, sizeof at_once) != 0) {
    return "the plain decimal " + printable(text) + " converted at once is not what the scan makes of it";
  }
  return "";
}

// Input: byte 0 chooses how many bytes each device read hands out, byte 1
// the order of the reads (two bits per read, repeating every four reads),
// the rest is standard input. Reads go on until one ends the run.
inline std::string check_free_input(std::string_view data) {
  const unsigned setup = data.size() > 0 ? static_cast<unsigned char>(data[0]) : 0;
  const unsigned order = data.size() > 1 ? static_cast<unsigned char>(data[1]) : 0;
  const std::string_view typed = data.substr(std::min<std::size_t>(2, data.size()));
  const std::vector<std::string_view> lines = typed_lines(typed);
  const std::size_t chunk = read_chunks[setup & 7];

  if (reads_transcript(typed, chunk, order, {}) != reads_transcript(typed, chunk, order, plain_ways())) {
    return "the console's shortcuts changed what the reads made of the input";
  }
  for (const std::string_view line : lines) {
    std::string problem = check_plain_decimal(line);
    if (!problem.empty()) return problem;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      const std::size_t end = line.find_first_of(" \t,/", first);
      problem = check_plain_decimal(line.substr(first, end == std::string_view::npos ? end : end - first));
      if (!problem.empty()) return problem;
    }
  }

  const auto& statements = read_statements;
  const auto& widths = read_widths;
  fuzz_streams devices(typed, chunk, {});
  console_state console(devices.streams(), throw_run_ended);
  std::size_t next = 0;  // the first line the next read may take
  for (std::size_t count = 0;; ++count) {
    if (count > lines.size() + 1) return "more reads completed than there are lines";
    const read_kind kind = static_cast<read_kind>((order >> (2 * (count % 4))) & 3);
    const int statement = statements[kind];
    const std::string context =
        " (read " + std::to_string(count + 1) + ", statement " + std::to_string(statement) + ")";

    // The line a number read answers from: the first with more than blanks
    // and tabs. A text read takes the very next line.
    std::size_t answer = next;
    if (kind == whole || kind == real) {
      while (answer < lines.size() && std::all_of(lines[answer].begin(), lines[answer].end(), blank_or_tab)) {
        ++answer;
      }
    }

    constexpr std::int32_t whole_before = 0x5a5a5a5a;
    constexpr float real_before = 12345.5f;
    std::int32_t whole_target = whole_before;
    float real_target = real_before;
    char text_target[32];
    std::memset(text_target, 0x7f, sizeof text_target);
    int status = -1;
    try {
      switch (kind) {
        case whole: read_free_integer(console, statement, whole_target); break;
        case real: read_free_real(console, statement, real_target); break;
        default: read_text_field(console, statement, text_target, widths[kind]); break;
      }
    } catch (const run_ended& end) {
      status = end.status;
    }

    if (!devices.output.bytes.empty()) return "a read wrote to standard output" + context;
    if (devices.input.consumed() > typed.size()) return "more input consumed than given" + context;

    if (status >= 0) {
      seen_diagnostic seen;
      const std::string problem = read_diagnostic(devices.error.bytes, seen);
      if (!problem.empty()) return problem + context;
      if (seen.form == nullptr) return "the run ended with status " + std::to_string(status) + " and no diagnostic";
      if (seen.form->level != status) return "the exit status is not the diagnostic's level" + context;
      if (seen.statement != statement) return "the diagnostic names the wrong statement" + context;
      if (answer == lines.size()) {
        if (seen.form->kind != seen_kind::endfile) return "no line was left, yet no endfile diagnostic" + context;
        if (devices.input.consumed() != typed.size()) return "endfile before the input was all read" + context;
        return "";
      }
      if (seen.form->kind == seen_kind::endfile) return "endfile while lines were left" + context;
      if (kind != whole && kind != real) return "a text read ended the run with a line left" + context;
      if (kind == whole && seen.form->kind == seen_kind::real_range)
        return "a whole number read reported 176" + context;
      const std::string_view line = lines[answer];
      if (seen.form->kind == seen_kind::integer_range || seen.form->kind == seen_kind::real_range) {
        if (seen.insert.empty() || std::any_of(seen.insert.begin(), seen.insert.end(), ends_item) ||
            lower(seen.insert) != seen.insert ||
            (line.size() <= piece_limit && lower(line).find(seen.insert) == std::string::npos)) {
          return "the value " + printable(seen.insert) + " is not the value as typed" + context;
        }
      }
      const std::string shown = check_shown_line(seen, line);
      if (!shown.empty()) return shown + context;
      return "";
    }

    if (answer == lines.size()) return "a read completed with no line left" + context;
    const std::string_view line = lines[answer];
    if (kind == site_text || kind == answer_text) {
      std::string want(line.substr(0, widths[kind]));
      want.resize(widths[kind], ' ');
      if (std::string_view(text_target, widths[kind]) != want) {
        return "the text read got " + printable({text_target, widths[kind]}) + ", not " + printable(want) + context;
      }
      if (std::any_of(text_target + widths[kind], text_target + sizeof text_target, [](char c) { return c != 0x7f; })) {
        return "the text read wrote past its width" + context;
      }
    } else {
      const std::size_t first = line.find_first_not_of(" \t");
      const char lead = line[first];
      const bool unchanged = kind == whole ? whole_target == whole_before
                                           : std::memcmp(&real_target, &real_before, sizeof real_target) == 0;
      if ((lead == ',' || lead == '/') && !unchanged) return "a null value changed the target" + context;
      if (lead == '"' || lead == '\'' || lead == '(' || lead == '*')
        return "a read accepted " + printable({&lead, 1}) + context;
      // Plain digits have one meaning however they are converted.
      std::size_t end = first;
      if (kind == whole && end < line.size() && line[end] == '+') ++end;
      const std::size_t digits_from = end;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      const std::size_t digits = end - digits_from;
      if (digits > 0 && digits <= (kind == whole ? 9u : 7u) && (end == line.size() || ends_item(line[end]))) {
        long value = 0;
        std::from_chars(line.data() + digits_from, line.data() + end, value);
        if (kind == whole ? whole_target != value : real_target != static_cast<float>(value)) {
          return "the digits " + printable(line.substr(digits_from, digits)) + " read as another number" + context;
        }
      }
    }
    next = answer + 1;
  }
}

// ---------------------------------------------------------------------------
// The whole dialogue.

struct dialogue_run {
  int status = -1;
  std::string out;
  std::string err;
  std::size_t consumed = 0;
  bool line_left_open = false;
};

// Each run is a dialogue of its own, as in a new process: nothing of an
// earlier run in the same process is kept.
inline dialogue_run run_one_dialogue(std::string_view typed, std::size_t chunk, console_kinds kinds,
                                     std::size_t room = whole_input, console_shortcuts shortcuts = {}) {
  fuzz_streams console(typed, chunk, kinds, room);
  if (kinds.input && kinds.output) console.input.watch(&console.output);
  dialogue_run run;
  try {
    ::run_dialogue(console.streams(), throw_run_ended, shortcuts);
  } catch (const run_ended& end) {
    run.status = end.status;
  }
  run.out = std::move(console.output.bytes);
  run.err = std::move(console.error.bytes);
  run.consumed = console.input.consumed();
  run.line_left_open = console.input.line_left_open;
  return run;
}

// The rules every run of the dialogue keeps, whatever it was typed.
inline std::string check_run(const dialogue_run& run, std::string_view typed, bool console_output,
                             bool may_fail_writes) {
  if (run.status != 0 && run.status != 4 && run.status != 8 && run.status != 12) {
    return "exit status " + std::to_string(run.status);
  }
  seen_diagnostic seen;
  std::string problem = read_diagnostic(run.err, seen);
  if (!problem.empty()) return problem;
  if (run.status == 0) {
    if (seen.form != nullptr) return "a plain end with a diagnostic";
  } else {
    if (seen.form == nullptr) return "exit status " + std::to_string(run.status) + " without a diagnostic";
    if (seen.form->level != run.status) return "the exit status is not the diagnostic's level";
    if (seen.form->kind == seen_kind::write_failed) {
      if (!may_fail_writes) return "a write failed on a device that cannot fail";
      if (!statement_does(seen.statement, statement::kind::write))
        return "fwrite failed at a statement that writes nothing";
    } else {
      if (seen.form->kind == seen_kind::read_failed) return "a read failed on a device that cannot fail";
      if (!statement_reads(seen.statement)) return "a read diagnostic at a statement that reads nothing";
      const bool text_read = statement_does(seen.statement, statement::kind::text_read);
      if (text_read && seen.form->kind != seen_kind::endfile) return "a text read raised more than endfile";
      if (seen.statement == statement::region_read && seen.form->kind == seen_kind::real_range)
        return "the region read raised 176";
    }
    if (seen.form->kind == seen_kind::endfile && run.consumed != typed.size()) {
      return "endfile before the input was all read";
    }
    if (seen.form->shown_lines > 0) {
      // The line shown is one of the lines typed.
      const std::vector<std::string_view> lines = typed_lines(typed);
      bool found = false;
      for (std::string_view line : lines) {
        if (check_shown_line(seen, line).empty()) found = true;
      }
      if (!found) return "the line shown under the diagnostic was never typed";
    }
  }
  if (run.consumed > typed.size()) return "more input consumed than given";
  if (!may_fail_writes) {
    problem = check_records(run.out, console_output);
    if (!problem.empty()) return problem;
  }
  return "";
}

inline std::uint64_t fingerprint(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Input: all of it is standard input. The dialogue runs four times: output
// and input redirected; all three streams on a console (input handed out a
// byte at a time); output on a console with input from a file; and
// redirected again with standard output failing after a number of bytes
// chosen from the input.
inline std::string check_dialogue(std::string_view typed) {
  const dialogue_run plain = run_one_dialogue(typed, whole_input, {});
  std::string problem = check_run(plain, typed, false, false);
  if (!problem.empty()) return "redirected: " + problem;

  // The console's shortcuts change no byte of a run, nor where it ends.
  const dialogue_run plain_ways_run = run_one_dialogue(typed, whole_input, {}, whole_input, plain_ways());
  if (plain_ways_run.status != plain.status || plain_ways_run.out != plain.out || plain_ways_run.err != plain.err ||
      plain_ways_run.consumed != plain.consumed) {
    return "the console's shortcuts changed the run";
  }

  const dialogue_run shown = run_one_dialogue(typed, 1, {true, true, true});
  problem = check_run(shown, typed, true, false);
  if (!problem.empty()) return "on a console: " + problem;
  if (shown.line_left_open) return "on a console: input was read while the prompt's line was open";

  const dialogue_run from_file = run_one_dialogue(typed, 7, {false, true, false});
  problem = check_run(from_file, typed, true, false);
  if (!problem.empty()) return "input from a file onto a console: " + problem;

  // Where the streams are makes no difference to how the run ends.
  for (const dialogue_run* other : {&shown, &from_file}) {
    if (other->status != plain.status || other->err != plain.err) {
      return "the console changed how the run ended: " + printable(other->err) + " against " + printable(plain.err);
    }
  }

  const std::size_t room = static_cast<std::size_t>(fingerprint(typed) % (plain.out.size() + 1));
  const dialogue_run cut = run_one_dialogue(typed, 3, {}, room);
  problem = check_run(cut, typed, false, true);
  if (!problem.empty()) return "output failing after " + std::to_string(room) + " bytes: " + problem;
  const dialogue_run cut_plain_ways = run_one_dialogue(typed, 3, {}, room, plain_ways());
  if (cut_plain_ways.status != cut.status || cut_plain_ways.out != cut.out || cut_plain_ways.err != cut.err) {
    return "output failing after " + std::to_string(room) + " bytes: the console's shortcuts changed the run";
  }
  if (cut.out != std::string_view(plain.out).substr(0, room)) {
    return "output failing after " + std::to_string(room) + " bytes: what fitted is not the start of the dialogue";
  }
  const bool write_failed = cut.err.starts_with("An I/O error was detected (C library=fwrite, unit= 6).\r\n");
  if (room == plain.out.size()) {
    if (cut.status != plain.status || cut.err != plain.err) return "output with room for all of it ended otherwise";
  } else if (!write_failed) {
    // A run that ends with a read diagnostic may stop before its pending
    // output is handed on; then that diagnostic is the one.
    if (plain.status == 0 || cut.status != plain.status || cut.err != plain.err) {
      return "output failing after " + std::to_string(room) + " bytes: the failure was not reported";
    }
  }
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_FUZZ_CHECKS_H_
