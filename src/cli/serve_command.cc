/*
 * Starts the web service from a command line. The words either send the whole command to the map
 * program or are read into settings, with which serve_answers() listens, announces its address and
 * serves until stopped.
 */
#include "cli/serve_command.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <string_view>
#include <sys/resource.h>
#include <thread>

#include "cli/basin_program.h"
#include "cli/error_line.h"
#include "cli/serve_options.h"
#include "io/descriptor_devices.h"
#include "serve/api.h"

namespace {

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  return descriptor_output(fd).write(text.data(), text.size(), done);
}

void error_line(std::string_view message) { write_error_line("serve: " + std::string(message)); }

// Enough descriptors for the connections allowed, as far as the hard limit
// lets; when it does not, the lower number of connections is said.
void raise_descriptor_limit(server_settings& settings) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const std::size_t asked = settings.max_connections;
  // With 10000 connections allowed, 10064 descriptors are wanted; a hard limit of 4096 leaves 4032
  // connections.
  const rlim_t wanted = static_cast<rlim_t>(settings.max_connections + 64);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  // Judged by the limit read back, so a refused or partial raise lowers the connections too.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    // The subtraction is unsigned and would wrap for a limit below 64, hence the floor of one
    // connection.
    settings.max_connections = limit.rlim_cur > 64 ? static_cast<std::size_t>(limit.rlim_cur - 64) : 1;
    write_error_line("serve: open connections at most " + std::to_string(settings.max_connections) + ", not " +
                     std::to_string(asked) + ": the limit of open files is " + std::to_string(limit.rlim_cur));
  }
}

}  // namespace

int run_serve_command(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // Looked for in all the words before any is read as an option, because serve_table has no row
    // for the map's options.
    if (is_map_word(argv[i])) return run_map_program(argc, argv);
  }
  server_settings settings;
  const options_read read = read_serve_options(argc, argv, settings);
  if (read.help) {
    if (write_all(1, serve_help)) return 0;
    error_line("cannot write the help");
    return 1;
  }
  if (read.faulty()) {
    write_error_line(read.fault, serve_usage);
    return 2;
  }
  return serve_answers(api_service(), settings);
}

// Works on its own copy of the settings, since the descriptor limit may lower max_connections;
// that has to happen before the server is made from them. The address is written only after
// listen() succeeds: with port 0 the port is not known earlier.
int serve_answers(const service& answers, server_settings settings, const std::function<void(http_server&)>& listening,
                  const std::function<void()>& stopped) {
  // A client gone is a failed write, never the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  raise_descriptor_limit(settings);

  http_server server(answers, settings);
  if (const std::string why = server.listen(); !why.empty()) {
    error_line(why);
    return 1;
  }
  write_all(2, server.url() + "\n");
  if (listening) listening(server);
  server.run();
  if (stopped) stopped();
  return 0;
}
