#include "serve/batch_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "io/memory_devices.h"
#include "serve/api.h"
#include "serve/http_server.h"

namespace {

using namespace std::chrono_literals;

// A server of the service on a free port of the loopback, on threads of
// its own, with short timeouts: a read timeout of 2 s, a write timeout of 1 s,
// and the request timeout and stop's grace given.
class running_server {
 public:
  explicit running_server(std::chrono::milliseconds request_timeout = 60000ms,
                          std::chrono::milliseconds grace = 5000ms) {
    std::signal(SIGPIPE, SIG_IGN);
    settings_.port = 0;
    settings_.threads = 2;
    settings_.batch_threads = 2;
    settings_.read_timeout = 2000ms;
    settings_.write_timeout = 1000ms;
    settings_.request_timeout = request_timeout;
    settings_.grace = grace;
    server_ = std::make_unique<http_server>(answers_, settings_);
    EXPECT_EQ(server_->listen(), "");
    serving_ = std::thread([this] { server_->run(); });
  }
  ~running_server() { stop(); }

  // Stops the server as a signal would; how long it took to end.
  std::chrono::steady_clock::duration stop() {
    const auto started = std::chrono::steady_clock::now();
    if (serving_.joinable()) {
      server_->stop();
      serving_.join();
    }
    return std::chrono::steady_clock::now() - started;
  }
  running_server(const running_server&) = delete;
  running_server& operator=(const running_server&) = delete;

  // A client's socket, connected, with a small receive buffer so that an
  // answer it does not read soon holds the server's writes.
  int connect_client() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

 private:
  const api_service answers_;
  server_settings settings_;
  std::unique_ptr<http_server> server_;
  std::thread serving_;
};

bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything the server sends until it closes the connection.
std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The body of a chunked answer, or "" when its last chunk never came.
std::string chunked_body(const std::string& answer) {
  std::size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  at += 4;
  std::string body;
  for (;;) {
    const std::size_t line_end = answer.find("\r\n", at);
    if (line_end == std::string::npos) return {};
    const std::size_t size = std::stoul(answer.substr(at, line_end - at), nullptr, 16);
    if (size == 0) return body;
    if (line_end + 2 + size > answer.size()) return {};
    body.append(answer, line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
}

std::string sites(int rows) {
  std::string text = "site_id,region,area,slope,precip\n";
  for (int i = 0; i < rows; ++i) text += "S" + std::to_string(i) + "," + std::to_string(1 + i % 3) + ",100,10,56\n";
  return text;
}

std::string request_head(std::size_t body_size) {
  return "POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(body_size) + "\r\n\r\n";
}

std::string batch_in_memory(const std::string& body) {
  memory_input input(body);
  memory_output output;
  EXPECT_EQ(run_batch(input, output, batch_options{}).stop, batch_stop::finished);
  return output.bytes;
}

TEST(ServeBatch, ABodySentMoreSlowlyThanTheWriteTimeoutStillGetsItsWholeAnswer) {
  // The body in ten pieces 0.3 s apart (each well within the read
  // timeout, all of them three times the write timeout), and nothing of
  // the answer read meanwhile: while the body comes, no write of the
  // answer may time out.
  running_server server;
  const std::string body = sites(200000);
  const int fd = server.connect_client();
  ASSERT_TRUE(send_all(fd, request_head(body.size())));
  const std::size_t piece = body.size() / 10 + 1;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(send_all(fd, body.substr(at, piece)));
  }
  const std::string answer = read_to_end(fd);
  ::close(fd);
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
  const std::string got = chunked_body(answer);
  const std::string want = batch_in_memory(body);
  EXPECT_TRUE(got == want) << got.size() << " bytes of the body, " << want.size() << " wanted";
}

TEST(ServeBatch, AnAnswerNotReadOnceTheBodyIsWholeEndsAfterTheWriteTimeout) {
  // The whole body sent, then nothing read for three times the write
  // timeout: the server has given up on the answer, which lacks its end.
  running_server server;
  const std::string body = sites(200000);
  const int fd = server.connect_client();
  ASSERT_TRUE(send_all(fd, request_head(body.size()) + body));
  std::this_thread::sleep_for(3000ms);
  const std::string answer = read_to_end(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
  EXPECT_EQ(chunked_body(answer), "") << "the whole answer came, " << answer.size() << " bytes";
  EXPECT_LT(answer.size(), batch_in_memory(body).size());
}

// How long until the server closes each of `clients`, each sending a
// chunked body's row every 100 ms meanwhile (for 10 s at most).
std::vector<std::chrono::steady_clock::duration> drip_until_closed(const std::vector<int>& clients) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::chrono::steady_clock::duration> closed(clients.size(), std::chrono::steady_clock::duration::max());
  const std::string head =
      "POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\nTransfer-Encoding: chunked\r\n\r\n"
      "21\r\nsite_id,region,area,slope,precip\n\r\n";
  for (const int fd : clients) EXPECT_TRUE(send_all(fd, head));
  std::size_t open = clients.size();
  while (open > 0 && std::chrono::steady_clock::now() - started < 10s) {
    std::this_thread::sleep_for(100ms);
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (closed[i] != std::chrono::steady_clock::duration::max()) continue;
      char buffer[65536];
      ssize_t n = 0;
      while ((n = ::recv(clients[i], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {}
      if (n == 0 || !send_all(clients[i], "c\r\nA,3,100,10,\n\r\n")) {
        closed[i] = std::chrono::steady_clock::now() - started;
        --open;
      }
    }
  }
  return closed;
}

TEST(ServeBatch, BodiesDrippingPastTheRequestTimeoutAreClosedAndTheirWorkersFreed) {
  // Both batch workers held by bodies that drip a row every 100 ms (well
  // within the read timeout of 2 s): each is closed at the request timeout
  // of 1 s, and a batch then runs.
  running_server server(1000ms);
  const std::vector<int> clients = {server.connect_client(), server.connect_client()};
  const std::vector<std::chrono::steady_clock::duration> closed = drip_until_closed(clients);
  for (const int fd : clients) ::close(fd);
  for (const std::chrono::steady_clock::duration after : closed) {
    EXPECT_GT(after, 900ms);
    EXPECT_LT(after, 3000ms);
  }
  const std::string body = sites(10);
  const int fd = server.connect_client();
  ASSERT_TRUE(send_all(fd, request_head(body.size()) + body));
  const std::string answer = read_to_end(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
  EXPECT_EQ(chunked_body(answer), batch_in_memory(body));
}

TEST(ServeBatch, AStopClosesABodyStillDrippingOnceTheGraceEnds) {
  running_server server(60000ms, 300ms);
  const int fd = server.connect_client();
  std::thread client([fd] { drip_until_closed({fd}); });
  std::this_thread::sleep_for(300ms);
  const std::chrono::steady_clock::duration took = server.stop();
  client.join();
  ::close(fd);
  EXPECT_GT(took, 250ms);
  EXPECT_LT(took, 2000ms);
}

TEST(ServeBatch, AnEstimateOfALargeBodyIsTheSameAnsweredOnThePool) {
  // A JSON array past 64 KiB is answered on the pool for answers: the
  // same bytes as the service gives in place, on two connections at once.
  running_server server;
  std::string body = "[";
  for (int i = 0; i < 5000; ++i) {
    body += (i > 0 ? ",{\"site_id\":\"S" : "{\"site_id\":\"S") + std::to_string(i) +
            "\",\"region\":" + std::to_string(1 + i % 3) + ",\"area\":100,\"slope\":10,\"precip\":56}";
  }
  body += "]";
  ASSERT_GT(body.size(), std::size_t{64} << 10);
  const request_view view{"POST", "/api/v1/estimate", "", "application/json"};
  http_answer want;
  api_service().answer(view, body, want);
  ASSERT_EQ(want.status, 200u);
  const std::string request =
      "POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::vector<int> clients = {server.connect_client(), server.connect_client()};
  for (const int fd : clients) ASSERT_TRUE(send_all(fd, request));
  for (const int fd : clients) {
    const std::string answer = read_to_end(fd);
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + want.body)) << answer.size() << " bytes";
  }
}

}  // namespace
