#include "site/jsonl_writer.h"
#include "table/utf8.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "numbers/number_text.h"

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t highs = 0x8080808080808080u;

// Whether all eight bytes of `word` go out as they are (the scan of
// json_scan::eight_bytes_at_a_time): none is below 0x20,
// 0x80 or above, a double quote or a backslash. (x - n*ones) & ~x & highs is
// nonzero exactly when a byte of x is below n, for n up to 0x80; a byte
// equal to c is a zero byte of x ^ c*ones.
bool plain_word(std::uint64_t word) {
  const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - n * ones) & ~x & highs; };
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  return ((word & highs) | below(word, 0x20) | below(quote, 1) | below(backslash, 1)) == 0;
}

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// `"q72":` and the others, before each result.
constexpr std::array<std::string_view, 6> result_keys = {
    "\"q72\":", "\"q72_lo\":", "\"q72_hi\":", "\"q710\":", "\"q710_lo\":", "\"q710_hi\":"};
constexpr std::size_t longest_result_key = 10;
constexpr std::string_view status_key = "\"status\":";
constexpr std::string_view note_key = ",\"note\":";
constexpr std::string_view p_zero_key = ",\"p_zero\":";

// `key` is `"column":`, with a comma before it when `comma`.
constexpr bool key_of(std::string_view key, std::string_view column, bool comma = false) {
  if (comma) {
    if (!key.starts_with(',')) return false;
    key.remove_prefix(1);
  }
  return key.size() == column.size() + 3 && key.starts_with('"') && key.substr(1, column.size()) == column &&
         key.ends_with("\":");
}
static_assert(key_of(result_keys[0], result_columns[0]) && key_of(result_keys[1], result_columns[1]) &&
              key_of(result_keys[2], result_columns[2]) && key_of(result_keys[3], result_columns[3]) &&
              key_of(result_keys[4], result_columns[4]) && key_of(result_keys[5], result_columns[5]));
static_assert(key_of(status_key, status_column) && key_of(note_key, note_column, true) &&
              key_of(p_zero_key, p_zero_column, true));
// A refused row's results, all null.
constexpr std::string_view null_results =
    "\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,\"q710\":null,\"q710_lo\":null,\"q710_hi\":null,";
constexpr bool all_null(std::string_view text) {
  for (const std::string_view key : result_keys) {
    if (!text.starts_with(key)) return false;
    text.remove_prefix(key.size());
    if (!text.starts_with("null,")) return false;
    text.remove_prefix(5);
  }
  return text.empty();
}
static_assert(all_null(null_results));
static_assert(longest_result_key == result_keys[4].size() && longest_result_key == result_keys[5].size());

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

namespace {

template <json_scan scan>
void write_json_string_by(output_buffer& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push('"');
  std::size_t plain = 0;  // bytes from the start of `text` that go out as they are
  const auto hand_on = [&](std::size_t end) {
    out.append(text.substr(0, end));
    text.remove_prefix(end);
    plain = 0;
  };
  while (plain < text.size()) {
    if constexpr (scan == json_scan::eight_bytes_at_a_time) {
      if (text.size() - plain >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + plain, sizeof word);
        if (plain_word(word)) {
          plain += 8;
          continue;
        }
      }
    }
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

}  // namespace

void write_json_string(output_buffer& out, std::string_view text, json_scan scan) {
  if (scan == json_scan::eight_bytes_at_a_time) {
    write_json_string_by<json_scan::eight_bytes_at_a_time>(out, text);
  } else {
    write_json_string_by<json_scan::byte_by_byte>(out, text);
  }
}

std::string json_string(std::string_view text, json_scan scan) {
  string_output device;
  {
    output_buffer out(device, 64);
    write_json_string(out, text, scan);
    out.flush();
  }
  return std::move(device.bytes);
}

void jsonl_results::header(std::span<const std::string> input_columns) {
  keys_.clear();
  for (const std::string& column : input_columns) keys_.push_back(json_string(column) + ':');
}

void jsonl_results::row(std::span<const std::string_view> fields, const row_report& report) {
  const region_estimates* results = report.results;
  out_.push('{');
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    out_.append(keys_[i]);
    if (i < fields.size()) {
      write_json_string(out_, fields[i]);
    } else {
      out_.append("null");
    }
    out_.push(',');
  }
  const std::array<float, 6> values = results != nullptr ? in_column_order(*results) : std::array<float, 6>{};
  // Each piece in room taken at once, within the smallest block (64 bytes).
  if (results == nullptr) out_.append(null_results);
  for (std::size_t i = 0; results != nullptr && i < result_keys.size(); ++i) {
    char* at = out_.room(longest_result_key + shortest_room + 1);
    at = put(at, result_keys[i]);
    at = std::isfinite(values[i]) ? write_shortest(at, values[i]) : put(at, "null");
    *at++ = ',';
    out_.commit(at);
  }
  out_.append(status_key);
  write_json_string(out_, report.status);
  out_.append(note_key);
  write_json_string(out_, report.note);
  char* at = out_.room(p_zero_key.size() + shortest_room + 2);
  at = put(at, p_zero_key);
  at = std::isfinite(report.p_zero) ? write_shortest(at, report.p_zero) : put(at, "null");
  out_.commit(put(at, "}\n"));
}
