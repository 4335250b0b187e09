#pragma once
// The batch's column finder for the Python package: the plot command and
// estimate_frame find a file's or a frame's columns as `q7est batch` does
// (table/column_finder.h), in its words.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "site/column_names.h"
#include "table/column_finder.h"
#include "table/name_folding.h"

namespace table_columns {

// The names of the batch's columns: --column ROLE=NAME.
inline role_mapping batch_mapping() { return role_mapping(role_names, "the batch"); }

// Why one --column value cannot be taken, or empty.
//   column_problem("area=DA") -> "",  column_problem("area") -> "\"area\" needs a name: --column area=NAME"
inline std::string column_problem(const std::string& assignment) {
  role_mapping mapping = batch_mapping();
  return mapping.take(assignment);
}

// Where each of the batch's roles stands in `header` (role_names' order;
// -1: absent), the columns mapped by `columns` ("role=NAME" each) and the
// roles of `required` a must; std::invalid_argument (ValueError) with the
// batch's words when a mapping or the header cannot be used.
//   find_batch_columns({"Site_ID", "REGION", "area", "slope"}, {}, {"site_id", ...}) -> {0, 1, 2, 3, -1, ...}
inline std::vector<long> find_batch_columns(const std::vector<std::string>& header,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::string>& required, char delimiter) {
  role_mapping mapping = batch_mapping();
  for (const std::string& assignment : columns) {
    if (std::string problem = mapping.take(assignment); !problem.empty())
      throw std::invalid_argument("--column: " + problem);
  }
  if (std::string conflict = mapping.conflict(); !conflict.empty())
    throw std::invalid_argument("--column: " + conflict);
  std::vector<std::size_t> must;
  for (const std::string& role : required) {
    for (std::size_t r = 0; r < role_count; ++r) {
      if (role_names[r] == role) must.push_back(r);
    }
  }
  column_rules rules;
  rules.mapping = &mapping;
  rules.required = must;
  rules.reserved = added_columns;
  rules.delimiter = delimiter;
  rules.first_nameless_kept = true;
  column_layout layout;
  if (header_refusal refusal = find_columns(header, rules, layout); refusal.problem != file_problem::none) {
    throw std::invalid_argument(refusal.message);
  }
  std::vector<long> places;
  for (const std::size_t place : layout.places)
    places.push_back(place == column_layout::absent ? -1 : static_cast<long>(place));
  return places;
}

}  // namespace table_columns
