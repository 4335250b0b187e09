// Diagnostics 171 and 176 show the whole value as typed, letters in lower
// case, however many pieces of a long line it goes through.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run_program.h"

namespace q7est_test {
namespace {

// Changes only the ASCII capitals; digits, signs and points stay as typed. The copy taken by value
// leaves the caller's text unchanged, so one answer can be both typed and expected.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string location(int line) {
  return " Error occurs at or near line " + std::to_string(line) + " of _MAIN__   \r\n";
}

// Digits and letters in no repeating order, so that a part lost, doubled or
// out of place shows.
std::string scrambled(std::size_t length, const char* alphabet, std::size_t alphabet_size) {
  // The fixed start value gives the same text on every run, so a failure repeats.
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < length) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined. The low bits of such a
    // sequence repeat quickly, so the index comes from the upper 16: the first state is
    // 3554416254, its upper half 54236, and modulo 10 that picks the digit 6.
    state = state * 1103515245u + 12345u;
    text += alphabet[(state >> 16) % alphabet_size];
  }
  return text;
}

TEST(ConsoleLongValues, WholeValueInDiagnostics171And176) {
  // The last argument must equal the alphabet's length. No alphabet holds a blank, which would end
  // the value early.
  const std::string digits = scrambled(20000, "0123456789", 10);
  const std::string region_answer = "9" + digits;
  const std::string letters = scrambled(20000, "ABCXYZabcxyz0123456789+-.", 25);
  const std::string area_answer = "1E5000" + letters;
  const std::string huge_area_answer = "1D9999" + scrambled(3'000'000, "QRSTqrst0123456789", 18);

  struct Case {
    const char* what;
    std::string typed;
    int status;
    std::string err;
  };
  // In the second case neither the 8,000 blanks before the value nor the "  1" after it belongs in
  // the diagnostic.
  const Case cases[] = {
      {"a region answer of 20,001 digits", "KL-7\n" + region_answer + "\n", 8,
       "Integer(kind=1), integer(kind=2) or integer(kind=4) number (" + region_answer +
           ")is out of range (unit= 5).\r\n" + location(47)},
      {"the same after blanks and before a CR LF and more answers",
       "KL-7\n" + std::string(8000, ' ') + region_answer + "  1\r\n1\n", 8,
       "Integer(kind=1), integer(kind=2) or integer(kind=4) number (" + region_answer +
           ")is out of range (unit= 5).\r\n" + location(47)},
      {"an area answer with an exponent past 4968 and 20,000 more characters", "KL-7\n1\n" + area_answer + "\n", 8,
       "Real number (" + lowered(area_answer) + ")is out of range (unit= 5).\r\n" + location(137)},
      {"an area answer of 3 MB, no newline at the end", "KL-7\n1\n" + huge_area_answer, 8,
       "Real number (" + lowered(huge_area_answer) + ")is out of range (unit= 5).\r\n" + location(137)},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program(c.typed);
    // A run that did not exit normally ends the whole test here, skipping the remaining cases.
    ASSERT_TRUE(run.exited) << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes; sizes and the first
    // 120 bytes are shown instead.
    EXPECT_TRUE(run.err == c.err) << c.what << ": standard error has " << run.err.size() << " bytes, not "
                                  << c.err.size() << "; it begins " << run.err.substr(0, 120);
  }
}

}  // namespace
}  // namespace q7est_test
