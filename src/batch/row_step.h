#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "batch/result_writer.h"
#include "batch/site_estimate.h"

// One input record of a batch to its one output row: the single step every
// way of running the batch takes (row after row on one thread, or blocks of
// rows on several), so that a row comes out the same whichever way runs it.

// The columns of the header a site's estimate reads.
enum column { site_id, region, area, slope, precip, pct_region1, pct_region2, pct_region3 };
inline constexpr std::array<std::string_view, 5> required_columns = {"site_id", "region", "area", "slope", "precip"};
// A basin across regions: the percent of its area in each region.
inline constexpr std::array<std::string_view, 3> share_columns = {"pct_region1", "pct_region2", "pct_region3"};

// Where those columns stand in the header: the required ones, then the
// shares (the header's width when a share column is absent).
using column_places = std::array<std::size_t, required_columns.size() + share_columns.size()>;

// A record whose fields are all empty (",,,," as spreadsheets write for an
// empty row) is no row: it is skipped and counted.
inline bool all_empty(std::span<const std::string_view> fields) {
  return std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); });
}

class row_step {
 public:
  // `width`: the number of columns of the header.
  row_step(const column_places& places, std::size_t width, const estimate_options& options)
      : places_(places), width_(width), options_(options) {}

  // Writes the row of one record through `writer`: its site's estimate, or
  // the refusal of a row whose number of fields is not the header's ("row
  // has 4 fields, the header has 5"). `plain_text` is the record as it
  // stood in the input when it needs no quotes (csv_record::plain), else
  // empty. True when the row has results.
  bool write(result_writer& writer, std::span<const std::string_view> fields, bool plain,
             std::string_view plain_text);

 private:
  std::string_view field_at(std::span<const std::string_view> fields, column c) const {
    return places_[c] < fields.size() ? fields[places_[c]] : std::string_view{};
  }

  column_places places_;
  std::size_t width_;
  estimate_options options_;
  // Kept from row to row, so that their strings keep their room.
  site_outcome estimate_;
  std::string row_status_;
};
