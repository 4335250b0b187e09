/*
 * Turns the words after "serve" into server_settings. Each row of serve_table pairs an option with
 * a function that checks its value and stores it, or returns the complaint to show; an empty
 * string means the value was taken. read_serve_words() sets the default thread count, lets the
 * shared option reader apply the table, then derives the batch's threads from the result. The
 * map's options appear in the help and usage texts but not in the table: is_map_word() lets the
 * caller recognise them first.
 */
#include "cli/serve_options.h"
#include "batch/chunked_run.h"
#include "table/quoted.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace {

// The defaults and limits quoted here are plain text, not taken from server_settings or
// serve_table, so a change there must be repeated here. 67108864 is 64 MiB and 1073741824 is 1
// GiB.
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
    "  --max-memory BYTES          the request bodies held in memory at once, at\n"
    "                              most (default 1073741824); past it a request\n"
    "                              is answered 503\n"
    "  --read-timeout SECONDS      how long a request may take to arrive, and a\n"
    "                              connection may stay idle (default 10)\n"
    "  --request-timeout SECONDS   how long a request's body may take to come,\n"
    "                              plus a second for every 64 KiB of it\n"
    "                              (default 60)\n"
    "  --grace SECONDS             after SIGINT or SIGTERM, how long the requests\n"
    "                              in flight have to finish (default 5); a second\n"
    "                              signal ends them at once\n"
    "  --max-connections N         open connections at most (default 10000)\n"
    "  --dem DEM                   serve a map of this elevation raster too, and the\n"
    "                              basin of any point of it, measured and estimated\n"
    "                              exactly as by q7est basin (q7est-basin, built\n"
    "                              where GDAL is, serves it)\n"
    "  --precip RASTER             as q7est basin takes them, for the map's basins:\n"
    "  --regions LAYER             the precipitation raster, the regions layer and\n"
    "  --region-field NAME         its field, or one region for every basin (without\n"
    "  --region N                  either, each point names its region), the\n"
    "  --z-units m|ft              elevations' unit, the snap distance,\n"
    "  --snap DIST                 --extrapolate and --whole-basins\n"
    "  --extrapolate\n"
    "  --whole-basins\n"
    "  --stream-area SQMI          the map's streams: the cells that drain at least\n"
    "                              SQMI square miles (default 0.52, a quarter of the\n"
    "                              smallest drainage area the equations take)\n"
    "\n"
    "When ready it writes the address to open on standard error, e.g.\n"
    "  http://127.0.0.1:8080/\n"
    "The page is at /; the JSON service under /api/v1/ (estimate, batch, regions,\n"
    "openapi.json, version, and with --dem map). It is meant for one machine or a trusted network:\n"
    "there is no TLS and no login. See q7est(1).\n"
    "Exit status: 0 after SIGINT or SIGTERM, 1 for an address that cannot be\n"
    "listened on, 2 for a wrong command line.\n";

// Reads the whole text as a number from low to high, both included. `value` is written only on
// success, so a refused option leaves its setting as it was.
template <class Number>
bool read_number(std::string_view text, Number low, Number high, Number& value) {
  Number parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars skips no blanks and takes no plus sign, and it stops at the first character that
  // does not fit, so "80x" fails the comparison with the end. A number too large for the type sets
  // ec: 70000 for a port is refused, not wrapped to 4464.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// What the server can listen on: an IPv4 or IPv6 address (this one with
// its zone, "fe80::1%eth0", if any), or localhost.
//   "127.0.0.1", "::", "fe80::1%eth0", "localhost" -> true;  "nowhere", "", "1.2.3" -> false
bool is_address(std::string_view text) {
  if (text == "localhost") return true;
  unsigned char bytes[16];
  // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
  if (::inet_pton(AF_INET, std::string(text).c_str(), bytes) == 1) return true;
  // Without a '%', find gives npos and the whole text is the address.
  const std::string_view address = text.substr(0, text.find('%'));
  // The sizes differ by exactly one only when '%' comes last, a zone without a name: "fe80::1%"
  // has 8 characters and its address 7, so it is refused. The zone's name is not looked up here.
  return address.size() + 1 != text.size() && ::inet_pton(AF_INET6, std::string(address).c_str(), bytes) == 1;
}

bool is_origin(std::string_view value) {
  return (value.starts_with("http://") || value.starts_with("https://")) &&
         value.find_first_of("/", 8) == std::string_view::npos &&
         value.find_first_of(" \t\r\n,*") == std::string_view::npos;
}

// Takes 1 to 3600 seconds and may raise the write timeout with it, but does not lower it: from a
// write timeout of 30 s, a value of 60 makes both 60, while 5 leaves writing at 30.
std::string take_read_timeout(server_settings& settings, std::string_view value) {
  unsigned seconds = 0;
  if (!read_number<unsigned>(value, 1, 3600, seconds)) return quoted(value) + " is not a number of seconds (1 to 3600)";
  settings.read_timeout = std::chrono::seconds(seconds);
  settings.write_timeout = std::max<std::chrono::milliseconds>(settings.write_timeout, settings.read_timeout);
  return {};
}

// A whole number of seconds, 0 to 3600, for a setting in milliseconds.
std::string take_seconds(std::chrono::milliseconds& setting, std::string_view value, unsigned low) {
  unsigned seconds = 0;
  // `low` is what sets the callers apart: --request-timeout needs at least 1, while --grace may be
  // 0, which leaves requests in flight no time to finish.
  if (!read_number<unsigned>(value, low, 3600, seconds)) {
    return quoted(value) + " is not a number of seconds (" + std::to_string(low) + " to 3600)";
  }
  // Seconds convert to milliseconds exactly: 60 is stored as 60000.
  setting = std::chrono::seconds(seconds);
  return {};
}

// The third field is the value's name in messages and is empty for --log, which ignores the value
// passed to it. A new option needs its row here and its lines in both help_text and serve_usage.
constexpr option<server_settings> serve_table[] = {
    {"--host", "", "ADDR",
     [](server_settings& s, std::string_view v) {
       if (!is_address(v)) return quoted(v) + " is not an IP address (127.0.0.1, ::1, 0.0.0.0, ...)";
       s.host = v;
       return std::string();
     }},
    {"--port", "", "N",
     [](server_settings& s, std::string_view v) {
       // 0 is within the range on purpose: it asks for a free port.
       return read_number<unsigned short>(v, 0, 65535, s.port) ? std::string()
                                                               : quoted(v) + " is not a port number (0 to 65535)";
     }},
    {"--threads", "", "N",
     [](server_settings& s, std::string_view v) {
       return read_number<unsigned>(v, 1, 256, s.threads) ? std::string()
                                                          : quoted(v) + " is not a number of threads (1 to 256)";
     }},
    {"--log", "", "",
     [](server_settings& s, std::string_view) {
       s.log = true;
       return std::string();
     }},
    {"--cors", "", "ORIGIN",
     [](server_settings& s, std::string_view v) {
       if (!is_origin(v)) return quoted(v) + " is not an origin (http://host:port or https://host:port, no path)";
       s.cors_origin = v;
       return std::string();
     }},
    {"--max-body", "", "BYTES",
     [](server_settings& s, std::string_view v) {
       // At most 2^40 bytes, 1 TiB. The 1 is a std::size_t because shifting a plain int that far
       // is undefined.
       return read_number<std::size_t>(v, 1, std::size_t{1} << 40, s.max_body)
                  ? std::string()
                  : quoted(v) + " is not a number of bytes";
     }},
    {"--max-memory", "", "BYTES",
     [](server_settings& s, std::string_view v) {
       // At most 2^44 bytes, 16 times the most that --max-body takes.
       return read_number<std::size_t>(v, 1, std::size_t{1} << 44, s.max_memory)
                  ? std::string()
                  : quoted(v) + " is not a number of bytes";
     }},
    {"--read-timeout", "", "SECONDS", take_read_timeout},
    {"--request-timeout", "", "SECONDS",
     [](server_settings& s, std::string_view v) { return take_seconds(s.request_timeout, v, 1); }},
    {"--grace", "", "SECONDS", [](server_settings& s, std::string_view v) { return take_seconds(s.grace, v, 0); }},
    {"--max-connections", "", "N",
     [](server_settings& s, std::string_view v) {
       return read_number<std::size_t>(v, 1, 1000000, s.max_connections)
                  ? std::string()
                  : quoted(v) + " is not a number of connections";
     }},
};

}  // namespace

// A view, not a copy: serve_table lasts as long as the process, so the span stays valid.
const std::span<const option<server_settings>> serve_option_table = serve_table;
const std::string_view serve_usage =
    "Usage: q7est serve [--host ADDR] [--port N] [--threads N] [--log] [--cors ORIGIN] [--max-body BYTES]"
    " [--max-memory BYTES] [--read-timeout SECONDS] [--request-timeout SECONDS] [--grace SECONDS] [--max-connections "
    "N] [--dem DEM "
    "[--regions LAYER --region-field NAME | --region N]"
    " [--precip RASTER] [--z-units m|ft] [--snap DIST] [--extrapolate] [--whole-basins] [--stream-area SQMI]]";
const std::string_view serve_help = help_text;

options_read read_serve_words(std::span<const char* const> words, server_settings& settings) {
  // Set before the words are read, so that --threads replaces it. The default stops at 64 even on
  // a machine with more cores, while the option itself takes up to 256.
  settings.threads = static_cast<unsigned>(std::min(usable_cores(), 64));
  const options_read read =
      read_options(command_table<server_settings>{"serve", serve_table, serve_usage}, words, settings);
  // Derived after reading, so it follows --threads, and is at least 2: --threads 1 gives 1 and 2,
  // --threads 8 gives 8 and 8.
  settings.batch_threads = std::max(2u, settings.threads);
  return read;
}

// Leaves out argv[0], so argc must be at least 1; with 0 the range would begin past its end.
options_read read_serve_options(int argc, const char* const* argv, server_settings& settings) {
  return read_serve_words(std::span(argv + 1, argv + argc), settings);
}

// Cuts the word at '=', so "--dem" and "--dem=x.tif" both count. The name must match in full:
// "--demo" does not.
bool is_map_word(std::string_view word) {
  const std::string_view name = word.substr(0, word.find('='));
  return std::find(std::begin(map_option_names), std::end(map_option_names), name) != std::end(map_option_names);
}
