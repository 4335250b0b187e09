/*
 * Checks the free-form integer and real reads and the fixed-width text read against input held in
 * memory. Tables pair typed text with the value wanted, or with the exit status and the complete
 * diagnostic. The number cases go through run_read, which performs the read twice, with and
 * without the console's shortcuts, and compares the two endings before handing one back. A run
 * that succeeds also reads the line after the answer, so a read that consumes too little or too
 * much shows up. The text cases drive a console directly.
 */
#include "console/free_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "console/memory_console.h"

namespace {

// location() spells this number out in its text, so the two have to change together.
constexpr int statement = 47;

std::string location() { return " Error occurs at or near line 47 of _MAIN__   \r\n"; }

// The three lines under diagnostic 173.
std::string invalid(char c, int position, const std::string& line) {
  // The position counts from zero, so that many blanks put the question mark right under the
  // offending character: for "2.0" the position is 1 and one blank precedes the mark.
  return "Invalid decimal character " + std::string(1, c) + " was detected (unit= 5).\r\n" +
         "(the relative position causing an error in a record = " + std::to_string(position) + " )\r\n" + line +
         "\r\n" + std::string(position, ' ') + "?\r\n" + location();
}
// Only the number out of range stands in the brackets: for "99999999999*5" that is the repeat
// factor, without the asterisk and the 5.
std::string integer_range(const std::string& value) {
  return "Integer(kind=1), integer(kind=2) or integer(kind=4) number (" + value + ")is out of range (unit= 5).\r\n" +
         location();
}
// The value is expected in lower case whatever was typed, so the case "1E39" passes "1e39" here.
std::string real_range(const std::string& value) {
  return "Real number (" + value + ")is out of range (unit= 5).\r\n" + location();
}
std::string quoted() {
  return "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit= 5).\r\n" +
         location();
}
std::string complex_item(const std::string& line) {
  return "An invalid complex constant was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).\r\n" + line +
         "\r\n" + location();
}
std::string repeat_item(const std::string& line) {
  return "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).\r\n" + line +
         "\r\n" + location();
}

// How one run ended. After a diagnostic next_line stays empty, because the exception skips the
// text read that fills it.
struct outcome {
  std::optional<int> status;  // set when the read ended the run
  std::string error;
  std::string next_line;  // what the following text read got
};

template <class T, class Read>
outcome run_read_with(const std::string& typed, T& target, Read read, console_shortcuts shortcuts) {
  // The added line feed ends the answer, and NEXT gives the following read a line of its own. A
  // read that wrongly went on past "," would meet the N of NEXT instead of leaving the target
  // alone.
  memory_console io(typed + "\nNEXT\n", {}, std::string::npos, shortcuts);
  outcome seen;
  try {
    read(io.console, target);
    char next[4];
    // Statement 36 differs from the 47 and 137 of the reads under test, so a diagnostic raised
    // here can be told from one of theirs.
    read_text_field(io.console, 36, next, 4);
    seen.next_line.assign(next, 4);
  } catch (const run_ended& end) {
    seen.status = end.status;
  }
  seen.error = io.error.bytes;
  return seen;
}

// The read of `typed` into `target`, done twice: with the console's
// shortcut for an answer that is one value on its line, and with every
// answer walked through character by character. Both must end alike, to the
// byte and to the bit.
template <class T, class Read>
outcome run_read(const std::string& typed, T& target, Read read) {
  // Copied before either read, so that both start from the same old value; an answer that supplies
  // nothing must leave that value in both.
  T plain_target = target;
  console_shortcuts plain;
  plain.one_value_answers = false;
  plain.whole_lines = false;
  const outcome walked = run_read_with(typed, plain_target, read, plain);
  const outcome seen = run_read_with(typed, target, read, {});
  EXPECT_EQ(seen.status, walked.status) << typed;
  EXPECT_EQ(seen.error, walked.error) << typed;
  EXPECT_EQ(seen.next_line, walked.next_line) << typed;
  // Bytes are compared because == would call two equal NaNs different and would not tell -0 from
  // +0; both values occur in the cases below.
  EXPECT_EQ(std::memcmp(&target, &plain_target, sizeof target), 0) << typed;
  return seen;
}

void read_region(console_state& in, std::int32_t& region) { read_free_integer(in, statement, region); }
// Real reads name statement 137, so the texts expected of them must pass through at137 below.
void read_area(console_state& in, float& area) { read_free_real(in, 137, area); }

struct integer_case {
  std::string typed;
  std::int32_t want;
};

TEST(ReadFreeInteger, ValuesNullsAndRepeats) {
  // The 7 wanted in many rows is the target's starting value, meaning that nothing was stored. A
  // sign alone reads as 0, and a later sign counts only while no nonzero digit has come: "0-3"
  // gives -3, while "5-" is a diagnostic in the next test.
  const integer_case cases[] = {
      {"2", 2},
      {"+2", 2},
      {"02", 2},
      {"  2  ", 2},
      {"\t2", 2},
      {"-2", -2},
      {"2,", 2},
      {"2/", 2},
      {"2 7", 2},
      {"2,7", 2},
      {"-", 0},
      {"+", 0},
      {"--3", -3},
      {"0-3", -3},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"\n\n \t \n2", 2},  // empty and blank lines supply nothing
      {",", 7},
      {", 5", 7},
      {" ,5", 7},
      {"/", 7},
      {"/5", 7},
      {"3*", 7},
      {"3* 5", 7},
      {"3*,5", 7},
      {"3*/", 7},
      {"3*5", 5},
      {"1*5", 5},
      {"3*-5 9", -5},
  };
  for (const integer_case& c : cases) {
    std::int32_t region = 7;
    const outcome seen = run_read(c.typed, region, read_region);
    EXPECT_FALSE(seen.status) << c.typed << ": " << seen.error;
    EXPECT_EQ(region, c.want) << c.typed;
    EXPECT_EQ(seen.next_line, "NEXT") << c.typed << ": the rest of the line must be discarded";
  }
}

struct failure_case {
  std::string typed;
  int status;
  std::string error;
};

TEST(ReadFreeInteger, Diagnostics) {
  // The long rows place values across the 8191-character piece limit. After 8185 blanks, six
  // digits of "99999999999*5" end the first piece and five begin the second, yet the message must
  // show all eleven.
  const failure_case cases[] = {
      {"2.0", 4, invalid('.', 1, "2.0")},
      {"2.", 4, invalid('.', 1, "2.")},
      {"2e1", 4, invalid('e', 1, "2e1")},
      {"two", 4, invalid('t', 0, "two")},
      {"   x", 4, invalid('x', 3, "   x")},
      {"5-", 4, invalid('-', 1, "5-")},
      {"a*5", 4, invalid('a', 0, "a*5")},
      {"3*5*2", 4, invalid('*', 3, "3*5*2")},
      {"2147483648", 8, integer_range("2147483648")},
      {"99999999999", 8, integer_range("99999999999")},
      {"-2147483649", 8, integer_range("-2147483649")},
      {"99999999999*5", 8, integer_range("99999999999")},
      {"'5'", 4, quoted()},
      {"\"5\"", 4, quoted()},
      {"3*'5'", 4, quoted()},
      {"(1,2)", 8, complex_item("(1,2)")},
      {" *5", 8, repeat_item(" *5")},
      {"0*5", 8, repeat_item("0*5")},
      {"-1*5", 8, repeat_item("-1*5")},
      {"3**5", 8, repeat_item("3**5")},
      // A value through the pieces of a long line is shown whole.
      {std::string(8191, '9'), 8, integer_range(std::string(8191, '9'))},
      {std::string(20000, '7'), 8, integer_range(std::string(20000, '7'))},
      {std::string(8000, ' ') + "-" + std::string(9000, '8'), 8, integer_range("-" + std::string(9000, '8'))},
      {std::string(8185, ' ') + "99999999999*5", 8, integer_range("99999999999")},
      {std::string(20000, '0') + "99999999999", 8, integer_range(std::string(20000, '0') + "99999999999")},
  };
  for (const failure_case& c : cases) {
    std::int32_t region = 7;
    const outcome seen = run_read(c.typed, region, read_region);
    EXPECT_EQ(seen.status, c.status) << c.typed;
    EXPECT_EQ(seen.error, c.error) << c.typed;
    EXPECT_EQ(region, 7) << c.typed << ": a failed read stores nothing";
  }
}

struct real_case {
  std::string typed;
  float want;
};

TEST(ReadFreeReal, ValuesNullsAndRepeats) {
  // The wanted values are exact in binary, so plain equality is enough. In "125-1" the sign alone
  // starts the exponent, giving 125e-1 = 12.5; in "1.5e" the empty exponent counts as zero; in
  // "1,5" the comma ends the value at 1.
  const real_case cases[] = {
      {"12", 12.0f},     {"12.5", 12.5f},  {"1.25e1", 12.5f}, {"1.25E+1", 12.5f},     {"1.25d1", 12.5f},
      {"1.25q1", 12.5f}, {"125-1", 12.5f}, {".125e2", 12.5f}, {".5", 0.5f},           {"5.", 5.0f},
      {"1,5", 1.0f},     {"1.5e", 1.5f},   {"2*3.5", 3.5f},   {"  \n 4.25 /", 4.25f}, {",", 7.0f},
      {"/", 7.0f},       {"3* 5", 7.0f},
  };
  for (const real_case& c : cases) {
    float area = 7.0f;
    const outcome seen = run_read(c.typed, area, read_area);
    EXPECT_FALSE(seen.status) << c.typed << ": " << seen.error;
    EXPECT_EQ(area, c.want) << c.typed;
    EXPECT_EQ(seen.next_line, "NEXT") << c.typed;
  }
}

TEST(ReadFreeReal, SpecialValuesAndUnderflow) {
  float area = 7.0f;
  run_read("-inf", area, read_area);
  EXPECT_EQ(area, -INFINITY);
  run_read("NaN", area, read_area);
  // A NaN equals nothing, itself included, so the stored bits are compared.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(area), 0x7FFFFFFFu);
  // A typed value too small for a real stores zero, never the old value.
  area = 7.0f;
  run_read("-1e-50", area, read_area);
  // This is the pattern of negative zero: the sign typed survives the underflow. Comparing floats
  // would accept +0 as well.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(area), 0x80000000u);
}

TEST(ReadFreeReal, Diagnostics) {
  auto at137 = [](std::string text) {
    const std::string from = "line 47 ";
    text.replace(text.find(from), from.size(), "line 137 ");
    return text;
  };
  // 3.5e38 lies just above the largest float, about 3.4028e38. The rows with leading blanks move
  // the piece limit through the item: after 8187 blanks "2*1E" ends the first piece and "39"
  // begins the next, while after 8189 the cut falls right behind the asterisk.
  const failure_case cases[] = {
      {"1.5.2", 4, at137(invalid('.', 3, "1.5.2"))},
      {"abc", 4, at137(invalid('a', 0, "abc"))},
      {"infinity", 4, at137(invalid('i', 0, "infinity"))},
      {"  in", 4, at137(invalid('i', 2, "  in"))},
      // Before an asterisk the value is a repeat factor, a whole number.
      {"1.5x*2", 4, at137(invalid('.', 1, "1.5x*2"))},
      {"1e5000*2", 4, at137(invalid('e', 1, "1e5000*2"))},
      {"1E39", 8, at137(real_range("1e39"))},
      {"3.5e38", 8, at137(real_range("3.5e38"))},
      {"1e5000x", 8, at137(real_range("1e5000x"))},
      {"1e-5000", 8, at137(real_range("1e-5000"))},
      {"2*1E39", 8, at137(real_range("1e39"))},
      {"1E5000" + std::string(9000, 'X') + "Dq", 8, at137(real_range("1e5000" + std::string(9000, 'x') + "dq"))},
      {std::string(8187, ' ') + "2*1E39", 8, at137(real_range("1e39"))},
      {std::string(8189, ' ') + "2*1E39", 8, at137(real_range("1e39"))},
      {std::string(8100, ' ') + "1" + std::string(300, '0') + "E-2", 8,
       at137(real_range("1" + std::string(300, '0') + "e-2"))},
  };
  for (const failure_case& c : cases) {
    float area = 7.0f;
    const outcome seen = run_read(c.typed, area, read_area);
    EXPECT_EQ(seen.status, c.status) << c.typed;
    EXPECT_EQ(seen.error, c.error) << c.typed;
    EXPECT_EQ(area, 7.0f) << c.typed;
  }
}

TEST(ReadFreeReal, ValueStraddlingTwoPiecesOfALongLineIsJoined) {
  float area = 0.0f;
  // The first piece ends with "12" and the second begins with ".5", so a read that did not join
  // them could not give 12.5. The nines stretch the line to five pieces, which must all be gone
  // before NEXT is read.
  const outcome seen = run_read(std::string(8189, ' ') + "12.5 " + std::string(30000, '9'), area,
                                [](console_state& in, float& t) { read_free_real(in, 70, t); });
  EXPECT_FALSE(seen.status) << seen.error;
  EXPECT_EQ(area, 12.5f);
  EXPECT_EQ(seen.next_line, "NEXT");
}

TEST(ReadTextField, TakesTheFirstCharactersAsTyped) {
  struct Case {
    std::string typed;
    std::string want;
  };
  // Quotes, slashes and commas have no special meaning in a text field, and a tab counts as one
  // character. The carriage return in "y\r" disappears because the line feed added below follows
  // it directly.
  const Case cases[] = {
      {"yes please", "yes"}, {"", "   "},    {"y", "y  "},    {" q", " q "},
      {"\"/,", "\"/,"},      {"y\r", "y  "}, {"\t*", "\t* "},
  };
  for (const Case& c : cases) {
    memory_console io(c.typed + "\nNEXT\n");
    // The field is filled to its width with no terminating NUL, hence the explicit length whenever
    // it becomes a string.
    char answer[3];
    read_text_field(io.console, 224, answer, 3);
    EXPECT_EQ(std::string(answer, 3), c.want) << c.typed;
    // Getting "NEX" shows that the remainder of the first line, such as " please", was dropped and
    // not kept for this read.
    read_text_field(io.console, 224, answer, 3);
    EXPECT_EQ(std::string(answer, 3), "NEX");
  }
}

}  // namespace
