#pragma once

// `q7est serve --dem DEM ...`, as the program q7est-basin runs it when
// named "q7est serve" (cli/basin_program.h): the options of
// basin/map_options.h, then the service of basin/map_service.h until SIGINT
// or SIGTERM. The exit status: 0 after the stop or --help; 1 for an address
// that cannot be listened on or a file of the command line that cannot be
// read or used (the server then stops); 2 for a wrong command line.
//   q7est serve --dem missing.tif --region 3
//     -> "http://127.0.0.1:8080/", then "q7est: missing.tif: No such file or directory", status 1
int run_map_command(int argc, const char* const* argv);
