#include <string_view>

#include "basin/basin_command.h"
#include "basin/map_command.h"
#include "cli/process_setup.h"

// q7est-basin: the basin command, as `q7est basin` runs it, the words after
// the program's name being those after `basin`; or named "q7est serve", as
// `q7est serve --dem DEM ...` runs it, the map's service with the words
// after `serve`.
int main(int argc, char** argv) {
  set_up_command_process();
  if (argc > 0 && std::string_view(argv[0]) == "q7est serve") return run_map_command(argc, argv);
  return run_basin_command(argc - 1, argv + 1);
}
