#include "cli/process_setup.h"

#include <csignal>
#include <unistd.h>

namespace {

void ignore(int signal_number) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(signal_number, &ignored, nullptr);
}

}  // namespace

void set_up_dialogue_process() {
  ignore(SIGXFSZ);
  ignore(SIGPIPE);
}

void set_up_command_process() { ignore(SIGXFSZ); }

standard_terminals find_terminals() { return {isatty(1) == 1, isatty(2) == 1}; }
