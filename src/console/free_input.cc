#include "console/free_input.h"

#include <cstring>
#include <string_view>

#include "console/diagnostics.h"
#include "console/input_line.h"
#include "console/kept_value.h"
#include "numbers/real_number.h"
#include "numbers/whole_number.h"

namespace {

// Walks the characters of one input line, across its pieces.
class line_walk {
 public:
  // From character `at` of `first`, the line's first piece.
  line_walk(console_state& console, int statement, input_piece first, std::size_t at)
      : console_(console), statement_(statement), piece_(first), at_(at) {}

  // The next character, or -1 at the end of the line.
  int peek() {
    while (at_ == piece_.chars.size()) {
      if (!piece_.line_goes_on) return -1;
      next_piece();
    }
    return static_cast<unsigned char>(piece_.chars[at_]);
  }
  void skip() { ++at_; }
  void skip_to(std::size_t at) { at_ = at; }  // within the current piece
  bool goes_on() const { return piece_.line_goes_on; }
  void next_line() { next_piece(); }
  void finish() { discard_rest_of_line(console_, statement_); }

  console_state& console() const { return console_; }
  int statement() const { return statement_; }
  std::string_view piece() const { return piece_.chars; }
  std::size_t at() const { return at_; }

  // The value that starts at the current character is kept as typed, for
  // diagnostics 171 and 176. A value may go on through any number of pieces,
  // and a piece is gone once the next one is fetched: while a value is kept,
  // its part in each piece left behind is copied out. Values within one
  // piece, nearly all of them, copy nothing.
  void start_value() {
    value_from_ = at_;
    earlier_.clear();
    keeping_ = true;
  }
  // The value can no longer end in 171 or 176: nothing more need be kept.
  void stop_keeping() {
    keeping_ = false;
    earlier_.clear();
  }
  // 171 or 176 for the kept value, up to the current character.
  [[noreturn]] void raise_range(diagnostic_number number) {
    earlier_.append(piece_.chars.substr(value_from_, at_ - value_from_));
    raise_diagnostic_in_pieces(console_, number, earlier_, statement_);
  }

 private:
  void next_piece() {
    if (keeping_) earlier_.append(piece_.chars.substr(value_from_));
    piece_ = next_input_line(console_, statement_);
    at_ = 0;
    value_from_ = 0;
  }

  console_state& console_;
  int statement_;
  input_piece piece_;
  std::size_t at_ = 0;
  std::size_t value_from_ = 0;
  bool keeping_ = false;
  kept_value earlier_;  // the kept value's characters in pieces left behind
};

// A refused character with a copy of the piece it stands in: the value may go
// on into later pieces before it is known whether this fault decides.
struct recorded_fault {
  bool set = false;
  bool out_of_range = false;
  char named = 0;
  long mark = 0;
  char copy[piece_limit];
  std::size_t length = 0;

  void record(const line_walk& line, char c, std::uint64_t back, bool range) {
    set = true;
    out_of_range = range;
    named = c;
    // A named character in an earlier piece of a very long line is shown at
    // the start of the piece that is kept.
    mark = back > line.at() ? 0 : static_cast<long>(line.at() - back);
    length = line.piece().size();
    std::memcpy(copy, line.piece().data(), length);
  }
};

bool ends_value(int c) { return c < 0 || c == ' ' || c == '\t' || c == ',' || c == '/'; }

[[noreturn]] void raise_invalid_character(const recorded_fault& fault, const line_walk& line) {
  const shown_line shown{{fault.copy, fault.length}, fault.mark};
  raise_diagnostic(line.console(), diagnostic_number::invalid_character, {&fault.named, 1}, line.statement(), &shown);
}

[[noreturn]] void raise_shown(diagnostic_number number, const line_walk& line) {
  const shown_line shown{line.piece(), -1};
  raise_diagnostic(line.console(), number, {}, line.statement(), &shown);
}

// Characters that cannot start a number item.
void refuse_item_start(int c, const line_walk& line) {
  if (c == '"' || c == '\'') {
    raise_diagnostic(line.console(), diagnostic_number::character_constant, {}, line.statement());
  }
  if (c == '(') raise_shown(diagnostic_number::complex_constant, line);
  if (c == '*') raise_shown(diagnostic_number::repeat_count, line);
}

// The conversions, behind one face for the value scanner.
struct whole_target {
  using type = std::int32_t;
  whole_number_scan scan;

  // Whether `value` is accepted as it stands, and then its number in `target`.
  static bool try_convert(std::string_view value, type& target) {
    const whole_conversion result = convert_whole(value);
    if (result.kind != whole_conversion::verdict::accepted) return false;
    target = result.number;
    return true;
  }

  // 0: taken; 1: refused character; 2: out of range.
  int feed(char c) { return scan.feed(c) ? 0 : 1; }
  scan_fault fault() const { return scan.fault(); }
  void finish(type& target, line_walk& line, std::uint64_t) {
    const auto number = scan.finish();
    if (!number) line.raise_range(diagnostic_number::integer_range);
    target = *number;
  }
};

struct real_target {
  using type = float;
  real_scan scan;

  static bool try_convert(std::string_view value, type& target) {
    const real_conversion result = convert_real(value);
    if (result.kind != real_scan::verdict::accepted) return false;
    target = result.value;
    return true;
  }

  int feed(char c) {
    switch (scan.feed(c)) {
      case real_scan::verdict::accepted: return 0;
      case real_scan::verdict::bad_character: return 1;
      case real_scan::verdict::out_of_range: return 2;
    }
    return 1;
  }
  scan_fault fault() const { return scan.fault(); }
  void finish(type& target, line_walk& line, std::uint64_t fed) {
    const real_scan::outcome outcome = scan.finish();
    if (outcome.kind == real_scan::verdict::accepted) {
      target = outcome.value;
      return;
    }
    if (outcome.kind == real_scan::verdict::out_of_range) {
      line.raise_range(diagnostic_number::real_range);
    }
    const scan_fault fault = scan.fault();
    recorded_fault value_fault;
    value_fault.record(line, fault.named, fed - fault.index, false);
    raise_invalid_character(value_fault, line);
  }
};

// Scans one value from the current character. With `repeat_allowed`, a first
// asterisk makes what stands before it a repeat factor.
template <class Target>
void scan_value(line_walk& line, typename Target::type& target, bool repeat_allowed) {
  whole_number_scan repeat;
  Target value;
  recorded_fault repeat_fault;
  recorded_fault value_fault;
  line.start_value();
  std::uint64_t fed = 0;

  for (int c = line.peek(); !ends_value(c); c = line.peek()) {
    if (c == '*' && repeat_allowed) {
      if (repeat_fault.set) raise_invalid_character(repeat_fault, line);
      const auto factor = repeat.finish();
      if (!factor) line.raise_range(diagnostic_number::integer_range);
      if (*factor < 1) raise_shown(diagnostic_number::repeat_count, line);
      line.skip();
      const int next = line.peek();
      // "r*" alone is r null values; the target keeps its value.
      if (next < 0 || next == ' ' || next == '\t' || next == ',' || next == '/') return;
      refuse_item_start(next, line);
      // One copy of the value goes to the target; the other r - 1 have none.
      scan_value<Target>(line, target, false);
      return;
    }
    const char ch = static_cast<char>(c);
    bool faulted = false;
    if (repeat_allowed && !repeat_fault.set && !repeat.feed(ch)) {
      repeat_fault.record(line, ch, fed - repeat.fault().index, false);
      faulted = true;
    }
    if (!value_fault.set) {
      const int verdict = value.feed(ch);
      if (verdict != 0) {
        const scan_fault fault = value.fault();
        value_fault.record(line, fault.named, fed - fault.index, verdict == 2);
        faulted = true;
      }
    }
    // Once both the value and any repeat factor are refused, the read ends
    // with diagnostic 173 whatever follows.
    if (faulted && value_fault.set && !value_fault.out_of_range && (!repeat_allowed || repeat_fault.set)) {
      line.stop_keeping();
    }
    ++fed;
    line.skip();
  }

  if (value_fault.set) {
    if (value_fault.out_of_range) line.raise_range(diagnostic_number::real_range);
    raise_invalid_character(value_fault, line);
  }
  value.finish(target, line, fed);
}

template <class Target>
void read_free(console_state& console, int statement, typename Target::type& target) {
  const input_piece first = next_input_line(console, statement);
  std::size_t at = 0;
  if (console.reader.converts_one_value && !first.line_goes_on) {
    // The common answer, a line whole in one piece that holds blanks and one
    // value accepted as it stands, ended by a separator or the line's end and
    // without a repeat factor: what the loop below makes of it, without the
    // walk through the line. The rest of such a line is discarded by moving
    // on to the next one, and the blanks before the value are skipped alike
    // either way. This saves about 1,550 instructions a scripted site
    // of the dialogue, a quarter (bench/README.md, "One way or two"); the
    // free-form fuzz target and free_input_test read every answer both ways
    // and compare.
    const std::string_view chars = first.chars;
    while (at < chars.size() && (chars[at] == ' ' || chars[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < chars.size() && !ends_value(static_cast<unsigned char>(chars[end])) && chars[end] != '*') ++end;
    if (end > at && (end == chars.size() || chars[end] != '*') && chars[at] != '"' && chars[at] != '\'' &&
        chars[at] != '(' && Target::try_convert(chars.substr(at, end - at), target)) {
      return;
    }
  }
  line_walk line(console, statement, first, at);
  bool separator_pending = true;
  for (;;) {
    const int c = line.peek();
    if (c < 0) {
      // Nothing on this line yet: the answer goes on with the next one.
      line.next_line();
      continue;
    }
    if (c == ' ' || c == '\t') {
      line.skip();
    } else if (c == ',') {
      line.skip();
      if (separator_pending) break;  // a null value
      separator_pending = true;
    } else if (c == '/') {
      line.skip();
      break;  // end of values
    } else {
      refuse_item_start(c, line);
      scan_value<Target>(line, target, true);
      break;
    }
  }
  line.finish();
}

}  // namespace

void read_free_integer(console_state& console, int statement, std::int32_t& target) {
  read_free<whole_target>(console, statement, target);
}

void read_free_real(console_state& console, int statement, float& target) {
  read_free<real_target>(console, statement, target);
}

void read_text_field(console_state& console, int statement, char* target, std::size_t width) {
  const input_piece piece = next_input_line(console, statement);
  const std::size_t taken = piece.chars.size() < width ? piece.chars.size() : width;
  std::memcpy(target, piece.chars.data(), taken);
  std::memset(target + taken, ' ', width - taken);
  if (piece.line_goes_on) discard_rest_of_line(console, statement);
}
