#include "gage/record_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "table/name_folding.h"
#include "numbers/number_text.h"
#include "gage/calendar.h"

namespace {

// Lines of a device, read in blocks of max_line_bytes into a buffer twice
// that size, so that a whole line always fits once the one before is gone.
class line_source {
 public:
  explicit line_source(input_device& source)
      : source_(source), buffer_(new char[2 * max_line_bytes]) {}  // not zero-filled: only what is read is looked at

  enum class status { line, end, too_long, failed };

  // The next line, without its line end; `line_number` counts from 1.
  status next(std::string_view& line, long& line_number) {
    for (;;) {
      const char* begin = buffer_.get() + begin_;
      const std::size_t held = end_ - begin_;
      const void* found = held == 0 ? nullptr : std::memchr(begin, '\n', held);
      if (found != nullptr || (ended_ && held > 0)) {
        std::size_t length = found != nullptr ? static_cast<const char*>(found) - begin : held;
        if (length > max_line_bytes) {
          line_number = line_ + 1;
          return status::too_long;
        }
        begin_ += found != nullptr ? length + 1 : length;
        if (length > 0 && begin[length - 1] == '\r') --length;
        line = std::string_view(begin, length);
        line_number = ++line_;
        if (line_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        return status::line;
      }
      if (ended_) return status::end;
      if (held > max_line_bytes) {
        line_number = line_ + 1;
        return status::too_long;
      }
      if (begin_ > 0) {
        std::memmove(buffer_.get(), begin, held);
        begin_ = 0;
        end_ = held;
      }
      const long got = source_.read(buffer_.get() + end_, 2 * max_line_bytes - end_);
      if (got < 0) {
        line_number = line_ + 1;
        return status::failed;
      }
      if (got == 0) ended_ = true;
      end_ += static_cast<std::size_t>(got);
    }
  }

 private:
  input_device& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  long line_ = 0;
};

// One field of a line: its text (a quoted field without its quotes, a
// doubled quote left doubled) and whether it was quoted.
struct field {
  std::string_view text;
  bool quoted = false;
};

enum class split_status { ok, unterminated_quote, text_after_quote };

// Splits `line` at `delimiter` into `fields`; on a failure `bad_field` is
// the index of the field at fault.
split_status split(std::string_view line, char delimiter, std::vector<field>& fields, std::size_t& bad_field) {
  fields.clear();
  std::size_t at = 0;
  for (;;) {
    field f;
    if (at < line.size() && line[at] == '"') {
      f.quoted = true;
      std::size_t close = at + 1;
      for (;;) {
        close = line.find('"', close);
        if (close == std::string_view::npos) {
          bad_field = fields.size();
          return split_status::unterminated_quote;
        }
        if (close + 1 < line.size() && line[close + 1] == '"') {
          close += 2;
          continue;
        }
        break;
      }
      f.text = line.substr(at + 1, close - at - 1);
      at = close + 1;
      if (at < line.size() && line[at] != delimiter) {
        bad_field = fields.size();
        return split_status::text_after_quote;
      }
    } else {
      const std::size_t end = std::min(line.find(delimiter, at), line.size());
      f.text = line.substr(at, end - at);
      at = end;
    }
    fields.push_back(f);
    if (at >= line.size()) return split_status::ok;
    ++at;  // the delimiter
  }
}

// A header name as written: quotes undone, blanks around it dropped.
std::string name_of(const field& f) {
  std::string name;
  const std::string_view text = f.quoted ? f.text : trim_blanks(f.text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    name += text[i];
    if (f.quoted && text[i] == '"') ++i;  // a doubled quote
  }
  return name;
}

// The index of the column named `wanted`, or -1.
long column_named(const std::vector<std::string>& names, std::string_view wanted) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names_match(names[i], wanted)) return static_cast<long>(i);
  }
  return -1;
}

// A cell shown in a message: at most 40 bytes of it, then "...".
std::string shown(std::string_view text) {
  if (text.size() > 40) return std::string(text.substr(0, 40)) + "...";
  return std::string(text);
}

enum class flow_kind { number, missing, too_large };

// A flow cell: blanks around it allowed, an optional '+', then a decimal
// number (as strtod reads one, without hexadecimal, infinities and NaN).
flow_kind parse_flow(std::string_view text, double& value) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return flow_kind::missing;
  const char c = text.front();
  if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return flow_kind::missing;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ptr != text.data() + text.size()) return flow_kind::missing;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod tells overflow (a
    // huge value) from underflow (a tiny one, a zero flow in all but name).
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::fabs(value) >= 1.0) return flow_kind::too_large;
    value = std::signbit(value) ? -0.0 : 0.0;
    return flow_kind::number;
  }
  if (r.ec != std::errc()) return flow_kind::missing;
  if (std::isnan(value) || std::isinf(value)) return flow_kind::missing;
  return flow_kind::number;
}

record_outcome failure(long line, std::string message) {
  record_outcome outcome;
  outcome.line = line;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

record_outcome read_daily_record(input_device& source, const record_columns& columns, daily_series& series) {
  line_source lines(source);
  series_builder builder(series);
  std::vector<field> fields;
  std::vector<std::string> names;
  char delimiter = ',';
  long date_index = -1;
  long flow_index = -1;
  long last_line = 0;  // the line of the last day added
  std::string_view line;
  long line_number = 0;

  for (;;) {
    const line_source::status got = lines.next(line, line_number);
    if (got == line_source::status::too_long) {
      return failure(line_number, "line longer than " + std::to_string(max_line_bytes) + " bytes");
    }
    if (got == line_source::status::failed) {
      record_outcome outcome = failure(line_number, "cannot read");
      outcome.read_failed = true;
      return outcome;
    }
    if (got == line_source::status::end) break;
    if (line.empty() || line.front() == '#') continue;

    if (names.empty()) {
      delimiter = line.find('\t') != std::string_view::npos ? '\t' : ',';
    }
    std::size_t bad = 0;
    const split_status split_at = split(line, delimiter, fields, bad);
    if (split_at != split_status::ok) {
      std::string where;
      if (!names.empty() && bad < names.size()) {
        where = "column " + names[bad] + ": ";
      } else {
        where = "column " + std::to_string(bad + 1) + ": ";
      }
      return failure(line_number, where + (split_at == split_status::unterminated_quote
                                               ? "unterminated quote"
                                               : "text after the closing quote"));
    }

    if (names.empty()) {
      for (const field& f : fields) {
        names.push_back(name_of(f));
        // An unnamed column (pandas' index) is named in messages by its place.
        if (names.back().empty()) names.back() = std::to_string(names.size());
      }
      const std::string_view date_name = columns.date.empty() ? "date" : columns.date;
      const std::string_view flow_name = columns.flow.empty() ? "flow" : columns.flow;
      date_index = column_named(names, date_name);
      if (date_index < 0 && columns.date.empty() && trim_blanks(fields[0].text).empty()) date_index = 0;
      if (date_index < 0) {
        return failure(line_number, "the header has no column named " + std::string(date_name) +
                                        " (--date names another)");
      }
      flow_index = column_named(names, flow_name);
      if (flow_index < 0 && columns.flow.empty() && names.size() == 2) flow_index = 1 - date_index;
      if (flow_index < 0 || flow_index == date_index) {
        return failure(line_number, "the header has no column named " + std::string(flow_name) +
                                        " (--flow names another)");
      }
      continue;
    }

    const std::size_t needed = static_cast<std::size_t>(std::max(date_index, flow_index)) + 1;
    if (fields.size() < needed) {
      const long short_of = fields.size() <= static_cast<std::size_t>(date_index) ? date_index : flow_index;
      return failure(line_number, "the line has " + std::to_string(fields.size()) +
                                      (fields.size() == 1 ? " field" : " fields") + "; column " +
                                      names[short_of] + " is field " + std::to_string(short_of + 1));
    }
    const std::string& date_name = names[date_index];
    const std::string& flow_name = names[flow_index];
    const std::string_view date_cell = fields[date_index].quoted ? fields[date_index].text
                                                                  : trim_blanks(fields[date_index].text);
    int day = 0;
    if (!parse_iso_date(date_cell, day)) {
      if (date_cell.empty()) return failure(line_number, "column " + date_name + ": the date is empty");
      return failure(line_number, "column " + date_name + ": \"" + shown(date_cell) +
                                      "\" is not a date (YYYY-MM-DD)");
    }
    double flow = std::numeric_limits<double>::quiet_NaN();
    const std::string_view flow_cell = fields[flow_index].text;
    switch (parse_flow(flow_cell, flow)) {
      case flow_kind::number: break;
      case flow_kind::missing: flow = std::numeric_limits<double>::quiet_NaN(); break;
      case flow_kind::too_large:
        return failure(line_number, "column " + flow_name + ": " + shown(trim_blanks(flow_cell)) + " is too large");
    }
    switch (builder.add(day, flow)) {
      case day_verdict::added: last_line = line_number; break;
      case day_verdict::negative:
        return failure(line_number, "column " + flow_name + ": " + shown(trim_blanks(flow_cell)) + " is negative");
      case day_verdict::duplicate:
        return failure(line_number, "column " + date_name + ": " + iso_date_text(day) + " repeats the date of line " +
                                        std::to_string(last_line));
      case day_verdict::out_of_order:
        return failure(line_number, "column " + date_name + ": " + iso_date_text(day) + " is before " +
                                        iso_date_text(builder.last_day()) + " of line " + std::to_string(last_line));
      case day_verdict::too_long:
        return failure(line_number, "the record spans more than " + std::to_string(max_record_days) + " days");
    }
  }
  if (names.empty()) return failure(0, "the file has no header");
  if (builder.empty()) return failure(0, "the record has no days");
  record_outcome outcome;
  outcome.ok = true;
  return outcome;
}
