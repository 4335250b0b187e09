#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/serve_options.h"
#include "serve/http_server.h"

// `q7est serve [--host ADDR] [--port N] [--threads N] [--log] [--cors ORIGIN]
//              [--max-body BYTES] [--max-memory BYTES] [--read-timeout SECONDS]
//              [--request-timeout SECONDS]
//              [--grace SECONDS] [--max-connections N]`:
// the web page and the JSON service (serve/api.h) until SIGINT or SIGTERM.
//
// When it listens it writes one line to standard error, the address to
// open, "http://127.0.0.1:8080/"; with --log a line per request follows.
// Returns the exit status: 0 after a stop by signal, or after --help; 1 for
// an address that cannot be listened on ("q7est: serve: cannot listen on
// 127.0.0.1:8080: Address already in use"); 2 for a wrong command line
// ("q7est: serve: --port: \"x\" is not a port number (0 to 65535)", then
// the usage line; cli/serve_options.h).
// With any option of the map (`--dem DEM`, cli/serve_options.h's
// map_option_names), the command is the program q7est-basin's, which links
// GDAL (cli/basin_program.h).
int run_serve_command(int argc, const char* const* argv);

// Listens with `answers` and serves until SIGINT or SIGTERM, or stop();
// `listening` runs once the address is written, with the server, and
// `stopped` once it has stopped, before it goes. The exit status: 0 after
// the stop, 1 when it cannot listen.
int serve_answers(const service& answers, server_settings settings,
                  const std::function<void(http_server&)>& listening = {}, const std::function<void()>& stopped = {});
