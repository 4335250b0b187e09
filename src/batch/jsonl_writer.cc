/*
 * Writes each row as one JSON object on its own line. header() must run first: it escapes the
 * input column names once into keys_, which row() repeats for every object. Text goes through
 * write_json_string(), which copies valid UTF-8, escapes what JSON demands and puts a replacement
 * character where a sequence is broken.
 */
#include "batch/jsonl_writer.h"

#include <cmath>
#include <string>
#include <utility>

#include "batch/number_text.h"

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// How many bytes of valid UTF-8 start `text`, which begins with a byte of
// 0x80 or above: the whole sequence, or 0 when it is not one. A shortest
// form only, no surrogates, nothing above U+10FFFF (RFC 3629).
std::size_t sequence_length(std::string_view text, std::size_t& valid_prefix) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  }
  // Where 0 is returned, valid_prefix tells how many bytes one replacement covers. E2 82 41 gives
  // 2, so the 41 is kept; ED A0 gives 1, since A0 is above 9F, and A0 is then judged by itself.
  valid_prefix = length == 0 ? 0 : 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (byte(i) < low || byte(i) > high) return 0;
    ++valid_prefix;
  }
  return length;
}

// Output kept in a string.
class string_output final : public output_device {
 public:
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    bytes.append(from, count);
    done = count;
    return true;
  }
  std::string bytes;
};

}  // namespace

void write_json_string(output_buffer& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push('"');
  std::size_t plain = 0;  // bytes from the start of `text` that go out as they are
  // The view starts at the first byte not yet written and plain counts on from there, so removing
  // a prefix has to reset plain.
  const auto hand_on = [&](std::size_t end) {
    out.append(text.substr(0, end));
    text.remove_prefix(end);
    plain = 0;
  };
  while (plain < text.size()) {
    const auto c = static_cast<unsigned char>(text[plain]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++plain;
      continue;
    }
    if (c >= 0x80) {
      std::size_t valid_prefix = 0;
      const std::size_t length = sequence_length(text.substr(plain), valid_prefix);
      if (length > 0) {
        plain += length;
        continue;
      }
      // The longest start of a sequence that could still have been valid, or
      // the one byte, becomes one replacement character.
      hand_on(plain);
      out.append(replacement);
      // At least one byte goes, or a stray 80 would keep the loop here for ever.
      text.remove_prefix(valid_prefix == 0 ? 1 : valid_prefix);
      continue;
    }
    hand_on(plain);
    text.remove_prefix(1);
    out.push('\\');
    switch (c) {
      case '"': out.push('"'); break;
      case '\\': out.push('\\'); break;
      case '\b': out.push('b'); break;
      case '\f': out.push('f'); break;
      case '\n': out.push('n'); break;
      case '\r': out.push('r'); break;
      case '\t': out.push('t'); break;
      default:
        out.append("u00");
        out.push(hex[c >> 4]);
        out.push(hex[c & 15]);
        break;
    }
  }
  out.append(text);
  out.push('"');
}

std::string json_string(std::string_view text) {
  string_output device;
  {
    // The buffer hands its bytes to the device in pieces, so the last ones need the flush before
    // the string is taken.
    output_buffer out(device, 64);
    write_json_string(out, text);
    out.flush();
  }
  // A member is not moved by a plain return, hence the explicit move.
  return std::move(device.bytes);
}

void jsonl_results::header(std::span<const std::string> input_columns) {
  keys_.clear();
  for (const std::string& column : input_columns) keys_.push_back(json_string(column) + ':');
}

void jsonl_results::row(std::span<const std::string_view> fields, const site_results* results,
                        std::string_view status) {
  out_.push('{');
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    out_.append(keys_[i]);
    // A field the row lacks is null, unlike an empty one, which is written as an empty string;
    // fields beyond the header's are dropped.
    if (i < fields.size()) {
      write_json_string(out_, fields[i]);
    } else {
      out_.append("null");
    }
    out_.push(',');
  }
  const std::array<float, 6> values =
      results != nullptr ? in_column_order(*results) : std::array<float, 6>{};
  for (std::size_t i = 0; i < result_columns.size(); ++i) {
    out_.push('"');
    out_.append(result_columns[i]);
    out_.append("\":");
    // JSON has no NaN or infinity, so these become null like a missing result.
    if (results != nullptr && std::isfinite(values[i])) {
      out_.commit(write_shortest(out_.room(shortest_room), values[i]));
    } else {
      out_.append("null");
    }
    out_.push(',');
  }
  out_.push('"');
  out_.append(status_column);
  out_.append("\":");
  write_json_string(out_, status);
  out_.append("}\n");
}
