#include "cli/basin_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/error_line.h"

int run_basin_program(int argc, char** argv) {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    write_error_line(std::string("basin: cannot find the running program: ") + std::strerror(errno));
    return 1;
  }
  path.resize(static_cast<std::size_t>(length));
  path.erase(path.rfind('/') + 1);
  path += "q7est-basin";
  std::vector<char*> words{path.data()};
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  ::execv(path.c_str(), words.data());
  if (errno == ENOENT) {
    write_error_line("basin: this q7est has no basin command: " + path +
                     " is built and installed with it where GDAL is installed (libgdal-dev)");
  } else {
    write_error_line("basin: cannot run " + path + ": " + std::strerror(errno));
  }
  return 1;
}
