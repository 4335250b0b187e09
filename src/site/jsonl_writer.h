#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/output_buffer.h"
#include "site/result_writer.h"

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
//
// Bytes that go out as they are are found eight at a time, a word test per
// eight: on the benchmark's rows of only valid values that saves 298 of
// 7,819 instructions a JSON Lines row (3.8 %; 386 of 5,407, 7 %, on rows
// with refusals, whose reasons are long). The byte-at-a-time way is kept
// for comparing: WriteJsonString.AsNlohmannJsonDumpsIt writes every
// generated text both ways.
enum class json_scan { eight_bytes_at_a_time, byte_by_byte };
void write_json_string(output_buffer& out, std::string_view text, json_scan scan = json_scan::eight_bytes_at_a_time);

// The same into a string of its own (for the keys, once a run).
std::string json_string(std::string_view text, json_scan scan = json_scan::eight_bytes_at_a_time);

// The batch output as JSON Lines: one object per input row, on a line of
// its own, no header. The keys are the input's column names, in order, then
// q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note and p_zero.
// Input fields are strings, exactly as read; results are numbers, the
// shortest decimal that reads back as the 32-bit value, or null for a
// refused row (and for a value that is not finite: withheld limits); status
// and note are strings; p_zero is a number (the double's shortest digits)
// or null. A row with fewer fields
// than the header has null for the missing ones; fields beyond the header
// are left out. Strings are written by write_json_string below.
//   {"site_id":"KL-7","region":"3","area":"100","slope":"10","precip":"",
//    "q72":9.185...,...,"status":"ok","note":"","p_zero":null}
class jsonl_results final : public result_writer {
 public:
  explicit jsonl_results(output_buffer& out) : out_(out) {}

  void header(std::span<const std::string> input_columns) override;
  using result_writer::row;
  void row(std::span<const std::string_view> fields, const row_report& report) override;

 private:
  output_buffer& out_;
  // `"name":` for every input column, escaped once for the whole run.
  std::vector<std::string> keys_;
};
