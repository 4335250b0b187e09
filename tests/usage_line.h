#pragma once
#include <string>

// The usage lines the program writes after a wrong command line, with
// their line feeds: written out here in full, so that a change to one shows
// in every test that reads it. The program's own follows a fault before
// any command; each command's follows a fault in its words.
inline const std::string usage_line =
    "Usage: q7est [--help | --version | batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES]"
    " [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]"
    " | basin [OPTIONS] | gage [OPTIONS] FILE | network [OPTIONS] | ranges [--format csv|jsonl] | serve [OPTIONS]]\n";

inline const std::string batch_usage_line =
    "Usage: q7est batch [--format csv|jsonl] [--delimiter CHAR] [--max-line BYTES] [--input-format csv|jsonl]"
    " [--column ROLE=NAME]... [--decimal-comma] [--extrapolate] [-o FILE] [-j N] [FILE]\n";

inline const std::string ranges_usage_line = "Usage: q7est ranges [--format csv|jsonl]\n";

inline const std::string gage_usage_line =
    "Usage: q7est gage [--date NAME] [--flow NAME] [--exclude-qualifiers LIST] [--thousands ,] [--days N]"
    " [--year-start MM-DD] [--allow-missing N] [--window rolling|within-year] [--recurrence LIST] [--min-years N]"
    " [--limits exact|approximate] [--format report|csv|jsonl] [--region R --area A --slope S [--precip P]"
    " | --pct-region1 X --pct-region2 X --pct-region3 X] [--extrapolate] [--column ROLE=NAME]... [--delimiter CHAR]"
    " [--max-line BYTES] (FILE | --sites FILE | --minima FILE)\n";

inline const std::string serve_usage_line =
    "Usage: q7est serve [--host ADDR] [--port N] [--threads N] [--log] [--cors ORIGIN] [--max-body BYTES]"
    " [--max-memory BYTES] [--read-timeout SECONDS] [--request-timeout SECONDS] [--grace SECONDS] [--max-connections "
    "N] [--dem DEM "
    "[--regions LAYER --region-field NAME | --region N]"
    " [--precip RASTER] [--z-units m|ft] [--snap DIST] [--extrapolate] [--whole-basins] [--stream-area SQMI]]\n";

inline const std::string basin_usage_line =
    "Usage: q7est basin --dem DEM (--at X,Y | --at-lonlat LON,LAT | --points FILE) [--z-units m|ft] [--snap DIST]"
    " [--precip RASTER] [--regions LAYER --region-field NAME | --region N] [--extrapolate] [--whole-basins]"
    " [--format csv|jsonl] [--delimiter CHAR] [--column ROLE=NAME]... [--max-line BYTES] [--max-memory BYTES]"
    " [--basin OUT.gpkg|OUT.geojson]"
    " [--keep-crs] [-o FILE]\n";
