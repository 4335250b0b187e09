// Files that are not what the batch expects, or are built to exhaust it:
// lines without end, rows of nothing but delimiters, fields of a gigabyte,
// NUL bytes, UTF-16, a second byte order mark, carriage returns alone, and
// JSON Lines of a line without end or more keys than a header takes. Each
// is streamed into the built program (never held whole by the test) under
// an address-space limit of three times the default --max-line, so a run
// that needed memory in proportion to a line would fail to allocate; each
// must end with its exact status and message and the output written before.
// (Under the address sanitizer, which reserves terabytes of address space,
// the limit is not set; the rest is checked all the same.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "sanitized.h"

namespace q7est_test {
namespace {

constexpr long kMiB = 1L << 20;
constexpr long kDefaultMaxLine = 64 * kMiB;
constexpr long kMemoryLimit = 3 * kDefaultMaxLine;
constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max();

// `start`, then `unit` `times` times (kEndless: without end), then `end`,
// produced about a MiB at a time.
std::function<bool(std::string&)> streamed(std::string start, std::string unit, std::size_t times,
                                           std::string end = "") {
  struct State {
    std::string start, unit, end;
    std::size_t left;
    bool started = false;
  };
  auto state = std::make_shared<State>(State{std::move(start), std::move(unit), std::move(end), times});
  return [state](std::string& more) {
    if (!state->started) {
      more += state->start;
      state->started = true;
    }
    while (state->left > 0 && more.size() < static_cast<std::size_t>(kMiB)) {
      const std::size_t take = std::min<std::size_t>(state->left, kMiB / state->unit.size() + 1);
      for (std::size_t i = 0; i < take; ++i) more += state->unit;
      if (state->left != kEndless) state->left -= take;
    }
    if (state->left > 0) return true;
    more += state->end;
    state->end.clear();
    return false;
  };
}

const std::string header = "site_id,region,area,slope,precip";
const std::string header_out =
    "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";
// After a row refused for its region's fields: the delimiter, six empty
// results, the status, an empty note and p_zero.
const std::string refused_out = ",,,,,,,\"region must be 1, 2 or 3, not \"\"4\"\"\",,\n";
// JSON Lines: a first object whose row is refused, and the CSV header out,
// the optional columns the first object lacks added after its keys.
const std::string json_first = "{\"site_id\":\"X\",\"region\":4,\"area\":100,\"slope\":10,\"precip\":60}\n";
const std::string json_header_out =
    "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,"
    "status,note,p_zero\n";
const std::string too_long_64m = "a row longer than 67108864 bytes starts on this line (--max-line sets that limit)";
const std::string utf16 = "the file is UTF-16; save it as UTF-8";

struct Hostile {
  const char* what;
  std::vector<std::string> args;
  std::string input;                            // all of it, or the start
  std::function<bool(std::string&)> more = {};  // the rest, streamed
  int status;
  std::string err;
  std::string out;
};

std::string nul_interleaved(const std::string& ascii, bool big_endian) {
  std::string bytes;
  for (const char c : ascii) {
    if (big_endian) bytes += '\0';
    bytes += c;
    if (!big_endian) bytes += '\0';
  }
  return bytes;
}

const std::string stdin_at = "q7est: (standard input):";

TEST(HostileInput, EachEndsAsItShouldWithinBoundedMemory) {
  const std::vector<Hostile> cases = {
      // Memory per byte of a line.
      {"a row of 100 MB of delimiters",
       {"batch"},
       "",
       streamed(header + "\nA,", ",", 100'000'000, "\n"),
       1,
       stdin_at + "2: " + too_long_64m + "\n",
       header_out},
      {"a row of 60 MB of delimiters, under the limit, refused as it is read",
       {"batch"},
       "",
       streamed(header + "\nA,", ",", 60'000'000, "\n"),
       0,
       "",
       header_out + "A,,,,,,,,,,,\"row has 60000002 fields, the header has 5\",,\n"},
      // Rows longer than a block of the threads' are written on the reading
      // thread, never copied beside the reader's hold of them.
      {"a row of 60 MB passed through, under the limit",
       {"batch"},
       "",
       streamed(header + ",stream\nX,4,100,10,60,s\nX,4,100,10,60,", "x", 60'000'000, "\nX,4,100,10,60,s\n"),
       0,
       "",
       header_out.substr(0, header.size()) + ",stream" + header_out.substr(header.size()) + "X,4,100,10,60,s" +
           refused_out + "X,4,100,10,60," + std::string(60'000'000, 'x') + refused_out + "X,4,100,10,60,s" +
           refused_out},
      {"an endless header line",
       {"batch"},
       "",
       streamed("", "y", kEndless),
       1,
       stdin_at + "1: " + too_long_64m + "\n",
       ""},
      {"an endless row after good ones",
       {"batch"},
       "",
       streamed(header + "\nX,4,100,10,60\nX,4,", "7", kEndless),
       1,
       stdin_at + "3: " + too_long_64m + "\n",
       header_out + "X,4,100,10,60" + refused_out},
      {"a quoted field of 1 GB",
       {"batch"},
       "",
       streamed(header + "\nA,\"", "xxxxxxxxxx", 100'000'000, "\",3,100,10,\n"),
       1,
       stdin_at + "2: " + too_long_64m + "\n",
       header_out},
      {"endless NUL bytes, /dev/zero",
       {"batch", "/dev/zero"},
       "",
       {},
       1,
       "q7est: /dev/zero:1: a NUL byte: the file is not text (CSV has no NUL bytes)\n",
       ""},
      {"a header of more than 2^20 columns",
       {"batch"},
       "",
       streamed(header, ",c", (1 << 20) - 4, "\n"),
       1,
       stdin_at + "1: the header has 1048577 columns, more than the 1048576 a header may have\n",
       ""},

      // The limit as set.
      {"a field over --max-line 1K",
       {"batch", "--max-line", "1K"},
       header + "\nX,4,100,10,60\n\"" + std::string(2000, 'x') + "\",3,100,10,\n",
       {},
       1,
       stdin_at + "3: a row longer than 1024 bytes starts on this line (--max-line sets that limit)\n",
       header_out + "X,4,100,10,60" + refused_out},
      {"a header of exactly --max-line 32 bytes",
       {"batch", "--max-line", "32"},
       header + "\r\nX,4,100,10,60\n",
       {},
       0,
       "",
       header_out + "X,4,100,10,60" + refused_out},
      {"a header one byte over --max-line 31",
       {"batch", "--max-line", "31"},
       header + "\n",
       {},
       1,
       stdin_at + "1: a row longer than 31 bytes starts on this line (--max-line sets that limit)\n",
       ""},

      // JSON Lines, under the same limit.
      {"a JSON Lines line without end",
       {"batch", "--input-format", "jsonl"},
       "",
       streamed(json_first + "{\"site_id\":", "1", kEndless),
       1,
       stdin_at + "2: the line is longer than 67108864 bytes (--max-line sets that limit)\n",
       json_header_out + "X,4,100,10,60,,," + refused_out},
      {"a JSON Lines value of 60 MB, under the limit",
       {"batch", "--input-format", "jsonl"},
       "",
       streamed(json_first + "{\"site_id\":\"Y\",\"region\":4,\"area\":100,\"slope\":10,\"precip\":60,\"stream\":\"",
                "x", 60'000'000, "\"}\n"),
       0,
       "",
       json_header_out + "X,4,100,10,60,,," + refused_out +
           "Y,4,100,10,60,,,,,,,,,,\"key \"\"stream\"\" is not on the first "
           "line\",,\n"},
      {"a JSON Lines object of more than 2^20 keys",
       {"batch", "--input-format", "jsonl"},
       "",
       streamed("{", "\"k\":0,", 1 << 20, "\"k\":0}\n"),
       1,
       stdin_at + "1: an object with more than 1048576 keys, more than a header may have columns\n",
       ""},

      // Files that are not what was expected.
      {"carriage returns alone end the lines",
       {"batch"},
       header + "\rX,4,100,10,60\r\rX,4,1,2,3\r",
       {},
       0,
       "",
       header_out + "X,4,100,10,60" + refused_out + "X,4,1,2,3" + refused_out},
      {"carriage returns alone, an error names its line",
       {"batch"},
       header + "\rX,4,100,10,60\r\r\"X,4\r",
       {},
       1,
       stdin_at + "4: unterminated quote: the quoted field that opens here never closes\n",
       header_out + "X,4,100,10,60" + refused_out},
      {"UTF-16 little-endian with its byte order mark",
       {"batch"},
       "\xFF\xFE" + nul_interleaved(header + "\r\n", false),
       {},
       1,
       stdin_at + "1: " + utf16 + "\n",
       ""},
      {"UTF-16 big-endian with its byte order mark",
       {"batch"},
       "\xFE\xFF" + nul_interleaved(header + "\n", true),
       {},
       1,
       stdin_at + "1: " + utf16 + "\n",
       ""},
      {"UTF-16 without a byte order mark",
       {"batch"},
       nul_interleaved(header + "\n", false),
       {},
       1,
       stdin_at + "1: " + utf16 + "\n",
       ""},
      {"UTF-32 with its byte order mark",
       {"batch"},
       std::string("\xFF\xFE\0\0s\0\0\0", 8),
       {},
       1,
       stdin_at + "1: the file is UTF-32; save it as UTF-8\n",
       ""},
      {"a NUL byte in a row",
       {"batch"},
       header + "\nX,4,100,10,60\nX,4," + std::string(1, '\0') + ",10,60\n",
       {},
       1,
       stdin_at + "3: a NUL byte: the file is not text (CSV has no NUL bytes)\n",
       header_out + "X,4,100,10,60" + refused_out},
      {"a second byte order mark before site_id",
       {"batch"},
       "\xEF\xBB\xBF\xEF\xBB\xBF" + header + "\n",
       {},
       1,
       stdin_at +
           "1: the header lacks the column site_id (the first name begins with a second byte order mark, U+FEFF, "
           "before site_id: save the file with one byte order mark at most); it has the columns \"\xEF\xBB\xBF"
           "site_id\", \"region\", \"area\", \"slope\", \"precip\"\n",
       ""},
      {"a second byte order mark before another name",
       {"batch"},
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "name," +
           header + "\nN,X,4,100,10,60\n",
       {},
       0,
       "",
       "\"\xEF\xBB\xBF"
       "name\"," +
           header_out + "N,X,4,100,10,60" + refused_out},
      {"a byte order mark inside quotes before site_id",
       {"batch"},
       "\"\xEF\xBB\xBF"
       "site_id\"" +
           header.substr(7) + "\n",
       {},
       1,
       stdin_at + "1: the header lacks the column site_id (the first name begins with a byte order mark, U+FEFF, "
                  "before site_id); it has the columns \"\xEF\xBB\xBF"
                  "site_id\", \"region\", \"area\", \"slope\", "
                  "\"precip\"\n",
       ""},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramSetup setup;
    setup.stdin_kind = StdinKind::pipe;
    setup.args = c.args;
    setup.more_input = c.more;
    setup.memory_limit = kSanitized ? -1 : kMemoryLimit;
    setup.seconds_allowed = 60;
    const RunResult result = run_program_with(c.input, setup);
    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "; " << result.err;
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.out);
    // The resident memory stays under the limit too: what the program
    // touched, not only what it reserved.
    if (!kSanitized) {
      EXPECT_LT(result.peak_kib, kMemoryLimit / 1024);
    }
  }
}

}  // namespace
}  // namespace q7est_test
