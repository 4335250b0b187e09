#include "cli/command_line.h"
#include "cli/process_setup.h"
#include "dialogue/dialogue.h"

int main(int argc, char** argv) {
  // Without arguments the program is the dialogue, as it always was: nothing
  // else runs before it.
  if (argc < 2) {
    set_up_dialogue_process();
    run_dialogue_on_standard_streams();
  }
  set_up_command_process();
  return run_command_line(argc, argv);
}
