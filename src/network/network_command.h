#pragma once

// `q7est network ...`, as q7est-basin runs it under that name: the words
// after `network`. The exit status: 0 when every reach was written, 1 for
// a file that cannot be read, used or written, 2 for a wrong command line;
// a stop signal ends it by that signal, the file of -o not kept.
int run_network_command(int argc, const char* const* argv);
