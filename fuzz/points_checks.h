// What the points fuzz target checks on one input, shared by the libFuzzer
// target and by the replay of kept inputs in the ordinary test run.
//
// The first byte chooses the delimiter and how many bytes each read of the
// input hands out; the rest is the points file. These rules must hold:
//   - the reader ends (at the end, a file error, never a read error from
//     memory) within one call per record and one for the end;
//   - every row has a refusal or finite coordinates;
//   - the coordinates' conversion agrees with the C library's strtod on
//     every piece of the input between delimiters and line ends: a text it
//     takes is one strtod reads whole to the same double, and a plain
//     decimal text strtod reads whole, in range, is taken.
#ifndef Q7EST_FUZZ_POINTS_CHECKS_H_
#define Q7EST_FUZZ_POINTS_CHECKS_H_

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "basin/points_reader.h"
#include "numbers/number_text.h"
#include "io/memory_devices.h"

namespace q7est_fuzz {

inline std::string check_coordinate(std::string_view piece) {
  const std::string_view text = trim_blanks(piece);
  double value = 0;
  const bool taken = parse_coordinate(piece, value);
  const std::string copy(text);
  errno = 0;
  char* end = nullptr;
  const double reference = std::strtod(copy.c_str(), &end);
  const bool whole = !copy.empty() && end == copy.c_str() + copy.size();
  if (taken && (!whole || reference != value)) return "coordinate \"" + copy + "\" differs from strtod";
  const bool plain = copy.find_first_not_of("0123456789+-.eE") == std::string::npos;
  if (!taken && plain && whole && errno == 0 && std::isfinite(reference)) {
    return "coordinate \"" + copy + "\" refused, strtod reads it";
  }
  return {};
}

inline std::string check_points(std::string_view input) {
  if (input.empty()) return {};
  const unsigned char choice = static_cast<unsigned char>(input[0]);
  const char delimiter = (choice & 3) == 1 ? ';' : (choice & 3) == 2 ? '\t' : ',';
  const std::size_t chunk = 1 + (choice >> 2);
  const std::string body(input.substr(1));

  std::string_view rest = body;
  while (!rest.empty()) {
    const std::size_t stop = rest.find_first_of(std::string{delimiter, '\n', '\r', '"'});
    const std::string problem = check_coordinate(rest.substr(0, stop));
    if (!problem.empty()) return problem;
    if (stop == std::string_view::npos) break;
    rest.remove_prefix(stop + 1);
  }

  memory_input source(body, chunk);
  points_reader reader(source, delimiter);
  point_row row;
  std::size_t calls = 0;
  const std::size_t most = body.size() + 2;
  for (;;) {
    if (++calls > most) return "the reader does not end";
    const record_status status = reader.next(row);
    if (status == record_status::end || status == record_status::file_error) return {};
    if (status == record_status::read_failed) return "a read error from memory";
    if (row.refusal.empty() && !(std::isfinite(row.x) && std::isfinite(row.y))) return "a point that is not finite";
  }
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_POINTS_CHECKS_H_
