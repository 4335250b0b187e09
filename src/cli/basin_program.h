#pragma once

// `q7est basin ...` runs the program q7est-basin that stands beside the
// running q7est (installed with it), with the words after `basin`: that
// program links GDAL dynamically, while q7est itself stays one static
// program whose dialogue starts without loading any shared library.
// Returns only when it cannot be run: status 1, and on standard error
//   q7est: basin: this q7est has no basin command: /usr/local/bin/q7est-basin
//   is built and installed with it where GDAL is installed (libgdal-dev)
// (one line), or for another failure
//   q7est: basin: cannot run /usr/local/bin/q7est-basin: Permission denied
// argv[0] is "basin".
int run_basin_program(int argc, char** argv);

// `q7est serve --dem DEM ...` runs the same program with the words after
// `serve` and "q7est serve" as its name (argv[0]), which is how q7est-basin
// knows it is to serve the map (basin/map_command.h); the same failures.
// argv[0] is "serve".
int run_map_program(int argc, const char* const* argv);

// `q7est network ...` runs it with the words after `network` and "q7est
// network" as its name (network/network_command.h); the same failures,
// "q7est: network: this q7est has no network command: ...".
// argv[0] is "network".
int run_network_program(int argc, const char* const* argv);
