/*
 * Turns the command line into server settings and runs the HTTP server with them until it stops.
 * Options are read in full before anything is opened; the connection limit is then fitted to the
 * descriptors the process may have, and only after a successful listen is the address announced
 * and the serving loop entered. A failure on the way becomes one line on standard error and exit
 * status 1.
 */
#include "cli/serve_command.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <string_view>
#include <sys/resource.h>
#include <thread>

#include "cli/error_line.h"
#include "cli/option_value.h"
#include "io/descriptor_devices.h"
#include "serve/api.h"

namespace {

// The defaults quoted here are plain text: the real ones come from server_settings and
// read_serve_options, and both places must change together.
constexpr std::string_view help_text =
    "Serve the web page and the JSON service until interrupted (SIGINT, SIGTERM)\n"
    "Usage: q7est serve [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --host ADDR                 the address to listen on (default 127.0.0.1, this\n"
    "                              machine alone; 0.0.0.0 or :: opens it to the\n"
    "                              network)\n"
    "  --port N                    the port (default 8080; 0 takes a free one)\n"
    "  --threads N                 threads answering requests (default: one per core)\n"
    "  --log                       a line on standard error for every request\n"
    "  --cors ORIGIN               let pages of ORIGIN (https://host:port) read the\n"
    "                              answers; no other origin ever can\n"
    "  --max-body BYTES            the longest request body (default 67108864)\n"
    "  --read-timeout SECONDS      how long a request may take to arrive, and a\n"
    "                              connection may stay idle (default 10)\n"
    "  --max-connections N         open connections at most (default 10000)\n"
    "\n"
    "When ready it writes the address to open on standard error, e.g.\n"
    "  http://127.0.0.1:8080/\n"
    "The page is at /; the JSON service under /api/v1/ (estimate, batch, regions,\n"
    "openapi.json, version). It is meant for one machine or a trusted network:\n"
    "there is no TLS and no login. See q7est(1).\n"
    "Exit status: 0 after SIGINT or SIGTERM, 1 for a bad option or an address that\n"
    "cannot be listened on.\n";

// The count in done is dropped; callers learn only whether the write succeeded.
bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  return descriptor_output(fd).write(text.data(), text.size(), done);
}

void error_line(std::string_view message) { write_error_line("serve: " + std::string(message)); }

// The whole text must be one number within low to high, and value is left alone otherwise.
// from_chars takes no leading space or plus sign; "80x" fails because parsing ends before the x,
// and 70000 overflows an unsigned short and fails through ec.
template <class Number>
bool read_number(std::string_view text, Number low, Number high, Number& value) {
  Number parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Enough descriptors for the connections allowed, as far as the hard limit lets.
void raise_descriptor_limit(server_settings& settings) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // 64 descriptors are kept beyond those for connections.
  const rlim_t wanted = static_cast<rlim_t>(settings.max_connections + 64);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  // The limit was read back after the attempt to raise it, so this sees what was really granted.
  // With a hard limit of 4096 and 10000 connections asked for, 10064 are wanted, 4096 granted and
  // 4032 connections allowed.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    settings.max_connections = limit.rlim_cur > 64 ? static_cast<std::size_t>(limit.rlim_cur - 64) : 1;
  }
}

}  // namespace

std::optional<server_settings> read_serve_options(int argc, const char* const* argv, bool& help, std::string& error) {
  server_settings settings;
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound. The upper
  // bound holds for this default alone: --threads accepts up to 256.
  settings.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  help = false;
  std::vector<std::string_view> seen;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      // Reading goes on, so a bad option after --help still returns nothing, but with help already
      // set. A bad option before it ends the loop first.
      help = true;
      continue;
    }
    if (word == "--log") {
      settings.log = true;
      continue;
    }
    // Without an equals sign substr takes the whole word, so "--port=80" and "--port 80" give the
    // same name.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // A name listed here also needs its branch below; without one its value would be accepted and
    // ignored.
    constexpr std::string_view valued[] = {"--host", "--port", "--threads", "--cors", "--max-body", "--read-timeout", "--max-connections"};
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued)) {
      error = "\"" + std::string(word) + "\" is not an option of serve (q7est serve --help)";
      return std::nullopt;
    }
    // Only options with a value are checked for repeats; --log and --help may come again.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      error = std::string(name) + ": given twice";
      return std::nullopt;
    }
    seen.push_back(name);
    std::string_view value;
    if (!take_option_value(argc, argv, i, value)) {
      error = std::string(name) + ": a value is missing";
      return std::nullopt;
    }
    const auto bad = [&](std::string_view what) {
      error = std::string(name) + ": \"" + std::string(value) + "\" is not " + std::string(what);
      return std::nullopt;
    };
    if (name == "--host") {
      if (value.empty()) return bad("an address");
      settings.host = value;
    } else if (name == "--port") {
      if (!read_number<unsigned short>(value, 0, 65535, settings.port)) return bad("a port number (0 to 65535)");
    } else if (name == "--threads") {
      if (!read_number<unsigned>(value, 1, 256, settings.threads)) return bad("a number of threads (1 to 256)");
    } else if (name == "--cors") {
      if (!(value.starts_with("http://") || value.starts_with("https://")) || value.find_first_of("/", 8) != std::string_view::npos ||
          value.find_first_of(" \t\r\n,*") != std::string_view::npos) {
        return bad("an origin (http://host:port or https://host:port, no path)");
      }
      settings.cors_origin = value;
    } else if (name == "--max-body") {
      // The 1 is a size_t because shifting an int by 40 would be undefined.
      if (!read_number<std::size_t>(value, 1, std::size_t{1} << 40, settings.max_body)) return bad("a number of bytes");
    } else if (name == "--read-timeout") {
      unsigned seconds = 0;
      if (!read_number<unsigned>(value, 1, 3600, seconds)) return bad("a number of seconds (1 to 3600)");
      settings.read_timeout = std::chrono::seconds(seconds);
      // Raised along with the read timeout when shorter, never lowered.
      settings.write_timeout = std::max<std::chrono::milliseconds>(settings.write_timeout, settings.read_timeout);
    } else if (name == "--max-connections") {
      if (!read_number<std::size_t>(value, 1, 1000000, settings.max_connections)) return bad("a number of connections");
    }
  }
  // Computed after the loop so that it follows the final --threads; even one answering thread
  // leaves two for batches.
  settings.batch_threads = std::max(2u, settings.threads);
  return settings;
}

int run_serve_command(int argc, const char* const* argv) {
  bool help = false;
  std::string error;
  std::optional<server_settings> settings = read_serve_options(argc, argv, help, error);
  // Tested before the settings, so help wins over an error found after it.
  if (help) {
    if (write_all(1, help_text)) return 0;
    error_line("cannot write the help");
    return 1;
  }
  if (!settings) {
    error_line(error);
    return 1;
  }
  // A client gone is a failed write, never the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before the server is built, since it may lower max_connections.
  raise_descriptor_limit(*settings);

  // Declared before the server that refers to it, so it is destroyed after it.
  const api_service answers;
  http_server server(answers, *settings);
  if (!server.listen(error)) {
    error_line(error);
    return 1;
  }
  // Written only once listening has succeeded, so a reader of this line can connect at once. A
  // failed write here does not stop the server.
  write_all(2, server.url() + "\n");
  server.run();
  return 0;
}
