#pragma once
#include "console/console_state.h"
#include "io/streams.h"

// The whole dialogue on the console: banner, site identifier, region,
// characteristics, estimates and report, site after site, until the user
// quits (exit status 0) or a diagnostic ends the run. Each call is a run of
// its own over a console of its own made over `streams`, starting from
// nothing kept; `end` ends the process with the run's status. Tests and fuzz
// targets turn `shortcuts` off to compare the console's two ways.
[[noreturn]] void run_dialogue(const console_streams& streams, process_end end, console_shortcuts shortcuts = {});

// run_dialogue on the process's standard streams, each tested for a terminal
// once, ending the process by std::exit. (The process set-up decides the
// signal dispositions: the dialogue ignores SIGPIPE, so a vanished reader is
// a failed write.)
[[noreturn]] void run_dialogue_on_standard_streams();
