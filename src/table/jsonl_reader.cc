#include "table/jsonl_reader.h"
#include "table/utf8.h"
#include "numbers/number_text.h"
#include "table/string_room.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

namespace {

constexpr std::string_view nested_too_deep = "objects or arrays nested too deep";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The length of the UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  std::size_t valid_prefix = 0;
  return sequence_length(text.substr(at), valid_prefix);
}

// One line's JSON, by recursive descent over its text. Strings are decoded
// into `out`; a failure leaves the reason in `error` (and where, `at`).
struct json_line {
  std::string_view text;
  std::string& out;
  std::size_t at = 0;
  std::string_view error;

  bool fail(std::string_view why) {
    if (error.empty()) error = why;
    return false;
  }
  void skip_blanks() {
    while (at < text.size() && is_blank(text[at])) ++at;
  }
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }

  // A string after its opening quote, decoded into `out`.
  bool string_body() {
    for (;;) {
      if (at == text.size()) return fail("a string that never closes");
      const char c = text[at];
      if (c == '"') {
        ++at;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) return fail("bytes that are not UTF-8");
        out.append(text.substr(at, length));
        at += length;
        continue;
      }
      if (++at == text.size()) return fail("a string that never closes");
      const char escaped = text[at++];
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return fail("a \\u escape of a lone surrogate");
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return fail("a \\u escape of a lone surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default: return fail("an escape that JSON does not have");
      }
    }
  }
  bool hex4(std::uint32_t& code) {
    if (text.size() - at < 4) return fail("a \\u escape without four hex digits");
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text[at++]);
      if (digit < 0) return fail("a \\u escape without four hex digits");
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // A number as JSON writes it; its text is copied as it stands.
  bool number() {
    const std::size_t from = at;
    take('-');
    if (take('0')) {
    } else if (at < text.size() && is_digit(text[at])) {
      while (at < text.size() && is_digit(text[at])) ++at;
    } else {
      return fail("a value that is not JSON");
    }
    if (take('.')) {
      if (at == text.size() || !is_digit(text[at])) return fail("a number without digits after its point");
      while (at < text.size() && is_digit(text[at])) ++at;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (!take('+')) take('-');
      if (at == text.size() || !is_digit(text[at])) return fail("a number without digits in its exponent");
      while (at < text.size() && is_digit(text[at])) ++at;
    }
    out.append(text.substr(from, at - from));
    return true;
  }

  bool word(std::string_view name) {
    if (text.substr(at, name.size()) != name) return fail("a value that is not JSON");
    at += name.size();
    return true;
  }

  // Any value, for what an object or array holds: checked, not kept.
  bool any_value(int depth) {
    skip_blanks();
    if (at == text.size()) return fail("a value missing at the end of the line");
    const char c = text[at];
    const std::size_t mark = out.size();
    bool good = false;
    if (c == '{' || c == '[') {
      if (depth >= jsonl_reader::max_depth) return fail(nested_too_deep);
      const char close = c == '{' ? '}' : ']';
      ++at;
      skip_blanks();
      good = true;
      if (!take(close)) {
        for (;;) {
          if (c == '{') {
            skip_blanks();
            if (!take('"')) return fail("an object key that is not a string");
            if (!string_body()) return false;
            skip_blanks();
            if (!take(':')) return fail("an object key without a colon after it");
          }
          if (!any_value(depth + 1)) return false;
          skip_blanks();
          if (take(close)) break;
          if (!take(',')) return fail(c == '{' ? "an object without a comma or a closing brace"
                                               : "an array without a comma or a closing bracket");
        }
      }
    } else if (c == '"') {
      ++at;
      good = string_body();
    } else if (c == 't') {
      good = word("true");
    } else if (c == 'f') {
      good = word("false");
    } else if (c == 'n') {
      good = word("null");
    } else {
      good = number();
    }
    out.resize(mark);
    return good;
  }
};

}  // namespace

jsonl_reader::jsonl_reader(input_device& source, std::size_t max_line, std::size_t max_keys)
    : source_(source), max_line_(max_line), max_keys_(max_keys), block_(new char[block_size]) {}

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
        if (refill()) continue;
        if (!failed_) break;  // the end of the input
        status_ = record_status::read_failed;
        error_line_ = line_number_ + 1;
        return false;
      }
      any = true;
      const char* begin = block_.get() + position_;
      const char* end = block_.get() + filled_;
      const char* feed = std::find(begin, end, '\n');
      const std::size_t taken = static_cast<std::size_t>(feed - begin);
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
    if (line_number_ == 1 && at_input_start_ && line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);  // a byte order mark
    if (!std::all_of(line_.begin(), line_.end(), is_blank)) return true;
    if (!ended) return false;
  }
}

bool jsonl_reader::parse_line() {
  text_.clear();
  // The keys and values decoded are never longer than the line: room for
  // them at once, so that a long line is not copied as text_ grows.
  if (text_.capacity() < line_.size()) {
    reserve_exactly(text_, std::min(std::max(2 * text_.capacity(), line_.size()), max_line_));
  }
  key_ends_.clear();
  value_ends_.clear();
  refusal_.clear();
  json_line json{line_, text_, 0, {}};
  const auto not_json = [&](std::string_view why) {
    std::string message = "not a JSON object: ";
    message += why;
    message += " at byte ";
    append_count(message, json.at + 1);
    fail(why == nested_too_deep ? file_problem::nested_too_deep : file_problem::not_json, std::move(message));
    return false;
  };
  json.skip_blanks();
  if (!json.take('{')) {
    fail(file_problem::not_json, "not a JSON object (JSON Lines has one object on each line)");
    return false;
  }
  json.skip_blanks();
  if (!json.take('}')) {
    for (;;) {
      json.skip_blanks();
      if (!json.take('"')) return not_json("a key that is not a string");
      if (!json.string_body()) return not_json(json.error);
      if (key_ends_.size() == max_keys_) {
        std::string message = "an object with more than ";
        append_count(message, max_keys_);
        message += " keys, more than a header may have columns";
        fail(file_problem::too_many_keys, std::move(message));
        return false;
      }
      key_ends_.push_back(text_.size());
      json.skip_blanks();
      if (!json.take(':')) return not_json("a key without a colon after it");
      json.skip_blanks();
      if (json.at == line_.size()) return not_json("a value missing at the end of the line");
      const char c = line_[json.at];
      if (c == '{' || c == '[') {
        // Kept as its JSON text, and the row refused for it.
        const std::size_t from = json.at;
        if (!json.any_value(1)) return not_json(json.error);
        text_.append(line_, from, json.at - from);
        if (refusal_.empty()) {
          refusal_ = "key \"";
          const std::size_t key_begin = key_ends_.size() > 1 ? value_ends_.back() : 0;
          refusal_.append(text_, key_begin, key_ends_.back() - key_begin);
          refusal_ += c == '{' ? "\" holds an object" : "\" holds an array";
          refusal_ += ", not a string, number or null";
        }
      } else if (c == '"') {
        ++json.at;
        if (!json.string_body()) return not_json(json.error);
      } else if (c == 'n') {
        if (!json.word("null")) return not_json(json.error);
      } else if (c == 't' || c == 'f') {
        if (!json.word(c == 't' ? "true" : "false")) return not_json(json.error);
        text_ += c == 't' ? "true" : "false";
      } else {
        if (!json.number()) return not_json(json.error);
      }
      value_ends_.push_back(text_.size());
      json.skip_blanks();
      if (json.take('}')) break;
      if (!json.take(',')) return not_json("an object without a comma or a closing brace");
    }
  }
  json.skip_blanks();
  if (json.at != line_.size()) return not_json("text after the object");
  return true;
}

void jsonl_reader::add_columns(std::span<const std::string> names) {
  for (const std::string& name : names) {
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
    for (std::size_t i = 0; i < key_ends_.size(); ++i) {
      record.fields.emplace_back(text_.data() + key_ends_[i], value_ends_[i] - key_ends_[i]);
    }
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

  const auto key_at = [&](std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : value_ends_[i - 1];
    return std::string_view(text_.data() + begin, key_ends_[i] - begin);
  };
  const auto value_at = [&](std::size_t i) {
    return std::string_view(text_.data() + key_ends_[i], value_ends_[i] - key_ends_[i]);
  };

  if (!header_given_) {
    header_given_ = true;
    first_row_owed_ = true;
    header_.clear();
    for (std::size_t i = 0; i < key_ends_.size(); ++i) {
      header_.emplace_back(key_at(i));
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
  for (std::size_t i = 0; i < key_ends_.size(); ++i) {
    const std::string_view key = key_at(i);
    // Looked up through a kept string, which allocates nothing once it has
    // room for the longest key. (A transparent hash would take the view
    // itself, but libstdc++ then hashes every key, where a lookup by a
    // string of a map of up to 20 names compares the names without
    // hashing: about 90 instructions a row more on six keys.)
    lookup_.assign(key);
    const auto found = columns_.find(lookup_);
    if (found == columns_.end() || filled_column_[found->second]) {
      if (refusal_.empty()) {
        refusal_ = "key \"";
        refusal_ += key;
        refusal_ += found == columns_.end() ? "\" is not on the first line" : "\" appears twice in the object";
      }
      continue;
    }
    filled_column_[found->second] = true;
    record.fields[found->second] = value_at(i);
  }
  record.field_count = record.fields.size();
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
  line_number_ = first_line - 1;
  error_line_ = 0;
}
