// The yardstick of the service's load benchmark (serve_load.sh): the same
// HTTP server as `q7est serve`, with the same settings, answering every
// request with one fixed string, the bytes of one estimate's answer made once
// at start-up. What `q7est serve` loses against it is the cost of reading the
// query and estimating.
//   q7est_serve_fixed [--port N] [--threads N]
// writes the address to standard error, as q7est serve does, and serves
// until SIGINT or SIGTERM.

#include <string>
#include <unistd.h>

#include "cli/serve_command.h"
#include "serve/api.h"
#include "serve/http_server.h"

namespace {

class fixed_service final : public service {
 public:
  fixed_service() {
    http_answer row;
    api_service{}.answer(request_view{"GET", "/api/v1/estimate", "site_id=KL-7&region=3&area=100&slope=10", ""}, "",
                         row);
    body_ = row.body;
  }
  bool streams(const request_view&) const override { return false; }
  stream_plan plan_stream(const request_view&) const override { return {}; }
  void answer(const request_view&, std::string_view, http_answer& out) const override {
    out = http_answer{};
    out.content_type = json_type;
    out.body = body_;
  }

 private:
  std::string body_;
};

}  // namespace

int main(int argc, char** argv) {
  server_settings settings;
  const options_read read = read_serve_options(argc, argv, settings);
  if (read.faulty() || read.help) {
    const std::string text =
        "q7est_serve_fixed: " + (read.help ? std::string("see q7est serve --help") : read.fault) + "\n";
    static_cast<void>(::write(2, text.data(), text.size()));
    return 1;
  }
  const fixed_service answers;
  http_server server(answers, settings);
  if (const std::string why = server.listen(); !why.empty()) {
    const std::string text = "q7est_serve_fixed: " + why + "\n";
    static_cast<void>(::write(2, text.data(), text.size()));
    return 1;
  }
  const std::string ready = server.url() + "\n";
  static_cast<void>(::write(2, ready.data(), ready.size()));
  server.run();
  return 0;
}
