/*
 * Checks how standard input is cut into lines and pieces. Most tests go through pieces_of, which
 * fetches until the run ends and returns copies of what it saw, so that whole sequences can be
 * compared. The number of bytes per read and the shortcuts can be varied there, and neither may
 * change the result. Discarding and the diagnostics are tested on a memory_console directly.
 */
#include "console/input_line.h"

#include <gtest/gtest.h>

#include <random>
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
std::vector<piece_seen> pieces_of(const std::string& typed, std::size_t chunk = 1 << 20,
                                  console_shortcuts shortcuts = {}) {
  memory_input input(typed, chunk);
  memory_output output;
  memory_output error;
  console_state console({&input, &output, &error, {}}, throw_run_ended, shortcuts);
  std::vector<piece_seen> seen;
  try {
    for (;;) {
      // The loop has no other way out than the exception thrown when the run ends, which is caught
      // below.
      const input_piece piece = next_input_line(console, 36);
      // The characters are copied because the view is valid only until the next fetch.
      seen.push_back({std::string(piece.chars), piece.line_goes_on});
    }
  } catch (const run_ended&) {}
  return seen;
}

TEST(InputLine, SplitsLinesAndDropsCarriageReturnBeforeLineFeed) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<piece_seen> want;
  };
  // A final "\r" with no line feed after it is a line of one character. Input with nothing in it
  // gives no piece at all, not an empty one.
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
    // With single-byte reads a carriage return and its line feed arrive in separate reads and must
    // still be joined.
    EXPECT_EQ(pieces_of(c.typed, 1), c.want) << c.name << " (one byte per read)";
  }
}

TEST(InputLine, LongLineArrivesInPiecesOf8191) {
  const std::string a(8191, 'a'), b(8191, 'b');
  EXPECT_EQ(pieces_of(a + "\n"), (std::vector<piece_seen>{{a, false}}));
  EXPECT_EQ(pieces_of(a), (std::vector<piece_seen>{{a, false}}));
  EXPECT_EQ(pieces_of(a + "\r\n"), (std::vector<piece_seen>{{a, false}}));
  // Only the character after a full piece decides the flag: here "x" follows, so the line goes on,
  // while in the three checks above a line end or the end of input follows.
  EXPECT_EQ(pieces_of(a + "x\n"), (std::vector<piece_seen>{{a, true}, {"x", false}}));
  EXPECT_EQ(pieces_of(a + b + "cc\r\nz"), (std::vector<piece_seen>{{a, true}, {b, true}, {"cc", false}, {"z", false}}));
  // A carriage return that straddles the piece limit is still dropped before its line feed.
  EXPECT_EQ(pieces_of(std::string(8190, 'a') + "\r\n", 8191),
            (std::vector<piece_seen>{{std::string(8190, 'a'), false}}));
}

// A line whole in the read buffer is handed out where it stands; without
// that shortcut every line is gathered character by character. Both ways
// give the same pieces on generated input: short and long lines, carriage
// returns alone and before line feeds, lines across the reads' blocks.
TEST(InputLine, WholeLinesTheSameEitherWay) {
  // The fixed seed makes the rounds repeat exactly, so a round number in a failure message can be
  // run again.
  std::mt19937 random(18);
  // The line feed stands twice to make it likelier, which keeps most generated lines short.
  constexpr char bytes[] = {'a', '7', ' ', '\r', '\n', '\n', '\t', '\0'};
  constexpr std::size_t chunks[] = {1, 2, 3, 7, 8191, 8192, 1 << 16, 1 << 20};
  console_shortcuts plain;
  plain.whole_lines = false;
  for (int round = 0; round < 400; ++round) {
    std::string typed;
    const std::size_t length = random() % 4 == 0 ? random() % 20000 : random() % 64;
    for (std::size_t i = 0; i < length; ++i) typed += bytes[random() % sizeof bytes];
    // Random lines hardly ever reach the piece limit, so some rounds get a run of 8191 to 8193
    // characters. The + 1 allows insertion at the end and avoids a remainder by zero when the text
    // is empty.
    if (random() % 8 == 0) typed.insert(random() % (typed.size() + 1), std::string(8191 + random() % 3, 'x'));
    const std::size_t chunk = chunks[random() % std::size(chunks)];
    ASSERT_EQ(pieces_of(typed, chunk), pieces_of(typed, chunk, plain)) << "round " << round << ", chunk " << chunk;
  }
}

TEST(InputLine, DiscardSkipsEveryRemainingPiece) {
  memory_console io(std::string(20000, 'x') + "\nnext\n");
  EXPECT_TRUE(next_input_line(io.console, 36).line_goes_on);
  // Of the 20000 characters, pieces of 8191 and 3618 are still unread here.
  discard_rest_of_line(io.console, 36);
  EXPECT_EQ(next_input_line(io.console, 36).chars, "next");
}

TEST(InputLine, EndOfInputAndFailureAreDiagnostics) {
  {
    memory_console io("");
    EXPECT_THROW(next_input_line(io.console, 224), run_ended);
    EXPECT_EQ(io.error.bytes,
              "An endfile record was detected in a READ statement (unit= 5).\r\n"
              " Error occurs at or near line 224 of _MAIN__   \r\n");
  }
  {
    memory_console io("");
    // With no bytes to deliver, the very first read fails, which must be reported as an I/O error
    // and not as end of input.
    io.input.fail_at_end();
    try {
      next_input_line(io.console, 47);
      FAIL();
    } catch (const run_ended& end) {
      EXPECT_EQ(end.status, 12);
    }
    EXPECT_EQ(io.error.bytes,
              "An I/O error was detected (C library=fgets, unit= 5).\r\n"
              " Error occurs at or near line 47 of _MAIN__   \r\n");
  }
}

}  // namespace
