#pragma once
#include <array>
#include <cstddef>

#include "dialogue/statements.h"

// Every statement of the dialogue with what it does, so that the fuzz
// checks can tell whether a diagnostic names a statement that can raise it.
namespace statement {

enum class kind { write, number_read, text_read };

struct listed {
  int number;
  kind does;
};

inline constexpr auto every = [] {
  std::array<listed, banner_count + report_first_count + 5 * std::size(entries) + 18> table{};
  std::size_t n = 0;
  const auto add = [&](int number, kind does) { table[n++] = {number, does}; };
  for (int i = 0; i < banner_count; ++i) add(banner_first + i, kind::write);
  add(site_prompt, kind::write);
  add(site_read, kind::text_read);
  add(region_prompt, kind::write);
  add(region_read, kind::number_read);
  for (int at : {invalid_region_blank1, invalid_region_blank2, invalid_region_message, invalid_region_blank3}) {
    add(at, kind::write);
  }
  for (const entry_statements& e : entries) {
    add(e.prompt, kind::write);
    add(e.read, kind::number_read);
    add(e.blank_before_message, kind::write);
    add(e.message, kind::write);
    add(e.blank_after_message, kind::write);
  }
  add(before_estimate, kind::write);
  for (int i = 0; i < report_first_count; ++i) add(report_first + i, kind::write);
  for (int at : {report_heading, report_after_heading, report_table_head, report_row_q72, report_row_q710,
                 report_warning, another_prompt}) {
    add(at, kind::write);
  }
  add(another_read, kind::text_read);
  add(improper_response, kind::write);
  // Every slot filled: the size above is exact.
  if (n != table.size()) throw "the statement table's size is wrong";
  return table;
}();

}  // namespace statement
