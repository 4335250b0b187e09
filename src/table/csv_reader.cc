#include "table/csv_reader.h"
#include "table/string_room.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

// What the first bytes of the input say of its encoding: UTF-16 or UTF-32
// by their byte order marks, or by NUL bytes between the first characters,
// as ASCII text in those encodings has them; `record` for anything else.
csv_status encoding_of(std::string_view first) {
  const std::size_t n = first.size();
  const auto b = [&](std::size_t i) { return byte_of(first[i]); };
  // UTF-32's little-endian mark begins as UTF-16's does.
  if (n >= 4 && ((b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) ||
                 (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF))) {
    return csv_status::utf32;
  }
  if (n >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) return csv_status::utf16;
  if (n >= 4) {
    const bool z0 = b(0) == 0, z1 = b(1) == 0, z2 = b(2) == 0, z3 = b(3) == 0;
    if ((!z0 && z1 && z2 && z3) || (z0 && z1 && z2 && !z3)) return csv_status::utf32;
    if ((!z0 && z1 && !z2 && z3) || (z0 && !z1 && z2 && !z3)) return csv_status::utf16;
  } else if (n >= 2 && (b(0) == 0) != (b(1) == 0)) {
    return csv_status::utf16;
  }
  return csv_status::record;
}

}  // namespace

bool csv_record::all_empty() const {
  return !dropped_text &&
         std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); });
}

csv_reader::csv_reader(input_device& source, std::size_t buffer_size, char delimiter, std::size_t max_record)
    : source_(source),
      delimiter_(delimiter),
      max_record_(max_record),
      size_(std::max<std::size_t>(buffer_size, 4)),
      // Not zero-filled: only the bytes read are ever looked at.
      buffer_(std::make_unique_for_overwrite<char[]>(size_ + 1)) {
  buffer_[0] = '\n';
  for (const char stop : {'"', '\n', '\r', '\0'}) quoted_stops_[byte_of(stop)] = true;
  set_delimiter(delimiter);
}

void csv_reader::set_delimiter(char delimiter) {
  delimiter_ = delimiter;
  stops_.fill(false);
  for (const char stop : {delimiter, '\n', '\r', '"', '\0'}) stops_[byte_of(stop)] = true;
  in_place_ = !field_by_field_ && delimiter != '\n' && delimiter != '\r' && delimiter != '"' && delimiter != '\0';
}

void csv_reader::choose_delimiter() {
  delimiter_found_ = true;
  // The whole line in the block, as far as it fits.
  for (;;) {
    const char* const begin = buffer_.get() + position_;
    const char* at = begin;
    while (*at != '\n' && *at != '\r') ++at;  // the line feed after the block at the latest
    const bool line_held = at != buffer_.get() + filled_;
    if (line_held || input_ended_ || failed_ || filled_ - position_ >= size_ || !fill()) {
      const std::string_view line(buffer_.get() + position_, static_cast<std::size_t>(at - begin));
      set_delimiter(line.find('\t') != std::string_view::npos ? '\t' : ',');
      return;
    }
  }
}

csv_status csv_reader::skip_comment() {
  for (;;) {
    if (at_end()) return failed_ ? csv_status::read_failed : csv_status::record;
    const char* const data = buffer_.get();
    const char* at = data + position_;
    while (*at != '\n' && *at != '\r' && *at != '\0') ++at;
    position_ = static_cast<std::size_t>(at - data);
    if (*at == '\0') return csv_status::nul_byte;
    if (position_ < filled_) return csv_status::record;  // at the line end, which the caller takes
  }
}

bool csv_reader::fill() {
  if (input_ended_ || failed_) return false;
  // Unread bytes move to the front; only the first read's look at the
  // encoding leaves any.
  const std::size_t kept = filled_ - position_;
  if (position_ > 0) std::memmove(buffer_.get(), buffer_.get() + position_, kept);
  block_start_ += position_;
  position_ = 0;
  filled_ = kept;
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
  }
  return false;
}

csv_status csv_reader::start() {
  started_ = true;
  while (filled_ - position_ < 4 && fill()) {}
  const std::string_view first(buffer_.get() + position_, filled_ - position_);
  if (first.starts_with(byte_order_mark)) {
    position_ += byte_order_mark.size();
    dropped_mark_ = true;
    return csv_status::record;
  }
  return encoding_of(first);
}

void csv_reader::read_anew(long first_line, bool after_carriage_return) {
  started_ = true;
  position_ = 0;
  filled_ = 0;
  buffer_[0] = '\n';
  block_start_ = 0;
  record_start_ = 0;
  input_ended_ = false;
  failed_ = false;
  line_feed_pending_ = after_carriage_return;
  stopped_ = csv_status::end;
  ended_ = csv_status::record;
  line_ = first_line;
  record_line_ = 0;
  error_line_ = 0;
}

lines_taken csv_reader::take_lines(char* into, std::size_t room, bool piece) {
  if (line_feed_pending_ && position_ < filled_) {
    // The line feed of a carriage return that ended the last line read.
    if (buffer_[position_] == '\n') ++position_;
    line_feed_pending_ = false;
  }
  const char* const begin = buffer_.get() + position_;
  const std::size_t left = filled_ - position_;
  const lines_taken took = lines_to_take(begin, left, room, piece, input_ended_, failed_, left >= size_, true);
  if (took.count == 0) return took;
  std::memcpy(into, begin, took.count);
  position_ += took.count;
  return took;
}

void csv_reader::end_line_after_carriage_return() {
  ++line_;
  line_feed_pending_ = true;
}

csv_status csv_reader::next(csv_record& record) {
  if (!started_) {
    const csv_status encoding = start();
    if (encoding != csv_status::record) {
      error_line_ = 1;
      ended_ = encoding;
    }
  }
  if (ended_ != csv_status::record) return ended_;
  const csv_status status = read_record(record);
  if (status != csv_status::record && status != csv_status::end) ended_ = status;
  return status;
}

csv_status csv_reader::read_record(csv_record& record) {
  text_.clear();
  ends_.clear();
  field_count_ = 0;
  dropped_text_ = false;
  // Blank lines are skipped; a line feed right after a carriage return is
  // the same line end.
  for (;;) {
    if (at_end()) {
      if (!failed_) return csv_status::end;
      error_line_ = line_;
      return csv_status::read_failed;
    }
    const char c = buffer_[position_];
    if (c == '\n') {
      ++position_;
      if (!line_feed_pending_) ++line_;
      line_feed_pending_ = false;
      continue;
    }
    line_feed_pending_ = false;
    if (c == '\r') {
      ++position_;
      end_line_after_carriage_return();
      continue;
    }
    if (c == '\0') {
      error_line_ = line_;
      return csv_status::nul_byte;
    }
    if (c == comment_) {
      const csv_status skipped = skip_comment();
      if (skipped == csv_status::record) continue;
      error_line_ = line_;
      return skipped;
    }
    break;
  }
  if (!delimiter_found_) choose_delimiter();

  record.line = line_;
  record.plain = false;
  record.text = {};
  if (in_place_ && read_in_place(record)) return csv_status::record;

  record_line_ = line_;
  record_start_ = block_start_ + position_;
  for (;;) {
    keeping_ = field_count_ < keep_;
    ++field_count_;
    field_end ended;
    if (!at_end() && buffer_[position_] == '"') {
      ++position_;
      const long quote_line = line_;
      ended = read_quoted_field();
      if (ended == field_end::stopped && stopped_ == csv_status::unterminated_quote) error_line_ = quote_line;
    } else {
      ended = read_unquoted_field();
    }
    if (ended == field_end::stopped) return stopped_;
    if (keeping_) ends_.push_back(text_.size());
    if (ended != field_end::delimiter) break;
  }

  record.fields.resize(ends_.size());
  std::size_t begin = 0;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    record.fields[i] = std::string_view(text_).substr(begin, ends_[i] - begin);
    begin = ends_[i];
  }
  record.field_count = field_count_;
  record.dropped_text = dropped_text_;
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
      // A quoted field without a doubled quote, a line end or a NUL inside.
      ++begin;
      const char* close = begin;
      while (!quoted_stops_[byte_of(*close)]) ++close;
      if (*close != '"') return false;  // the line feed after the block among them
      stop = close;
      at = close + 1;
      plain = false;
      if (at == end) return false;
      if (*at != delimiter && *at != '\n' && *at != '\r') return false;
    } else {
      while (!stops_[byte_of(*at)]) ++at;
      // A double quote inside an unquoted field is data.
      while (*at == '"') {
        plain = false;
        ++at;
        while (!stops_[byte_of(*at)]) ++at;
      }
      if (at == end || *at == '\0') return false;  // past the block, or no text
      stop = at;
    }
    if (record.fields.size() == keep_) return false;  // more fields than are kept
    record.fields.emplace_back(begin, static_cast<std::size_t>(stop - begin));
    if (*at == delimiter) {
      ++at;
      continue;
    }
    break;
  }
  // A line end: a line feed, or a carriage return with or without one.
  const std::size_t length = static_cast<std::size_t>(at - start);
  if (length > max_record_) return false;
  bool pending = false;
  if (*at == '\r') {
    ++at;
    if (at == end) {
      pending = true;
    } else if (*at == '\n') {
      ++at;
    }
  } else {
    ++at;
  }
  position_ = static_cast<std::size_t>(at - data);
  line_feed_pending_ = pending;
  ++line_;
  record.field_count = record.fields.size();
  record.dropped_text = false;
  record.plain = plain;
  record.text = plain ? std::string_view(start, length) : std::string_view{};
  return true;
}

void csv_reader::grow_text(std::size_t count) {
  const std::size_t needed = text_.size() + count;
  reserve_exactly(text_, std::max(needed, std::min(2 * text_.capacity(), max_record_)));
}

csv_reader::field_end csv_reader::stop(csv_status why) {
  stopped_ = why;
  error_line_ = why == csv_status::too_long ? record_line_ : line_;
  return field_end::stopped;
}

csv_reader::field_end csv_reader::read_unquoted_field() {
  for (;;) {
    if (at_end()) return failed_ ? stop(csv_status::read_failed) : field_end::input_end;
    const char* const data = buffer_.get();
    const char* const begin = data + position_;
    const char* const end = data + filled_;
    // The scan stops at the line feed after the block at the latest.
    const char* at = begin;
    while (!stops_[byte_of(*at)] || *at == '"') ++at;
    if (too_long(at)) return stop(csv_status::too_long);
    take(begin, at);
    position_ = static_cast<std::size_t>(at - data);
    if (at == end) continue;

    ++position_;
    const char c = *at;
    if (c == delimiter_) return field_end::delimiter;
    if (c == '\n') {
      ++line_;
      return field_end::line_end;
    }
    if (c == '\r') {
      end_line_after_carriage_return();
      return field_end::line_end;
    }
    return stop(csv_status::nul_byte);
  }
}

csv_reader::field_end csv_reader::read_quoted_field() {
  // Whether the byte before the scan was a carriage return, so that a line
  // feed right after it is the same line.
  bool after_carriage_return = false;
  for (;;) {
    if (at_end()) return stop(failed_ ? csv_status::read_failed : csv_status::unterminated_quote);
    const char* const data = buffer_.get();
    const char* const begin = data + position_;
    const char* const end = data + filled_;
    const char* at = begin;
    while (!quoted_stops_[byte_of(*at)]) ++at;
    if (at != begin) after_carriage_return = false;
    if (at == end) {
      if (too_long(at)) return stop(csv_status::too_long);
      take(begin, at);
      position_ = filled_;
      continue;
    }
    if (too_long(at + 1)) return stop(csv_status::too_long);
    const char c = *at;
    if (c == '\0') return stop(csv_status::nul_byte);
    if (c != '"') {
      // A line end inside the field is data, and a line for the count.
      if (c == '\r' || !after_carriage_return) ++line_;
      after_carriage_return = c == '\r';
      take(begin, at + 1);
      position_ = static_cast<std::size_t>(at + 1 - data);
      continue;
    }

    take(begin, at);
    position_ = static_cast<std::size_t>(at + 1 - data);
    if (at_end()) return failed_ ? stop(csv_status::read_failed) : field_end::input_end;
    const char after = buffer_[position_];
    if (after == '"') {
      // A doubled quote stands for one (not `at`: the block may have moved).
      static constexpr char quote = '"';
      take(&quote, &quote + 1);
      ++position_;
      after_carriage_return = false;
      continue;
    }
    ++position_;
    if (after == delimiter_) return field_end::delimiter;
    if (after == '\n') {
      ++line_;
      return field_end::line_end;
    }
    if (after == '\r') {
      end_line_after_carriage_return();
      return field_end::line_end;
    }
    --position_;
    return stop(after == '\0' ? csv_status::nul_byte : csv_status::text_after_quote);
  }
}
