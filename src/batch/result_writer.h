#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "batch/site_estimate.h"

// The results part of a batch output row, after the input's own columns.
inline constexpr std::array<std::string_view, 6> result_columns = {
    "q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"};
inline constexpr std::string_view status_column = "status";

// The results in the order of result_columns.
inline std::array<float, 6> in_column_order(const site_results& r) {
  return {r.q72, r.q72lo, r.q72hi, r.q710, r.q710lo, r.q710hi};
}

// Writes the output of a batch: a header, then one row per input row.
class result_writer {
 public:
  virtual ~result_writer() = default;

  // The input's header, in its order; the result columns and the status
  // follow it.
  virtual void header(std::span<const std::string> input_columns) = 0;

  // One input row: its fields (as many as the header has, or a different
  // number for a row refused for that), the results when it was estimated
  // (nullptr otherwise) and its status.
  virtual void row(std::span<const std::string_view> fields, const site_results* results,
                   std::string_view status) = 0;
};
