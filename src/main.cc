#include "batch/command_line.h"
#include "console/streams.h"
#include "dialogue/dialogue.h"

int main(int argc, char** argv) {
  // Without arguments the program is the dialogue, as it always was: nothing
  // else runs before it.
  if (argc < 2) {
    use_standard_streams();
    run_dialogue();
  }
  return run_command_line(argc, argv);
}
