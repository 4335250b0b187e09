#pragma once
#include <optional>
#include <string>
#include <vector>

#include "serve/http_server.h"

// `q7est serve [--host ADDR] [--port N] [--threads N] [--log] [--cors ORIGIN]
//              [--max-body BYTES] [--read-timeout SECONDS] [--max-connections N]`:
// the web page and the JSON service (serve/api.h) until SIGINT or SIGTERM.
//
// When it listens it writes one line to standard error, the address to
// open, "http://127.0.0.1:8080/"; with --log a line per request follows.
// Returns the exit status: 0 after a stop by signal, or after --help; 1 for
// a bad option ("q7est: serve: --port: \"x\" is not a port number (0 to
// 65535)"), or an address that cannot be listened on ("q7est: serve: cannot
// listen on 127.0.0.1:8080: Address already in use").
int run_serve_command(int argc, const char* const* argv);

// The settings a command line asks for (argv[0] is "serve"): the settings,
// or nothing with `error` set; `help` for --help.
std::optional<server_settings> read_serve_options(int argc, const char* const* argv, bool& help, std::string& error);
