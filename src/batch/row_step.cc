#include "batch/row_step.h"

#include <charconv>

namespace {

void append_count(std::string& text, std::size_t count) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

}  // namespace

bool row_step::write(result_writer& writer, std::span<const std::string_view> fields, bool plain,
                     std::string_view plain_text) {
  if (fields.size() != width_) {
    row_status_ = "row has ";
    append_count(row_status_, fields.size());
    row_status_ += fields.size() == 1 ? " field, the header has " : " fields, the header has ";
    append_count(row_status_, width_);
    writer.row(fields, row_report{nullptr, row_status_, {}});
    return false;
  }
  const site_fields site{field_at(fields, region),
                         field_at(fields, area),
                         field_at(fields, slope),
                         field_at(fields, precip),
                         {field_at(fields, pct_region1), field_at(fields, pct_region2), field_at(fields, pct_region3)}};
  estimate_site(site, options_, estimate_);
  const bool estimated = estimate_.estimated;
  const row_report report{estimated ? &estimate_.results : nullptr, estimate_.status, estimate_.note,
                          estimate_.p_zero};
  if (plain) {
    writer.plain_row(fields, plain_text, report);
  } else {
    writer.row(fields, report);
  }
  return estimated;
}
