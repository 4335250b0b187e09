#include "cli/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// What `write` puts on standard error, read back through a pipe.
template <class Write>
std::string standard_error_of(Write&& write) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const int saved = ::dup(2);
  ::dup2(ends[1], 2);
  write();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(ends[1]);
  std::string text;
  char piece[256];
  for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) > 0;)
    text.append(piece, static_cast<std::size_t>(got));
  ::close(ends[0]);
  return text;
}

// The line rewritten in place and blanked at the end; nothing at all when
// standard error is no terminal; and not due again at once.
TEST(ProgressLine, ShownInPlaceAndBlankedOrNotAtAll) {
  EXPECT_EQ(standard_error_of([] {
              progress_line line(true);
              line.show("3 of 9 reaches");
              EXPECT_FALSE(line.due());
              line.show("10 of 12 reaches");
              line.clear();
            }),
            "q7est: 3 of 9 reaches\rq7est: 10 of 12 reaches\r" + std::string(24, ' ') + "\r");
  EXPECT_EQ(standard_error_of([] {
              progress_line line(false);
              EXPECT_FALSE(line.due());
              line.show("3 of 9 reaches");
              line.clear();
            }),
            "");
}

}  // namespace
