#pragma once
#include <array>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "site/column_names.h"
#include "site/site_estimate.h"

// The two forms rows are written in, by the batch, the basin command and
// the service: CSV (csv_writer.h) or JSON Lines (jsonl_writer.h).
enum class batch_format { csv, jsonl };

// What one output row reports besides the input's fields.
struct row_report {
  const region_estimates* results = nullptr;  // nullptr for a refused row; NaN limits when withheld
  std::string_view status;
  std::string_view note;
  double p_zero = std::numeric_limits<double>::quiet_NaN();  // NaN: none
};

// The results in the order of result_columns.
inline std::array<float, 6> in_column_order(const region_estimates& r) {
  return {r.q72.value, r.q72.lower, r.q72.upper, r.q710.value, r.q710.lower, r.q710.upper};
}

// Writes the output of a batch: a header, then one row per input row.
class result_writer {
 public:
  virtual ~result_writer() = default;

  // The input's header, in its order; the added columns follow it.
  virtual void header(std::span<const std::string> input_columns) = 0;

  // One input row: its fields (as many as the header has, or a different
  // number for a row refused for that) and what the batch made of it.
  virtual void row(std::span<const std::string_view> fields, const row_report& report) = 0;

  // The same for fields that need no quotes with the input's delimiter
  // (csv_record::plain), `text` being them as the input had them, the
  // delimiter between: a CSV writer can copy it whole.
  virtual void plain_row(std::span<const std::string_view> fields, std::string_view text, const row_report& report) {
    static_cast<void>(text);
    row(fields, report);
  }

  // A row with an empty note and no p_zero.
  void row(std::span<const std::string_view> fields, const region_estimates* results, std::string_view status) {
    row(fields, row_report{results, status, {}});
  }
};
