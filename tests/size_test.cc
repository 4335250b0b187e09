// Inputs far larger than any buffer: lines of millions of characters, a
// million empty lines, 100 MB of sites. Each is streamed into the program
// through a pipe while its output is read, and each is answered by the same
// rules as a short input: byte for byte as the short input that means the
// same, or with the diagnostic the rules give. The program's peak resident
// memory, read while it waits for its last answer, stays under a fixed bound
// however large the input.
//
// Speed is not looked at here; it belongs to the benchmarks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "sanitized.h"

namespace q7est_test {
namespace {

constexpr long kPeakLimitKib = 16 * 1024;

// Input as runs of one text repeated.
struct Run {
  std::string text;
  size_t times = 1;
};

std::string spelled(const std::vector<Run>& runs) {
  std::string bytes;
  for (const Run& run : runs) {
    for (size_t i = 0; i < run.times; ++i) bytes += run.text;
  }
  return bytes;
}

// The runs produced about a MiB at a time, never held whole.
std::function<bool(std::string&)> streamed(const std::vector<Run>& runs) {
  struct Position {
    std::vector<Run> runs;
    size_t run = 0;
    size_t done = 0;  // repetitions of runs[run] produced
  };
  auto at = std::make_shared<Position>(Position{runs});
  return [at](std::string& more) {
    while (at->run < at->runs.size() && more.size() < (1u << 20)) {
      const Run& run = at->runs[at->run];
      const size_t fit = std::max<size_t>(1, ((1u << 20) - more.size()) / std::max<size_t>(1, run.text.size()));
      const size_t take = std::min(fit, run.times - at->done);
      for (size_t i = 0; i < take; ++i) more += run.text;
      at->done += take;
      if (at->done == run.times) {
        ++at->run;
        at->done = 0;
      }
    }
    return at->run < at->runs.size();
  };
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The Q(7,2) row of a region 3 site of 100 square miles and a slope of 10
// feet per mile: 9.185 (3.351 to 23.28), shown to one decimal.
const std::string kQ72Row = "Q(7,2)             9.2            3.4           23.3";

const std::string kAnotherSiteAsked = "(<cr> = quit)";
const std::string kSite = "KL-7\n3\n100\n10\n";

// Longer than the memory bound: a program that kept such a line whole
// could not stay under it.
constexpr size_t kMillions = 20'000'000;

struct SizeCase {
  const char* what;
  std::vector<Run> typed;    // streamed into the program
  std::string held_at;       // it waits for its last answer once this is shown
  std::string last;          // which is then typed
  std::vector<Run> same_as;  // a short input answered byte for byte alike
  int status;
  size_t reports;               // Q(7,2) rows of that site in the output
  std::string err_begins = "";  // without a short equivalent: standard
  std::string err_ends = "";    // error's first and last bytes
};

// A site of about 20 kB: every answer padded with blanks or words the rules
// drop, one line longer than a piece of 8191 characters, CR LF line ends.
const std::string kPaddedSite = "KL-7" + std::string(2000, ' ') + "comment\r\n" + "3" + std::string(2000, ' ') +
                                "region three\n" + std::string(9000, ' ') + "100" + std::string(2000, ' ') +
                                "square miles\r\n" + "10," + std::string(5000, ' ') + "\n";
constexpr size_t kSites = 100'000'000 / 20'000;

// The peak that no input may push the program past. Under the sanitizers
// their own memory comes first: the peak of the shortest run, and the same
// margin above it.
long peak_allowed_kib() {
  static const long allowed = [] {
    if (!kSanitized) return kPeakLimitKib;
    PipedDialogue quit;
    quit.wait_for = "(q or Q to quit)";
    quit.then_typed = "q\n";
    return run_piped(quit).peak_kib + kPeakLimitKib;
  }();
  return allowed;
}

TEST(InputSize, HandledByTheRulesInBoundedMemory) {
  const std::vector<SizeCase> cases = {
      {"a region answer followed by millions of blanks and a word",
       {{"KL-7\n3"}, {" ", kMillions}, {"region three\n100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{"KL-7\n3 region three\n100\n10\n\n"}},
       0,
       1},
      {"a region answer of millions of zeros and a 3",
       {{"KL-7\n"}, {"0", kMillions}, {"3\n100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "\n"}},
       0,
       1},
      {"millions of blanks before the drainage area",
       {{"KL-7\n3\n"}, {" \t", kMillions}, {"100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "\n"}},
       0,
       1},
      {"a drainage area of millions of zeros, 100, a point and millions of zeros",
       {{"KL-7\n3\n"}, {"0", kMillions}, {"100."}, {"0", kMillions}, {"\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "\n"}},
       0,
       1},
      {"a site identifier of millions of characters",
       {{"KL-7"}, {"x", kMillions}, {"\n3\n100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{"KL-7" + std::string(40, 'x') + "\n3\n100\n10\n\n"}},
       0,
       1},
      {"an another-site answer of millions of characters",
       {{kSite + "yes"}, {"!", kMillions}, {"\n" + kSite}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "yes\n" + kSite + "\n"}},
       0,
       2},
      {"a million empty lines before the region answer",
       {{"KL-7\n"}, {"\n", 1'000'000}, {"3\n100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "\n"}},
       0,
       1},
      {"a million lines of blanks, tabs and CR LF before the drainage area",
       {{"KL-7\n3\n"}, {" \t \r\n", 1'000'000}, {"100\n10\n"}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "\n"}},
       0,
       1},
      {"millions of zeros and then a letter at the region prompt",
       {{"KL-7\n"}, {"0", kMillions}, {"x\n"}},
       "",
       "",
       {},
       4,
       0,
       "Invalid decimal character x was detected (unit= 5).\r\n",
       " Error occurs at or near line 47 of _MAIN__   \r\n"},
      {"a region answer of millions of nines",
       {{"KL-7\n"}, {"9", kMillions}, {"\n"}},
       "",
       "",
       {},
       8,
       0,
       "Integer(kind=1), integer(kind=2) or integer(kind=4) number (9999",
       ")is out of range (unit= 5).\r\n Error occurs at or near line 47 of _MAIN__   \r\n"},
      {"100 MB of sites",
       {{kPaddedSite + "y\n", kSites - 1}, {kPaddedSite}},
       kAnotherSiteAsked,
       "\n",
       {{kSite + "y\n", kSites - 1}, {kSite + "\n"}},
       0,
       kSites},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PipedDialogue dialogue;
    dialogue.more_typed = streamed(c.typed);
    dialogue.wait_for = c.held_at;
    dialogue.then_typed = c.last;
    dialogue.seconds_allowed = 120;
    const PipedRun big = run_piped(dialogue);
    ASSERT_FALSE(big.timed_out);
    ASSERT_TRUE(big.exited) << "killed by signal " << big.signal;
    EXPECT_EQ(big.exit_status, c.status);
    if (!c.held_at.empty()) {
      EXPECT_TRUE(big.waited) << "never shown: " << c.held_at;
    }

    if (!c.same_as.empty()) {
      const RunResult small = run_program(spelled(c.same_as));
      ASSERT_TRUE(small.exited);
      EXPECT_EQ(small.exit_status, c.status);
      // Not EXPECT_EQ: a difference of megabytes helps nobody.
      EXPECT_TRUE(big.out == small.out)
          << "standard output differs, " << big.out.size() << " bytes against " << small.out.size()
          << ", first at byte "
          << std::mismatch(big.out.begin(), big.out.end(), small.out.begin(), small.out.end()).first - big.out.begin();
      EXPECT_EQ(big.err, small.err);
    } else {
      EXPECT_TRUE(big.err.starts_with(c.err_begins)) << big.err.substr(0, 200);
      EXPECT_TRUE(big.err.ends_with(c.err_ends))
          << big.err.substr(big.err.size() - std::min<size_t>(200, big.err.size()));
    }
    EXPECT_EQ(occurrences(big.out, kQ72Row), c.reports);

    EXPECT_GT(big.peak_kib, 0) << "the peak was never read";
    EXPECT_LE(big.peak_kib, peak_allowed_kib());
  }
}

}  // namespace
}  // namespace q7est_test
