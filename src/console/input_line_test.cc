#include "console/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_console.h"

namespace {

struct piece_seen {
  std::string chars;
  bool goes_on;
  bool operator==(const piece_seen&) const = default;
};

// Fetches pieces until the run ends at end of input.
std::vector<piece_seen> pieces_of(const std::string& typed, std::size_t chunk = 1 << 20) {
  memory_console console("");
  memory_input input(typed, chunk);
  use_streams({&input, &console.output, &console.error, {}});
  std::vector<piece_seen> seen;
  try {
    for (;;) {
      const input_piece piece = next_input_line(36);
      seen.push_back({std::string(piece.chars), piece.line_goes_on});
    }
  } catch (const run_ended&) {
  }
  return seen;
}

TEST(InputLine, SplitsLinesAndDropsCarriageReturnBeforeLineFeed) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<piece_seen> want;
  };
  const Case cases[] = {
      {"plain lines", "12\nq\n", {{"12", false}, {"q", false}}},
      {"CR LF", "12\r\n\r\nq\r\n", {{"12", false}, {"", false}, {"q", false}}},
      {"lone CR kept", "a\rb\n\r", {{"a\rb", false}, {"\r", false}}},
      {"last line without LF", "12\nyes", {{"12", false}, {"yes", false}}},
      {"NUL and tab kept", std::string("a\0\tb\n", 5), {{std::string("a\0\tb", 4), false}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieces_of(c.typed), c.want) << c.name;
    EXPECT_EQ(pieces_of(c.typed, 1), c.want) << c.name << " (one byte per read)";
  }
}

TEST(InputLine, LongLineArrivesInPiecesOf8191) {
  const std::string a(8191, 'a'), b(8191, 'b');
  EXPECT_EQ(pieces_of(a + "\n"), (std::vector<piece_seen>{{a, false}}));
  EXPECT_EQ(pieces_of(a), (std::vector<piece_seen>{{a, false}}));
  EXPECT_EQ(pieces_of(a + "\r\n"), (std::vector<piece_seen>{{a, false}}));
  EXPECT_EQ(pieces_of(a + "x\n"), (std::vector<piece_seen>{{a, true}, {"x", false}}));
  EXPECT_EQ(pieces_of(a + b + "cc\r\nz"), (std::vector<piece_seen>{{a, true}, {b, true}, {"cc", false}, {"z", false}}));
  // A carriage return that straddles the piece limit is still dropped before its line feed.
  EXPECT_EQ(pieces_of(std::string(8190, 'a') + "\r\n", 8191), (std::vector<piece_seen>{{std::string(8190, 'a'), false}}));
}

TEST(InputLine, DiscardSkipsEveryRemainingPiece) {
  memory_console console(std::string(20000, 'x') + "\nnext\n");
  EXPECT_TRUE(next_input_line(36).line_goes_on);
  discard_rest_of_line(36);
  EXPECT_EQ(next_input_line(36).chars, "next");
}

TEST(InputLine, EndOfInputAndFailureAreDiagnostics) {
  {
    memory_console console("");
    EXPECT_THROW(next_input_line(224), run_ended);
    EXPECT_EQ(console.error.bytes,
              "An endfile record was detected in a READ statement (unit= 5).\r\n"
              " Error occurs at or near line 224 of _MAIN__   \r\n");
  }
  {
    memory_console console("");
    console.input.fail_at_end();
    try {
      next_input_line(47);
      FAIL();
    } catch (const run_ended& end) {
      EXPECT_EQ(end.status, 12);
    }
    EXPECT_EQ(console.error.bytes,
              "An I/O error was detected (C library=fgets, unit= 5).\r\n"
              " Error occurs at or near line 47 of _MAIN__   \r\n");
  }
}

}  // namespace
