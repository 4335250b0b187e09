/*
 * Turns one point into a finished row: the basin is measured, precipitation and region are looked
 * up over it, an estimate is made, and the figures are kept as text in a point_fields reused from
 * point to point. Two kinds of failure are kept apart: a problem of the point goes into the row's
 * refusal and the run goes on, while a non-empty string returned ends the run. The later stages
 * start only while the refusal is still empty. Column names, feature fields and drawn values are
 * parallel lists, so a column added to one must go into the others at the same place.
 */
#include "basin/basin_row.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "basin/basin_measure.h"
#include "basin/basin_messages.h"
#include "numbers/number_text.h"

namespace {

// Indexes into point_fields::text, in the order of basin_columns. The text has two more entries
// than there are names here: pct1 + 1 and pct1 + 2 reach the other two shares. The names are
// unscoped, so a local variable or parameter called the same hides the index.
enum field {
  site_id,
  x,
  y,
  outlet_x,
  outlet_y,
  snap_distance,
  point_cells,
  cells,
  path_miles,
  area,
  slope,
  precip,
  region,
  pct1
};

// The outcome of the point before is left in place; estimated = false is what marks it as stale.
// `id` must not point into the row's own texts, which are cleared before it is copied.
void start_row(point_fields& row, std::string_view id, std::span<const std::string_view> extras) {
  for (std::string& text : row.text) text.clear();
  row.extras.assign(extras.begin(), extras.end());
  row.refusal.clear();
  row.estimated = false;
  row.text[site_id] = id;
}

// The figures as text, as far as they are known, and the refusal's words.
void show_figures(const basin_figures& figures, const grid_frame& frame, double px, double py, point_fields& row) {
  // Reads the coordinates back from the row, so the caller has to fill them in first.
  const std::string point = row.text[x] + "," + row.text[y];
  switch (figures.refusal) {
    case basin_refusal::outside: row.refusal = outside_words(frame, px, py); return;
    case basin_refusal::no_data: row.refusal = "the point " + point + " is on a cell without data"; return;
    case basin_refusal::no_path:
    case basin_refusal::flat:
    case basin_refusal::unmeasurable:
    case basin_refusal::none: break;
  }
  // From here on a refusal cuts in after the figures that are still known: no_path leaves the
  // outlet and the cell counts, flat adds path and area, and unmeasurable keeps the slope too,
  // since its words quote it.
  row.text[outlet_x] = shortest_text(figures.outlet_x);
  row.text[outlet_y] = shortest_text(figures.outlet_y);
  row.text[snap_distance] = shortest_text(figures.snap_distance);
  row.text[point_cells] = std::to_string(figures.point_cells);
  row.text[cells] = std::to_string(figures.basin.cells);
  if (figures.refusal == basin_refusal::no_path) {
    row.refusal = "the outlet drains no other cell: no flow path to measure";
    return;
  }
  row.text[path_miles] = shortest_text(figures.path_miles);
  row.text[area] = shortest_text(figures.area);
  if (figures.refusal == basin_refusal::flat) {
    row.refusal = "the basin is flat: no 10-85 slope";
    return;
  }
  row.text[slope] = shortest_text(figures.slope);
  if (figures.refusal == basin_refusal::unmeasurable) {
    row.refusal =
        "the basin's area " + row.text[area] + " or slope " + row.text[slope] + " is not a finite, normal number";
  }
}

// The basin's mean precipitation, NaN without --precip; why the raster
// cannot be read, or empty.
std::string add_precip(basin_session& session, const basin_figures& figures, point_fields& row, float& value) {
  // Set before anything can return, so the caller never sees the value of an earlier point.
  value = std::numeric_limits<float>::quiet_NaN();
  if (!session.precip) return std::string();
  double mean = 0;
  std::uint64_t missing = 0;
  if (std::string why = session.precip->mean(session.flow, figures.basin, mean, missing); !why.empty()) {
    return about_file(session.request.precip, std::move(why));
  }
  // One missing cell is enough to refuse the basin; the mean over the remaining cells is not used.
  if (missing > 0) {
    row.refusal = "the precipitation raster has no value at " + std::to_string(missing) + " of the basin's " +
                  std::to_string(figures.basin.cells) + " cells";
    return std::string();
  }
  // Narrowed before it is written, so that the row shows the same 32-bit value the estimate is
  // given.
  value = static_cast<float>(mean);
  row.text[precip] = shortest_text(value);
  return std::string();
}

// The basin's region: --region's, the one region of the layer that holds
// every cell, or the shares of those it lies across.
struct basin_region {
  // Empty for a basin across regions, and for one that is refused.
  std::optional<long long> number;
  bool across = false;
  region_shares shares{};
};

// Why the layer cannot be read, or empty.
std::string add_region(basin_session& session, const basin_figures& figures, point_fields& row, basin_region& found) {
  found = {};
  if (!session.regions) {
    // Without a layer the request must hold a region number, which then stands for the whole basin
    // with no cell counted.
    found.number = *session.request.region;
  } else {
    std::array<std::uint64_t, 3> counts{};
    std::uint64_t overlapping = 0;
    if (std::string why = session.regions->count(session.flow, figures.basin, session.frame, counts, overlapping);
        !why.empty()) {
      return about_file(session.request.regions, std::move(why));
    }
    // Hides the column index of the same name: inside this branch text[cells] would be indexed by
    // the number of cells.
    const std::uint64_t cells = figures.basin.cells;
    // Has to come before the counts are used: cells counted twice could make them add up to more
    // than the basin, and the unsigned subtraction further down would wrap to a huge number.
    if (overlapping > 0) {
      row.refusal = std::to_string(overlapping) + " of the basin's " + std::to_string(cells) +
                    " cells lie in more than one polygon of " + session.request.regions + ": its regions overlap there";
      return std::string();
    }
    // The counts start at index 0 and the regions at 1. A region must hold the entire basin to be
    // its number: 199 of 200 cells is not enough and leads to the shares below.
    for (int r = 0; r < 3; ++r) {
      if (counts[r] == cells) found.number = r + 1;
    }
    if (!found.number) {
      if (counts[0] + counts[1] + counts[2] == 0) {
        row.refusal = "the basin lies outside every region of " + session.request.regions;
        return std::string();
      }
      // Each share as the batch reads its column: the 32-bit value of the
      // shortest text written.
      found.across = true;
      // With 10 cells counted as 4, 5 and 0, the shares are 40, 50 and 0, and a region without
      // cells still gets its 0 written.
      for (int r = 0; r < 3; ++r) {
        const float share = static_cast<float>(100.0 * static_cast<double>(counts[r]) / static_cast<double>(cells));
        found.shares[r] = share;
        row.text[pct1 + r] = shortest_text(share);
      }
      // Shares that fall short of 100 are no basin across regions: say how
      // much of it no region holds.
      if (const std::uint64_t outside = cells - (counts[0] + counts[1] + counts[2]); outside > 0) {
        // In the same example one cell of 10 is left over, so 10 percent is reported as outside.
        // The shares already written stay in the refused row.
        const auto percent = static_cast<float>(100.0 * static_cast<double>(outside) / static_cast<double>(cells));
        row.refusal = shortest_text(percent) + " percent of the basin (" + std::to_string(outside) + " of its " +
                      std::to_string(cells) + " cells) lies outside every region of " + session.request.regions;
      }
    }
  }
  // The column stays empty for a basin across regions, just as the share columns do for a basin
  // within one.
  if (found.number) row.text[region] = std::to_string(*found.number);
  return std::string();
}

// The basin's outline, path and points in the file of --basin, the basin
// with its row's columns; why they cannot be written, or empty.
std::string draw_basin(basin_session& session, std::string_view id, const basin_figures& figures,
                       const point_fields& row) {
  // `values` only views these strings and `cut_off` below, so both must live until the drawing has
  // been added.
  const std::array<std::string, added_columns.size()> added = result_texts(row);
  // The order must be that of basin_feature_fields: the basin's columns, the extras, the results,
  // then the cut-off count.
  std::vector<std::string_view> values(row.text.begin(), row.text.end());
  values.insert(values.end(), row.extras.begin(), row.extras.end());
  values.insert(values.end(), added.begin(), added.end());
  // A basin's own field last: the cells where the raster may cut it off.
  const std::string cut_off = std::to_string(figures.cut_off);
  values.push_back(cut_off);
  basin_drawing drawing;
  drawing.site_id = std::string(id);
  drawing.path = figures.path;
  drawing.row10 = figures.along.row10;
  drawing.column10 = figures.along.column10;
  drawing.row85 = figures.along.row85;
  drawing.column85 = figures.along.column85;
  drawing.values = values;
  std::string why = session.layers->add(session.flow, figures.basin, session.frame, drawing);
  if (why.empty()) return why;
  return about_file(session.request.geojson, std::move(why));
}

// What a basin the raster cuts off is: water enters it at `cut_off` cells
// of the edge or next to nodata.
//   3 cells, area 0.5 -> the basin reaches the raster's edge or nodata at 3
//   cells: it may extend beyond the raster, its area at least 0.5 square miles
std::string cut_off_words(const basin_figures& figures) {
  return "the basin reaches the raster's edge or nodata at " + std::to_string(figures.cut_off) +
         (figures.cut_off == 1 ? " cell" : " cells") + ": it may extend beyond the raster, its area at least " +
         shortest_text(figures.area) + " square miles";
}

// `part` added to `text`, "; " between them.
void add_part(std::string& text, const std::string& part) {
  // An empty part leaves no stray separator, so callers can pass on words without testing them.
  if (part.empty()) return;
  if (!text.empty()) text += "; ";
  text += part;
}

}  // namespace

// An empty return does not mean that the point has a basin: the caller must look at row.refusal as
// well. The precipitation and the regions are taken over figures.basin, so measuring comes first,
// and the drawing comes last because it carries the estimate.
std::string answer_point(basin_session& session, std::string_view id, double px, double py,
                         std::span<const std::string_view> extras, point_fields& row) {
  start_row(row, id, extras);
  row.text[x] = shortest_text(px);
  row.text[y] = shortest_text(py);
  measure_settings settings;
  settings.snap = session.request.snap;
  settings.feet_per_z = session.feet_per_z;
  const basin_figures figures = measure_basin(session.flow, session.dem.z, session.frame, px, py, settings);
  // Needs its name: an unnamed temporary would be destroyed at the end of this line, while this
  // one lasts until the function returns, through the lookups, the sketch and the drawing.
  const marked_basin marks(session.flow, figures);
  show_figures(figures, session.frame, px, py, row);
  if (figures.refusal == basin_refusal::no_path) {
    add_part(row.refusal, stream_words(session.flow, session.frame, px, py, figures));
  }
  if (!row.refusal.empty()) return std::string();
  // A cut-off basin is refused only on request; otherwise the same words become a note on its
  // estimate further down.
  if (figures.cut_off > 0 && session.request.whole_basins) {
    row.refusal = cut_off_words(figures) + " (--whole-basins)";
    return std::string();
  }

  float precip_value = 0;
  basin_region found;
  if (std::string why = add_precip(session, figures, row, precip_value); !why.empty()) return why;
  if (!row.refusal.empty()) return std::string();
  if (std::string why = add_region(session, figures, row, found); !why.empty()) return why;
  if (!row.refusal.empty()) return std::string();

  estimate_options options;
  options.extrapolate = session.request.extrapolate;
  // The shares are passed only for a basin across regions, where found.number is empty; otherwise
  // the pointer is null. Without a precipitation raster the value is NaN.
  estimate_numbers(found.number, figures.area, figures.slope, precip_value, found.across ? &found.shares : nullptr,
                   options, row.outcome);
  // Must be set before draw_basin, whose result_texts would otherwise leave out the results. The
  // notes are added before it too, so that the drawing and the row show the same ones.
  row.estimated = true;
  if (figures.cut_off > 0) add_part(row.outcome.note, cut_off_words(figures));
  add_part(row.outcome.note, snap_words(figures, session.request.snap.has_value()));
  add_part(row.outcome.note, stream_words(session.flow, session.frame, px, py, figures));
  // Refused points have returned by now, so neither the sketch nor the file of --basin gets
  // anything from them.
  if (session.sketch) sketch_basin(session.flow, figures.basin, figures.path, figures.along, *session.sketch);
  return session.layers ? draw_basin(session, id, figures, row) : std::string();
}

// The slots are the results, then status, note and p_zero, so result_columns.size() is the index
// of the status. A refusal fills that slot alone.
std::array<std::string, added_columns.size()> result_texts(const point_fields& row) {
  std::array<std::string, added_columns.size()> added;
  if (!row.refusal.empty() || !row.estimated) {
    added[result_columns.size()] = row.refusal;
    return added;
  }
  const site_outcome& outcome = row.outcome;
  // Not the same flag as row.estimated: that one says the outcome belongs to this point, this one
  // that it holds results. Without them the status and note are still shown.
  if (outcome.estimated) {
    const std::array<float, 6> results = in_column_order(outcome.results);
    for (std::size_t i = 0; i < results.size(); ++i) {
      // NaN stands for no value and leaves the field empty.
      if (!std::isnan(results[i])) added[i] = shortest_text(results[i]);
    }
  }
  added[result_columns.size()] = outcome.status;
  added[result_columns.size() + 1] = outcome.note;
  if (!std::isnan(outcome.p_zero)) added[result_columns.size() + 2] = shortest_text(outcome.p_zero);
  return added;
}

std::vector<std::string> row_columns(std::span<const std::string> extra_names) {
  std::vector<std::string> names(basin_columns.begin(), basin_columns.end());
  names.insert(names.end(), extra_names.begin(), extra_names.end());
  return names;
}

// The fields must match, one for one, the values draw_basin puts together.
std::vector<basin_field> basin_feature_fields(std::span<const std::string> extra_names) {
  std::vector<basin_field> fields;
  for (std::size_t i = 0; i < basin_columns.size(); ++i) {
    const field_kind kind = i == site_id                                    ? field_kind::text
                            : i == point_cells || i == cells || i == region ? field_kind::whole
                                                                            : field_kind::real;
    fields.push_back({std::string(basin_columns[i]), kind});
  }
  for (const std::string& name : extra_names) fields.push_back({name, field_kind::text});
  // Of the added columns the status and the note, the two right after the results, are words; the
  // others are numbers.
  for (std::size_t i = 0; i < added_columns.size(); ++i) {
    const bool words = i == result_columns.size() || i == result_columns.size() + 1;
    fields.push_back({std::string(added_columns[i]), words ? field_kind::text : field_kind::real});
  }
  fields.push_back({"cut_off", field_kind::whole});  // 0 for a basin whole on the raster
  return fields;
}

// The coordinates are kept as the file spells them, since there may be no number to format.
// start_row has cleared `estimated`, so write_row takes the refusal.
void refuse_read_point(const point_row& point, point_fields& row) {
  start_row(row, point.site_id, point.extras);
  row.text[x] = point.x_text;
  row.text[y] = point.y_text;
  row.refusal = point.refusal;
}

// Makes the same choice between refusal and outcome as result_texts; the two must change together,
// or the rows and the drawn features would disagree.
void write_row(result_writer& writer, const point_fields& row) {
  std::vector<std::string_view> fields(row.text.begin(), row.text.end());
  fields.insert(fields.end(), row.extras.begin(), row.extras.end());
  if (!row.refusal.empty() || !row.estimated) {
    writer.row(fields, row_report{nullptr, row.refusal, {}});
    return;
  }
  const site_outcome& outcome = row.outcome;
  writer.row(fields,
             row_report{outcome.estimated ? &outcome.results : nullptr, outcome.status, outcome.note, outcome.p_zero});
}
