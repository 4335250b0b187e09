/*
 * Turns a device's bytes into records, by a fast path and a general one. next() skips blank lines
 * and lets read_in_place() try the record as views into the block; where that declines, position_
 * has not moved, and the same bytes are read again field by field into text_ and ends_. The
 * general path may call fill() midway, which overwrites the block, so it copies what it takes. A
 * record's views last only until the following next().
 */
#include "batch/csv_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

// The minimum of three bytes lets next() gather a whole byte order mark; in a smaller block fill()
// would have no room left and ask for zero bytes.
csv_reader::csv_reader(input_device& source, std::size_t buffer_size, char delimiter)
    : source_(source),
      delimiter_(delimiter),
      size_(std::max<std::size_t>(buffer_size, byte_order_mark.size())),
      // Not zero-filled: only the bytes read are ever looked at.
      buffer_(std::make_unique_for_overwrite<char[]>(size_ + 1)) {
  buffer_[0] = '\n';
  for (const char stop : {delimiter, '\n', '\r', '"'}) stops_[static_cast<unsigned char>(stop)] = true;
  in_place_ = delimiter != '\n' && delimiter != '\r' && delimiter != '"';
}

bool csv_reader::fill() {
  if (input_ended_ || failed_) return false;
  // Unread bytes move to the front; only the byte order mark test leaves any.
  const std::size_t kept = filled_ - position_;
  if (position_ > 0) std::memmove(buffer_.get(), buffer_.get() + position_, kept);
  position_ = 0;
  filled_ = kept;
  // Set before the read as well, because a read that brings nothing leaves the block ending here.
  buffer_[filled_] = '\n';
  const long got = source_.read(buffer_.get() + filled_, size_ - filled_);
  if (got > 0) {
    filled_ += static_cast<std::size_t>(got);
    buffer_[filled_] = '\n';
    return true;
  }
  if (got == 0) {
    input_ended_ = true;
  } else {
    failed_ = true;
    error_line_ = line_;
  }
  return false;
}

// False has two meanings, so callers test failed_ after it: the next byte is data, or the device
// failed before it could be seen. at_end() refills here, which joins a carriage return at a
// block's end to a line feed starting the next.
bool csv_reader::carriage_return_ends_line() {
  if (at_end()) return !failed_;
  if (buffer_[position_] != '\n') return false;
  ++position_;
  ++line_;
  return true;
}

csv_status csv_reader::next(csv_record& record) {
  if (!started_) {
    started_ = true;
    // A device may give one byte at a time, so this gathers three or stops when the input is
    // shorter.
    while (filled_ - position_ < byte_order_mark.size() && fill()) {
    }
    if (std::string_view(buffer_.get() + position_, filled_ - position_).starts_with(byte_order_mark)) {
      position_ += byte_order_mark.size();
    }
  }

  text_.clear();
  ends_.clear();
  // Blank lines are skipped; a carriage return that is not part of a line
  // end starts the record's first field.
  for (;;) {
    if (at_end()) return failed_ ? csv_status::read_failed : csv_status::end;
    const char c = buffer_[position_];
    if (c == '\n') {
      ++position_;
      ++line_;
      continue;
    }
    if (c != '\r') break;
    ++position_;
    if (carriage_return_ends_line()) continue;
    if (failed_) return csv_status::read_failed;
    // The carriage return is already taken, so it is stored by hand. With text_ no longer empty,
    // the in-place path is passed over and a double quote coming next is data.
    text_.push_back('\r');
    break;
  }

  record.line = line_;
  record.plain = false;
  record.text = {};
  if (text_.empty() && in_place_ && read_in_place(record)) return csv_status::record;
  for (;;) {
    field_end ended;
    if (text_.size() == (ends_.empty() ? 0 : ends_.back()) && !at_end() && buffer_[position_] == '"') {
      ++position_;
      const long quote_line = line_;
      const csv_status status = read_quoted_field(ended);
      if (status == csv_status::unterminated_quote) error_line_ = quote_line;
      if (status != csv_status::record) return status;
    } else {
      ended = read_unquoted_field();
    }
    end_field();
    if (ended == field_end::failed) return csv_status::read_failed;
    // After a delimiter another field follows even if the input ends there: "a," gives "a" and an
    // empty field.
    if (ended != field_end::delimiter) break;
  }

  // Views are made only now, since text_ may move as it grows. For a,bc it holds abc and ends_
  // holds 1 and 3, giving substr(0, 1) and substr(1, 2).
  record.fields.resize(ends_.size());
  std::size_t begin = 0;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    record.fields[i] = std::string_view(text_).substr(begin, ends_[i] - begin);
    begin = ends_[i];
  }
  return csv_status::record;
}

bool csv_reader::read_in_place(csv_record& record) {
  const char* const data = buffer_.get();
  const char* const end = data + filled_;  // *end is the line feed put there
  const char* at = data + position_;
  const char* const start = at;
  const char delimiter = delimiter_;
  bool plain = true;
  record.fields.clear();
  for (;;) {
    const char* begin = at;
    const char* stop = nullptr;
    if (*at == '"') {
      // A quoted field without a doubled quote or a line feed inside.
      ++begin;
      const auto* close = static_cast<const char*>(std::memchr(begin, '"', static_cast<std::size_t>(end - begin)));
      // One line is counted for the whole record below, so a line feed inside quotes is left to
      // the other path.
      if (close == nullptr || std::memchr(begin, '\n', static_cast<std::size_t>(close - begin)) != nullptr) {
        return false;
      }
      stop = close;
      at = close + 1;
      plain = false;
      // The byte after the quote is not in the block yet: it may be a second quote, and the line
      // feed standing at end is not input.
      if (at == end) return false;
      if (*at != delimiter && *at != '\n' && *at != '\r') return false;
    } else {
      while (!stops_[static_cast<unsigned char>(*at)]) ++at;
      // A double quote inside an unquoted field is data.
      while (*at == '"' && at != end) {
        plain = false;
        ++at;
        while (!stops_[static_cast<unsigned char>(*at)]) ++at;
      }
      if (at == end) return false;  // the record goes on past the block
      stop = at;
    }
    record.fields.emplace_back(begin, static_cast<std::size_t>(stop - begin));
    if (*at == delimiter) {
      ++at;
      continue;
    }
    if (*at == '\n') {
      record.text = std::string_view(start, static_cast<std::size_t>(at - start));
      ++at;
      break;
    }
    // A carriage return ends the line before a line feed in the block; any
    // other, or one at the block's end, is for the other path.
    if (at + 1 == end || at[1] != '\n') return false;
    record.text = std::string_view(start, static_cast<std::size_t>(at - start));
    at += 2;
    break;
  }
  // Only success moves the position and the line count, which is what lets next() start over after
  // false.
  position_ = static_cast<std::size_t>(at - data);
  ++line_;
  record.plain = plain;
  if (!plain) record.text = {};
  return true;
}

csv_reader::field_end csv_reader::read_unquoted_field() {
  for (;;) {
    if (at_end()) return failed_ ? field_end::failed : field_end::input_end;
    const char* const data = buffer_.get();
    const char* const begin = data + position_;
    const char* const end = data + filled_;
    const char delimiter = delimiter_;
    const char* stop = begin;
    while (stop != end && *stop != delimiter && *stop != '\n' && *stop != '\r') ++stop;
    text_.append(begin, stop);
    position_ = static_cast<std::size_t>(stop - data);
    if (stop == end) continue;

    ++position_;
    if (*stop == delimiter) return field_end::delimiter;
    if (*stop == '\n') {
      ++line_;
      return field_end::line_end;
    }
    // A carriage return: the line end before a line feed or at the end of
    // the input, else data.
    if (carriage_return_ends_line()) return field_end::line_end;
    if (failed_) return field_end::failed;
    text_.push_back('\r');
  }
}

csv_status csv_reader::read_quoted_field(field_end& ended) {
  for (;;) {
    if (at_end()) {
      if (failed_) return csv_status::read_failed;
      return csv_status::unterminated_quote;
    }
    const char* const data = buffer_.get();
    const char* const begin = data + position_;
    const char* const end = data + filled_;
    const char* const quote = std::find(begin, end, '"');
    line_ += std::count(begin, quote, '\n');
    text_.append(begin, quote);
    position_ = static_cast<std::size_t>(quote - data);
    if (quote == end) continue;

    ++position_;
    // The quote may be the block's last byte, so the next is fetched before deciding whether it
    // closes the field.
    if (at_end()) {
      if (failed_) return csv_status::read_failed;
      ended = field_end::input_end;
      return csv_status::record;
    }
    const char after = buffer_[position_];
    if (after == '"') {
      text_.push_back('"');
      ++position_;
      continue;
    }
    if (after == delimiter_) {
      ++position_;
      ended = field_end::delimiter;
      return csv_status::record;
    }
    if (after == '\n') {
      ++position_;
      ++line_;
      ended = field_end::line_end;
      return csv_status::record;
    }
    if (after == '\r') {
      ++position_;
      if (carriage_return_ends_line()) {
        ended = field_end::line_end;
        return csv_status::record;
      }
      if (failed_) return csv_status::read_failed;
    }
    // Reached also by a carriage return without a line feed after the quote. The line is that of
    // the closing quote, not of the opening one.
    error_line_ = line_;
    return csv_status::text_after_quote;
  }
}
