/*
 * Replaces the running process with q7est-basin from the directory of the running executable,
 * which it finds through /proc/self/exe and not through PATH. The three entry points differ only
 * in the argv[0] they hand over and the command named in errors. Since a successful execv does not
 * return, the code after it handles failure alone.
 */
#include "cli/basin_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error_line.h"

namespace {

// Runs q7est-basin, named `name`, with the words after argv[0]; `command`
// names the command in the error lines.
int run_beside(const char* name, std::string_view command, int argc, const char* const* argv) {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a result that fills the buffer counts as a
  // failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    write_error_line(std::string(command) + ": cannot find the running program: " + std::strerror(errno));
    return 1;
  }
  path.resize(static_cast<std::size_t>(length));
  // Keeps the slash: /usr/local/bin/q7est leaves /usr/local/bin/.
  path.erase(path.rfind('/') + 1);
  path += "q7est-basin";
  // words points into this string, so it has to live until execv.
  std::string own_name = name != nullptr ? name : path;
  std::vector<char*> words{own_name.data()};
  for (int i = 1; i < argc; ++i) words.push_back(const_cast<char*>(argv[i]));  // execv copies them
  words.push_back(nullptr);
  ::execv(path.c_str(), words.data());
  if (errno == ENOENT) {
    write_error_line(std::string(command) + ": this q7est has no " +
                     (command == "serve" ? "map (--dem)" : std::string(command) + " command") + ": " + path +
                     " is built and installed with it where GDAL is installed (libgdal-dev)");
  } else {
    write_error_line(std::string(command) + ": cannot run " + path + ": " + std::strerror(errno));
  }
  return 1;
}

}  // namespace

int run_basin_program(int argc, char** argv) { return run_beside(nullptr, "basin", argc, argv); }

int run_map_program(int argc, const char* const* argv) { return run_beside("q7est serve", "serve", argc, argv); }

int run_network_program(int argc, const char* const* argv) {
  return run_beside("q7est network", "network", argc, argv);
}
