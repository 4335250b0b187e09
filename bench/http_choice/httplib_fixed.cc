// A fixed-string server over cpp-httplib (Debian's libcpp-httplib-dev), for
// the choice of the HTTP layer (choose.sh): a pool of 8 threads, a read
// timeout of 10 seconds, as q7est serve has.
#include <httplib.h>

#include <cstdio>

int main() {
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(8); };
  server.set_read_timeout(10, 0);
  server.set_keep_alive_max_count(1000000);
  server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "{\"fixed\":\"a string of about the length of one estimate's answer, which is two hundred bytes or so; "
        "padding, padding, padding, padding, padding, padding, padding, padding\"}\n",
        "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::fprintf(stderr, "http://127.0.0.1:%d/\n", port);
  server.listen_after_bind();
}
