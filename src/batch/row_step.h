#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_header.h"
#include "site/result_writer.h"
#include "site/site_estimate.h"

// One input record of a batch to its one output row: the single step every
// way of running the batch takes (row after row on one thread, or chunks of
// the input on several), so that a row comes out the same whichever way runs
// it.

// A record after the header as the step reads it: what the reader gave,
// from the reader itself, on whichever thread reads it (chunked_run.h).
struct row_input {
  std::span<const std::string_view> fields;  // those kept: at most the header's width
  std::size_t field_count = 0;               // every field of the record, kept or not
  std::string_view refusal;                  // the reader's reason it is no row (JSON Lines), or empty
  // The record as it stood in the input when it needs no quotes
  // (csv_record::plain), else not plain and no text.
  bool plain = false;
  std::string_view text;
};

class row_step {
 public:
  // `layout`: the header's, which outlives the step.
  row_step(const header_layout& layout, const estimate_options& options);

  // Writes the row of one record through `writer`: its site's estimate, or
  // its refusal: the reader's, a number of fields that is not the header's
  // ("row has 4 fields, the header has 5"), or a value under a nameless
  // column. Only the named columns are written. True when the row has
  // results.
  bool write(result_writer& writer, const row_input& row);

 private:
  std::string_view field_at(std::span<const std::string_view> fields, input_role role) const {
    const std::size_t place = layout_->place(role);
    return place < fields.size() ? fields[place] : std::string_view{};
  }

  const header_layout* layout_;
  estimate_options options_;
  // Kept from row to row, so that their strings keep their room.
  site_outcome estimate_;
  std::string row_status_;
  std::vector<std::string_view> kept_fields_;  // the fields of the named columns
};
