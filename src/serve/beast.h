#pragma once
// Boost.Beast and Asio as every file of the server includes them: Beast
// speaks std::string_view, as the rest of the program does (the same in
// every file, or the files would disagree on Beast's types).
#define BOOST_BEAST_USE_STD_STRING_VIEW
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Whether a read ended because the client is gone or silent: it closed or
// reset the connection, broke off in the middle of a request, or sent
// nothing within its time (or the server cancelled the read on stopping).
// Such a connection is closed without an answer: there is no one to read it.
//   is_disconnect(net::error::eof) -> true,  is_disconnect(http::error::bad_target) -> false
inline bool is_disconnect(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
         ec == net::error::connection_reset || ec == net::error::operation_aborted || ec == beast::error::timeout;
}
