/*
 * Turns a byte device into records, one JSON object per line. refill() tops up a block of raw
 * bytes, next_line() gathers a line from it, parse_line() has the object read, and next() places
 * its values under the header. The first object yields two records, its keys and then its values,
 * so object_ must stay untouched between those two calls. status_ stays at record while reading
 * goes well; another value holds until read_anew(). take_lines() draws on the same block but skips
 * the parsing.
 */
#include "table/jsonl_reader.h"
#include "numbers/number_text.h"
#include "table/string_room.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

jsonl_reader::jsonl_reader(input_device& source, std::size_t max_line, std::size_t max_keys)
    : source_(source), max_line_(max_line), max_keys_(max_keys), block_(new char[block_size]) {}

// Blames line_number_, so a line must be counted before it is failed. The status stored here is
// what later calls of next() return.
record_status jsonl_reader::fail(file_problem problem, std::string message) {
  error_line_ = line_number_;
  error_ = std::move(message);
  problem_ = problem;
  status_ = record_status::file_error;
  return status_;
}

bool jsonl_reader::next_line() {
  for (;;) {
    line_.clear();
    bool ended = false;
    bool any = false;
    while (!ended) {
      if (position_ == filled_) {
        // With no unread byte the block cannot be full, so false here means the end or a failed
        // read, and failed_ tells which.
        if (refill()) continue;
        if (!failed_) break;  // the end of the input
        status_ = record_status::read_failed;
        // The line under way is not counted yet, hence the one more; its bytes so far are given
        // up.
        error_line_ = line_number_ + 1;
        return false;
      }
      any = true;
      const char* begin = block_.get() + position_;
      const char* end = block_.get() + filled_;
      const char* feed = std::find(begin, end, '\n');
      const std::size_t taken = static_cast<std::size_t>(feed - begin);
      // Checked before the bytes are appended, so line_ never grows past the limit. The line feed
      // does not count towards it; a byte order mark or a carriage return does.
      if (line_.size() + taken > max_line_) {
        ++line_number_;
        std::string message = "the line is longer than ";
        append_count(message, max_line_);
        message += " bytes (--max-line sets that limit)";
        fail(file_problem::too_long, std::move(message));
        return false;
      }
      if (line_.capacity() - line_.size() < taken) {
        // Twice the room, but never more than the longest line takes.
        reserve_exactly(line_, std::min(std::max(2 * line_.capacity(), line_.size() + taken), max_line_));
      }
      line_.append(begin, taken);
      position_ += taken;
      if (feed != end) {
        ++position_;
        ended = true;
      }
    }
    if (!any && !ended) return false;  // the end of the input
    ++line_number_;
    if (line_number_ == 1 && at_input_start_ && line_.starts_with("\xEF\xBB\xBF"))
      line_.erase(0, 3);  // a byte order mark
    if (!std::all_of(line_.begin(), line_.end(), is_blank)) return true;
    // A blank last line without a line feed is the end, not a record; status_ is still record,
    // which next() turns into end.
    if (!ended) return false;
  }
}

bool jsonl_reader::parse_line() {
  object_.make_room(line_.size(), max_line_);
  std::size_t at = 0;
  const bool read = object_.read(line_, at, max_keys_);
  refusal_.clear();
  // Set before next() looks at the keys, so a nested value is the reason given even where an
  // unknown key comes first.
  if (!object_.refusal().empty()) refusal_ = object_.refusal();
  const json_fault& fault = object_.fault();
  if (!read && fault.not_object) {
    fail(file_problem::not_json, "not a JSON object (JSON Lines has one object on each line)");
    return false;
  }
  if (!read && fault.problem == file_problem::too_many_keys) {
    std::string message = "an object with more than ";
    append_count(message, max_keys_);
    message += " keys, more than a header may have columns";
    fail(file_problem::too_many_keys, std::move(message));
    return false;
  }
  std::string_view why = fault.why;
  if (read) {
    while (at < line_.size() && is_blank(line_[at])) ++at;
    if (at == line_.size()) return true;
    why = "text after the object";
  }
  std::string message = "not a JSON object: ";
  message += why;
  message += " at byte ";
  // Positions count from zero, the message from one: for {"a":1,} the fault is at 7 and the text
  // says byte 8.
  append_count(message, (read ? at : fault.at) + 1);
  fail(read ? file_problem::not_json : fault.problem, std::move(message));
  return false;
}

void jsonl_reader::add_columns(std::span<const std::string> names) {
  for (const std::string& name : names) {
    // The size of header_ is the new name's column. columns_.size() would not do: a first object
    // with a key twice has more header entries than map entries.
    if (columns_.try_emplace(name, header_.size()).second) header_.push_back(name);
  }
}

record_status jsonl_reader::next(csv_record& record) {
  if (status_ != record_status::record) return status_;
  record.plain = false;
  record.dropped_text = false;
  record.text = {};
  if (first_row_owed_) {
    // The first object's values, after its keys as the header.
    first_row_owed_ = false;
    record.fields.clear();
    for (std::size_t i = 0; i < object_.size(); ++i) record.fields.push_back(object_.value(i));
    record.fields.resize(header_.size());  // the columns added after the first object's
    record.field_count = record.fields.size();
    record.line = line_number_;
    return record_status::record;
  }
  if (!next_line()) {
    if (status_ == record_status::record) status_ = record_status::end;
    return status_;
  }
  if (!parse_line()) return status_;
  record.line = line_number_;

  if (!header_given_) {
    header_given_ = true;
    first_row_owed_ = true;
    header_.clear();
    for (std::size_t i = 0; i < object_.size(); ++i) {
      header_.emplace_back(object_.key(i));
      // A key given twice keeps its first column: {"a":1,"a":2} makes the header a, a, and a later
      // "a" fills column 0 only.
      columns_.try_emplace(header_.back(), i);
    }
    record.fields.assign(header_.begin(), header_.end());
    record.field_count = record.fields.size();
    return record_status::record;
  }

  // A later object: its values in the header's order, every column it
  // leaves out empty.
  record.fields.assign(header_.size(), std::string_view{});
  filled_column_.assign(header_.size(), false);
  for (std::size_t i = 0; i < object_.size(); ++i) {
    const std::string_view key = object_.key(i);
    // Looked up through a kept string, which allocates nothing once it has
    // room for the longest key. (A transparent hash would take the view
    // itself, but libstdc++ then hashes every key, where a lookup by a
    // string of a map of up to 20 names compares the names without
    // hashing: about 90 instructions a row more on six keys.)
    lookup_.assign(key);
    const auto found = columns_.find(lookup_);
    // The first value of a key stands: under the header a, b, {"a":3,"a":4} gives "3" and "". An
    // empty field cannot show whether a column is taken, as null leaves one too, so filled_column_
    // does.
    if (found == columns_.end() || filled_column_[found->second]) {
      if (refusal_.empty()) {
        if (found == columns_.end()) {
          refusal_ = "key \"";
          refusal_ += key;
          refusal_ += "\" is not on the first line";
        } else {
          append_key_twice(refusal_, key);
        }
      }
      continue;
    }
    filled_column_[found->second] = true;
    record.fields[found->second] = object_.value(i);
  }
  record.field_count = record.fields.size();
  // A refused row is returned as a record too, so the caller has to ask refusal().
  return record_status::record;
}

lines_taken jsonl_reader::take_lines(char* into, std::size_t room, bool piece) {
  const char* const begin = block_.get() + position_;
  const std::size_t left = filled_ - position_;
  const lines_taken took = lines_to_take(begin, left, room, piece, input_ended_, failed_, left >= block_size, false);
  if (took.count == 0) return took;
  std::memcpy(into, begin, took.count);
  position_ += took.count;
  return took;
}

bool jsonl_reader::refill() {
  if (input_ended_ || failed_ || filled_ - position_ >= block_size) return false;
  const std::size_t kept = filled_ - position_;
  // Unread bytes move to the front so that the read gets the rest of the block: 536 of them at
  // 65000 leave room for 65000 more. Pointers into the block are stale afterwards, so next_line()
  // forms its own anew each round.
  if (position_ > 0) std::memmove(block_.get(), block_.get() + position_, kept);
  position_ = 0;
  filled_ = kept;
  const long got = source_.read(block_.get() + filled_, block_size - filled_);
  if (got > 0) {
    filled_ += static_cast<std::size_t>(got);
    return true;
  }
  if (got == 0) {
    input_ended_ = true;
  } else {
    failed_ = true;
  }
  return false;
}

std::unique_ptr<chunk_source> jsonl_reader::reader_like(input_device& input, std::size_t block) const {
  static_cast<void>(block);  // a line at a time, however long the chunk
  auto like = std::make_unique<jsonl_reader>(input, max_line_, max_keys_);
  // With the header given, the new reader takes its first line as a row. A first row still owed
  // stays with this reader, and columns added here later do not reach the copy.
  like->header_given_ = header_given_;
  like->header_ = header_;
  like->columns_ = columns_;
  return like;
}

void jsonl_reader::read_anew(long first_line, bool after_carriage_return) {
  static_cast<void>(after_carriage_return);  // a carriage return ends no line here
  position_ = 0;
  filled_ = 0;
  input_ended_ = false;
  failed_ = false;
  at_input_start_ = false;
  status_ = record_status::record;
  first_row_owed_ = false;
  // next_line() counts a line before using it, so a first_line of 10 has to start from 9.
  line_number_ = first_line - 1;
  error_line_ = 0;
}
