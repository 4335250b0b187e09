/*
 * Cuts a URL query at each '&', then at the first '=' of a pair, and only then decodes the two
 * halves. An escaped "%26" or "%3D" therefore ends as data, never as a separator. The first bad
 * escape ends the reading with an error that quotes the name undecoded.
 */
#include "serve/query_text.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool percent_decode(std::string_view text, std::string& into, std::string_view& bad) {
  into.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      into += ' ';
    } else if (c != '%') {
      into += c;
    } else {
      // An escape cut short by the end counts as a bad digit: "%2" gives high 2, low -1.
      const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        bad = text.substr(i, 3);
        return false;
      }
      // "%2F" is 2 * 16 + 15 = 47, '/'.
      into += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return true;
}

std::string read_query(std::string_view query, std::vector<query_parameter>& parameters) {
  parameters.clear();
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Without the npos test, amp + 1 would wrap to 0 and the last pair be read forever.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    query_parameter parameter;
    std::string_view bad;
    if (!percent_decode(pair.substr(0, equals), parameter.name, bad) ||
        (equals != std::string_view::npos && !percent_decode(pair.substr(equals + 1), parameter.value, bad))) {
      std::string error = "parameter \"";
      error.append(pair.substr(0, equals));
      error += "\": \"";
      error.append(bad);
      error += "\" is not a percent escape (% and two hexadecimal digits)";
      return error;
    }
    parameters.push_back(std::move(parameter));
  }
  return {};
}
