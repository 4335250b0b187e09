#include "cli/command_line.h"
#include "cli/process_setup.h"
#include "console/streams.h"
#include "dialogue/main_routine.h"

namespace {

[[noreturn]] void start_dialogue() { MAIN__(); }

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the program is the dialogue, as it always was: nothing
  // else runs before it.
  if (argc < 2) {
    set_up_dialogue_process();
    use_standard_streams();
    start_dialogue();
  }
  set_up_command_process();
  return run_command_line(argc, argv);
}
