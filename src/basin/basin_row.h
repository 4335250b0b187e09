#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "basin/basin_layers.h"
#include "basin/basin_session.h"
#include "basin/points_reader.h"
#include "site/column_names.h"
#include "site/result_writer.h"
#include "site/site_estimate.h"

// One point's row of `q7est basin`: its basin measured (basin_measure.h),
// the precipitation and regions over it, the estimate, and its drawing in
// the file of --basin, then the row written as the batch writes one.

// The columns of a basin row, before the batch's results; those the batch
// reads under its own names.
inline constexpr std::array<std::string_view, 16> basin_columns = {role_name(input_role::site_id),
                                                                   "x",
                                                                   "y",
                                                                   "outlet_x",
                                                                   "outlet_y",
                                                                   "snap_distance",
                                                                   "point_cells",
                                                                   "cells",
                                                                   "path_miles",
                                                                   role_name(input_role::area),
                                                                   role_name(input_role::slope),
                                                                   role_name(input_role::precip),
                                                                   role_name(input_role::region),
                                                                   share_columns[0],
                                                                   share_columns[1],
                                                                   share_columns[2]};

// The names no column of the points file may have: those the row adds.
inline constexpr std::array<std::string_view, basin_columns.size() - 3 + added_columns.size()> basin_reserved = [] {
  std::array<std::string_view, basin_columns.size() - 3 + added_columns.size()> all{};
  for (std::size_t i = 3; i < basin_columns.size(); ++i) all[i - 3] = basin_columns[i];
  for (std::size_t i = 0; i < added_columns.size(); ++i) all[basin_columns.size() - 3 + i] = added_columns[i];
  return all;
}();

// Everything a point's row shows: its fields as text, and why it has no
// basin or what the estimate made of it. Kept from point to point, so that
// its strings keep their room.
struct point_fields {
  std::array<std::string, basin_columns.size()> text;
  std::vector<std::string> extras;  // the points file's other columns
  std::string refusal;              // why the point has no basin, or empty
  bool estimated = false;           // outcome holds this point's estimate
  site_outcome outcome;
};

// The basin of one point, measured and estimated, with its drawing added
// to the file of --basin; a refused point has its refusal in the row:
//   (503500, 4090500) on a plane -> the row's fields, estimated
//   (1, 1) off the raster        -> refusal "the point 1,1 is outside the raster, which spans x ..."
// The line to report for a failure that ends the run, or empty.
// `extras`: the points file's other fields, passed on to the row.
[[nodiscard]] std::string answer_point(basin_session& session, std::string_view id, double x, double y,
                                       std::span<const std::string_view> extras, point_fields& row);

// The columns of a row and of a basin feature in the file of --basin: the
// basin's, the points file's other columns (`extra_names`), the results;
// each stored as text, a whole number or a real.
std::vector<std::string> row_columns(std::span<const std::string> extra_names);
std::vector<basin_field> basin_feature_fields(std::span<const std::string> extra_names);

// The results' columns of a row as the batch would write them (added_columns:
// q72 ... q710_hi, status, note, p_zero), a refusal as its status:
//   an estimated row -> {"1.7400424", ..., "ok", "", ""}
std::array<std::string, added_columns.size()> result_texts(const point_fields& row);

// The row of a point the points file gives no usable coordinates for, its
// fields as read.
void refuse_read_point(const point_row& point, point_fields& row);

void write_row(result_writer& writer, const point_fields& row);
