#pragma once
#include <string>
#include <string_view>

#include "basin/basin_session.h"

// The sites of the map's list answered at once: a points file (the text of
// `q7est basin --points FILE`, its columns site_id, x and y in the raster's
// coordinates, or those --column names) measured and estimated point by
// point as that command does, and written as it writes them:
//   sites_format::csv      its standard output (the header, then a row for
//                          each point, refused points included)
//   sites_format::geojson  the file of its --basin out.geojson
// The session is the map's, conditioned; its own file of --basin, if any,
// is left as it was.
enum class sites_format { csv, geojson };

// The answer's bytes in `body`, or why the points cannot be answered:
//   "site_id,x,y\nA,504515,4094015\n", csv -> body "site_id,x,y,outlet_x,...\nA,504515,..."
//   "x,y\n1,2\n"                           -> "points:1: the header lacks the column site_id; ..."
//   "site_id,x,y\n\"A,1,2\n"               -> "points:2: unterminated quote: ..."
// A point the raster does not hold is a refused row, as the command writes it.
[[nodiscard]] std::string answer_sites(basin_session& session, std::string_view points, sites_format format,
                                       std::string& body);
