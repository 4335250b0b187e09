#include "basin/map_command.h"

#include <cstdlib>
#include <mutex>

#include "basin/map_options.h"
#include "basin/map_service.h"
#include "cli/error_line.h"
#include "cli/serve_command.h"
#include "cli/serve_options.h"
#include "io/descriptor_devices.h"

int run_map_command(int argc, const char* const* argv) {
  map_request request;
  const options_read read = read_map_command(argc, argv, request);
  if (read.help) {
    std::size_t done = 0;
    if (descriptor_output(1).write(serve_help.data(), serve_help.size(), done)) return 0;
    write_error_line("serve: cannot write the help");
    return 1;
  }
  if (read.faulty()) {
    write_error_line(read.fault, serve_usage);
    return 2;
  }
  map_service answers(request);
  // The conditioning's thread stops the server when a file fails, while
  // the server is there to stop.
  std::mutex serving_mutex;
  http_server* serving = nullptr;
  bool failed = false;
  const auto listening = [&](http_server& server) {
    {
      const std::lock_guard lock(serving_mutex);
      serving = &server;
    }
    answers.start([&](const std::string& why) {
      write_error_line(why);
      const std::lock_guard lock(serving_mutex);
      failed = true;
      if (serving != nullptr) serving->stop();
    });
  };
  const auto stopped = [&] {
    const std::lock_guard lock(serving_mutex);
    serving = nullptr;
  };
  const int status = serve_answers(answers, request.server, listening, stopped);
  // Stopped while the grid is conditioned (a minute for 10^8 cells): the
  // conditioning cannot be interrupted and nothing waits for what it makes,
  // so the process ends at once; the server has finished its requests and
  // there is no file to close.
  if (answers.conditioning()) std::_Exit(status);
  answers.finish();
  const std::lock_guard lock(serving_mutex);
  return status != 0 ? status : failed ? 1 : 0;
}
