#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/output_buffer.h"
#include "batch/result_writer.h"

// The batch output as JSON Lines: one object per input row, on a line of
// its own, no header. The keys are the input's column names, in order, then
// q72, q72_lo, q72_hi, q710, q710_lo, q710_hi and status. Input fields are
// strings, exactly as read; results are numbers, the shortest decimal that
// reads back as the 32-bit value, or null for a refused row (and for a
// value that is not finite); status is a string. A row with fewer fields
// than the header has null for the missing ones; fields beyond the header
// are left out. Strings are escaped by nlohmann::json; bytes that are not
// UTF-8 become U+FFFD, since JSON text is UTF-8.
//   {"site_id":"KL-7","region":"3","area":"100","slope":"10","precip":"",
//    "q72":9.185...,...,"status":"ok"}
class jsonl_results final : public result_writer {
 public:
  explicit jsonl_results(output_buffer& out);
  ~jsonl_results() override;

  void header(std::span<const std::string> input_columns) override;
  void row(std::span<const std::string_view> fields, const site_results* results,
           std::string_view status) override;

 private:
  struct escaper;

  void write_string(std::string_view text);

  output_buffer& out_;
  std::unique_ptr<escaper> escaper_;
  // `"name":` for every input column, escaped once for the whole run.
  std::vector<std::string> keys_;
};
