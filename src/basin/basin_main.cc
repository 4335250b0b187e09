#include <string_view>

#include "basin/basin_command.h"
#include "basin/map_command.h"
#include "cli/process_setup.h"
#include "network/network_command.h"

// q7est-basin: the basin command, as `q7est basin` runs it, the words after
// the program's name being those after `basin`; or named "q7est serve", as
// `q7est serve --dem DEM ...` runs it, the map's service with the words
// after `serve`; or named "q7est network", the estimate along every stream
// with the words after `network`.
int main(int argc, char** argv) {
  set_up_command_process();
  if (argc > 0 && std::string_view(argv[0]) == "q7est serve") return run_map_command(argc, argv);
  if (argc > 0 && std::string_view(argv[0]) == "q7est network") return run_network_command(argc - 1, argv + 1);
  return run_basin_command(argc - 1, argv + 1);
}
