#pragma once
#include <array>
#include <cstddef>
#include <string_view>

// Every column name the batch reads or writes, spelled here only: the
// readers, the writers, the reasons a row is refused for and the Python
// package (q7est._core) take them from here.

// The columns the batch reads. A file names them in its header, in any
// order, or under names of its own given by a column mapping.
enum class input_role { site_id, region, area, slope, precip, pct_region1, pct_region2, pct_region3 };
inline constexpr std::size_t role_count = 8;

// Each role's own name, in the order of input_role.
inline constexpr std::array<std::string_view, role_count> role_names = {
    "site_id", "region", "area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3"};

inline constexpr std::string_view role_name(input_role role) { return role_names[static_cast<std::size_t>(role)]; }

// The shares of a basin across regions, regions 1 to 3.
inline constexpr std::array<std::string_view, 3> share_columns = {
    role_name(input_role::pct_region1), role_name(input_role::pct_region2), role_name(input_role::pct_region3)};

// The results part of a batch output row, after the input's own columns.
inline constexpr std::array<std::string_view, 6> result_columns = {"q72",  "q72_lo",  "q72_hi",
                                                                   "q710", "q710_lo", "q710_hi"};
inline constexpr std::string_view status_column = "status";
// After the status: what a reader of the numbers must know, and region 1's
// probability of zero flow.
inline constexpr std::string_view note_column = "note";
inline constexpr std::string_view p_zero_column = "p_zero";

// Every column the batch adds to the input's, in output order, which no
// input column may be named.
inline constexpr std::array<std::string_view, 9> added_columns = [] {
  std::array<std::string_view, 9> all{};
  for (std::size_t i = 0; i < result_columns.size(); ++i) all[i] = result_columns[i];
  all[6] = status_column;
  all[7] = note_column;
  all[8] = p_zero_column;
  return all;
}();
