#include "basin/basin_command.h"
#include "cli/process_setup.h"

// q7est-basin: the basin command, as `q7est basin` runs it. The words
// after the program's name are those after `basin`.
int main(int argc, char** argv) {
  set_up_command_process();
  return run_basin_command(argc - 1, argv + 1);
}
