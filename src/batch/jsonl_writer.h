#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/output_buffer.h"
#include "batch/result_writer.h"

// `text` as a JSON string, quotes included, as nlohmann::json's dump()
// writes it with error_handler_t::replace: the two-character escapes for
// " \ backspace, form feed, line feed, carriage return and tab, \u00xx for
// the other control characters, all else as it is, except that bytes which
// are not UTF-8 become U+FFFD, since JSON text is UTF-8: each byte that
// cannot start a sequence, and each start of a sequence cut short, one
// replacement character. Straight into the output block, no allocation.
//   a"b       -> "a\"b"
//   x\tz      -> "x\tz"
//   \x01      -> "\u0001"
//   caf\xC3\xA9 -> "caf\xC3\xA9" (valid: as it is)
//   a\xFFb    -> "a\xEF\xBF\xBDb"     \xE2\x82 at the end -> "\xEF\xBF\xBD"
void write_json_string(output_buffer& out, std::string_view text);

// The same into a string of its own (for the keys, once a run).
std::string json_string(std::string_view text);

// The batch output as JSON Lines: one object per input row, on a line of
// its own, no header. The keys are the input's column names, in order, then
// q72, q72_lo, q72_hi, q710, q710_lo, q710_hi and status. Input fields are
// strings, exactly as read; results are numbers, the shortest decimal that
// reads back as the 32-bit value, or null for a refused row (and for a
// value that is not finite); status is a string. A row with fewer fields
// than the header has null for the missing ones; fields beyond the header
// are left out. Strings are written by write_json_string below.
//   {"site_id":"KL-7","region":"3","area":"100","slope":"10","precip":"",
//    "q72":9.185...,...,"status":"ok"}
class jsonl_results final : public result_writer {
 public:
  explicit jsonl_results(output_buffer& out) : out_(out) {}

  void header(std::span<const std::string> input_columns) override;
  void row(std::span<const std::string_view> fields, const site_results* results,
           std::string_view status) override;

 private:
  output_buffer& out_;
  // `"name":` for every input column, escaped once for the whole run.
  std::vector<std::string> keys_;
};
