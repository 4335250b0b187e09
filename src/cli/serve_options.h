#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/option_parser.h"
#include "serve/http_server.h"

// The options of `q7est serve` as a table (cli/option_parser.h), its usage
// line and its help text.
//   --port x        -> "serve: --port: \"x\" is not a port number (0 to 65535)"
//   --host nowhere  -> "serve: --host: \"nowhere\" is not an IP address (127.0.0.1, ::1, 0.0.0.0, ...)"
//   --threads 4     -> 4 threads answering requests, and as many (2 at least) for batches
extern const std::span<const option<server_settings>> serve_option_table;
extern const std::string_view serve_usage;
extern const std::string_view serve_help;

// The settings the words after `serve` ask for (threads: one per core this
// process may run on, usable_cores(), at most 64, unless --threads says
// otherwise), or the fault ("serve: ...").
options_read read_serve_words(std::span<const char* const> words, server_settings& settings);

// The same for a whole command line (argv[0] is "serve"); the fault is
// without "q7est: ".
options_read read_serve_options(int argc, const char* const* argv, server_settings& settings);

// The options of the map (`q7est serve --dem DEM ...`), which the program
// q7est-basin reads (basin/map_options.h): a word of one of them, or of one
// with its value after '=', sends the command there.
//   is_map_word("--dem") -> true,  is_map_word("--dem=a.tif") -> true,  is_map_word("--port") -> false
inline constexpr std::string_view map_option_names[] = {
    "--dem",    "--z-units",      "--snap",        "--precip",       "--regions",
    "--region", "--region-field", "--extrapolate", "--whole-basins", "--stream-area"};
bool is_map_word(std::string_view word);
