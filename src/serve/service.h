#pragma once
#include <string>
#include <string_view>

#include "batch/batch_run.h"

// What an HTTP server asks of the service behind it: an answer to each
// request, whole, or for a request whose body is a batch, the batch's
// options, the batch then running over the body as it arrives. Nothing here
// knows of sockets, so that the answers are tested without a network.

struct request_view {
  std::string_view method;        // "GET", "POST", ...
  std::string_view path;          // "/api/v1/estimate", not percent-decoded
  std::string_view query;         // after '?', without it; empty when none
  std::string_view content_type;  // the request's Content-Type, or empty
};

struct http_answer {
  unsigned status = 200;
  std::string_view content_type;  // one of the service's own texts
  std::string body;
  std::string_view allow;        // 405: the methods the resource takes
  std::string_view retry_after;  // 503: the seconds to wait before trying again
  bool cacheable = false;        // the page's files, the same for the whole run
};

// A request that streams: the batch's options and the answer's type, or
// (when `refused`) the answer that refuses it.
struct stream_plan {
  bool refused = false;
  batch_options options;
  std::string_view content_type;
  http_answer refusal;
};

class service {
 public:
  virtual ~service() = default;

  // Whether the request's body goes through a batch (POST /api/v1/batch).
  virtual bool streams(const request_view& request) const = 0;
  // For a request that streams: its options, or why it cannot.
  virtual stream_plan plan_stream(const request_view& request) const = 0;
  // The whole answer to any other request, its body read in full.
  virtual void answer(const request_view& request, std::string_view body, http_answer& out) const = 0;
};

// The error of a malformed request as JSON, the parameter named when there
// is one: {"error":"area: \"abc\" is not a number","parameter":"area"}
std::string error_body(std::string_view message, std::string_view parameter = {});

inline constexpr std::string_view json_type = "application/json; charset=utf-8";
