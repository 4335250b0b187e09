/*
 * Turns one input record into one output row: the first reason for refusal is put in
 * `row_status_`, and only when there is none is the site estimated. Either way one report goes to
 * the writer. The estimate, the status text and the list of kept fields are members reused from
 * row to row, so a step serves one thread at a time.
 */
#include "batch/row_step.h"

#include "table/csv_errors.h"

row_step::row_step(const header_layout& layout, const estimate_options& options) : layout_(&layout), options_(options) {
  kept_fields_.reserve(layout.kept.size());
}

bool row_step::write(result_writer& writer, const row_input& row) {
  const header_layout& layout = *layout_;
  const std::span<const std::string_view> fields = row.fields;
  // Why the row cannot be estimated before its values are read.
  row_status_ = row.refusal;
  // `field_count` counts the fields dropped beyond the header's width too, so a record of 7 fields
  // under a header of 5 is refused although `fields` holds at most 5.
  if (row_status_.empty() && row.field_count != layout.width)
    append_width_refusal(row_status_, row.field_count, layout.width);
  if (row_status_.empty()) row_status_ = nameless_content(fields, layout);

  bool estimated = false;
  if (row_status_.empty()) {
    const site_fields site{field_at(fields, input_role::region),
                           field_at(fields, input_role::area),
                           field_at(fields, input_role::slope),
                           field_at(fields, input_role::precip),
                           {field_at(fields, input_role::pct_region1), field_at(fields, input_role::pct_region2),
                            field_at(fields, input_role::pct_region3)},
                           layout.has(input_role::precip)};
    estimate_site(site, options_, estimate_);
    estimated = estimate_.estimated;
  }
  // The report points into `estimate_` or `row_status_`, which the next call overwrites.
  const row_report report = row_status_.empty() ? row_report{estimated ? &estimate_.results : nullptr, estimate_.status,
                                                             estimate_.note, estimate_.p_zero}
                                                : row_report{nullptr, row_status_, {}};
  if (!layout.keeps_all()) {
    // The nameless columns stay behind (a row of another width keeps the
    // fields it has under the named ones).
    kept_fields_.clear();
    for (const std::size_t place : layout.kept) {
      kept_fields_.push_back(place < fields.size() ? fields[place] : std::string_view{});
    }
    writer.row(kept_fields_, report);
  } else if (row.plain && row_status_.empty()) {
    // The input's text can stand for the fields only here: no column is left out, and the width
    // was found to be the header's.
    writer.plain_row(fields, row.text, report);
  } else {
    writer.row(fields, report);
  }
  return estimated;
}
