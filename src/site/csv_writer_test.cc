/*
 * Tests of the CSV writer by the exact bytes it puts out. Each case writes through an
 * output_buffer into a memory_output, flushes, and only then looks at the bytes, since the buffer
 * may hold them back until that point. The WriteCsvField tests cover the quoting of one field, and
 * the CsvResults tests cover whole outputs: the header, rows shorter or longer than it, refused
 * rows, and values that are not finite.
 */
#include "site/csv_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "io/memory_devices.h"

namespace {

struct FieldCase {
  std::string field;
  std::string written;
};

// Blanks and bytes beyond ASCII do not call for quotes, and an empty field is written as nothing,
// not as a pair of quotes. A field that is one double quote becomes four: the opening one, the
// doubled one and the closing one.
const std::vector<FieldCase> field_cases = {
    {"KL-7", "KL-7"},
    {"", ""},
    {" blanks kept ", " blanks kept "},
    {"Mill Creek, upper", "\"Mill Creek, upper\""},
    {"6\" culvert", "\"6\"\" culvert\""},
    {"\"", "\"\"\"\""},
    {"a\"\"b", "\"a\"\"\"\"b\""},
    {"two\nlines", "\"two\nlines\""},
    {"cr\rinside", "\"cr\rinside\""},
    {"caf\xC3\xA9", "caf\xC3\xA9"},
};

TEST(WriteCsvField, QuotesOnlyWhatNeedsIt) {
  for (const FieldCase& c : field_cases) {
    SCOPED_TRACE(c.field);
    // Declared before the buffer, so that it is destroyed after the buffer that writes to it.
    memory_output device;
    output_buffer out(device);
    write_csv_field(out, c.field);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(device.bytes, c.written);
  }
}

struct DelimitedCase {
  char delimiter;
  std::string field;
  std::string written;
};

// A comma is plain text once the delimiter is another character, while double quotes and line ends
// need quoting with any delimiter.
const std::vector<DelimitedCase> delimited_cases = {
    {';', "Mill Creek, upper", "Mill Creek, upper"},
    {';', "a;b", "\"a;b\""},
    {';', "6\" culvert", "\"6\"\" culvert\""},
    {'\t', "a b,c;d", "a b,c;d"},
    {'\t', "a\tb", "\"a\tb\""},
    {'\t', "two\nlines", "\"two\nlines\""},
};

TEST(WriteCsvField, QuotesWhatHoldsItsDelimiter) {
  for (const DelimitedCase& c : delimited_cases) {
    SCOPED_TRACE(c.field);
    memory_output device;
    output_buffer out(device);
    write_csv_field(out, c.field, c.delimiter);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(device.bytes, c.written);
  }
}

TEST(CsvResults, HeaderAndRowsWithSemicolons) {
  memory_output device;
  output_buffer out(device);
  csv_results writer(out, ';');
  const std::vector<std::string> header = {"site_id", "a;b"};
  writer.header(header);
  // Fractions that binary holds exactly, listed in the order of the output columns, so that a
  // swapped pair would show.
  const region_estimates results = {0.5f, 0.25f, 2.0f, 1.0f, 0.125f, 8.0f};
  const std::vector<std::string_view> row = {"x,y", "1"};
  writer.row(row, &results, "ok");
  // The status holds the delimiter, so it is quoted like an input field. The null results become
  // six empty fields.
  writer.row(row, nullptr, "area 1 is out of range; slope 2 too");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(device.bytes,
            "site_id;\"a;b\";q72;q72_lo;q72_hi;q710;q710_lo;q710_hi;status;note;p_zero\n"
            "x,y;1;0.5;0.25;2;1;0.125;8;ok;;\n"
            "x,y;1;;;;;;;\"area 1 is out of range; slope 2 too\";;\n");
}

// A first name that begins with U+FEFF, in UTF-8 or with the bytes UTF-16
// or UTF-32 give it, is quoted, so that the output does not begin with a
// byte order mark a reader would drop or take for another encoding;
// elsewhere, or when only part of a mark, it is plain text.
TEST(CsvResults, AFirstNameBeginningWithAByteOrderMarkIsQuoted) {
  struct Case {
    std::vector<std::string> header;
    std::string written;  // up to the result columns
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: \xBF
  // followed by a would be read as one escape. Strings with zero bytes are given their length, as
  // they would otherwise end at the first zero: 4 bytes for the mark, and 7 with two quotes and
  // the delimiter.
  const std::vector<Case> cases = {
      {{"\xEF\xBB\xBF", "site_id"}, "\"\xEF\xBB\xBF\",site_id,"},
      {{"\xEF\xBB\xBF"
        "a\"b",
        "c"},
       "\"\xEF\xBB\xBF"
       "a\"\"b\",c,"},
      {{"a",
        "\xEF\xBB\xBF"
        "b"},
       "a,\xEF\xBB\xBF"
       "b,"},
      {{"\xEF\xBB"
        "a"},
       "\xEF\xBB"
       "a,"},
      {{"\xFF\xFE", "site_id"}, "\"\xFF\xFE\",site_id,"},  // UTF-16 little-endian
      {{"\xFE\xFF"
        "x"},
       "\"\xFE\xFF"
       "x\","},                                                                 // UTF-16 big-endian
      {{std::string("\xFF\xFE\0\0", 4)}, std::string("\"\xFF\xFE\0\0\",", 7)},  // UTF-32 little-endian
      {{std::string("\0\0\xFE\xFF", 4)}, std::string("\"\0\0\xFE\xFF\",", 7)},  // UTF-32 big-endian
      {{"a", "\xFF\xFE"}, "a,\xFF\xFE,"},
      {{"\xFF"
        "a"},
       "\xFF"
       "a,"},
      {{"\xFE"}, "\xFE,"},
  };
  for (const Case& c : cases) {
    memory_output device;
    output_buffer out(device);
    csv_results writer(out);
    writer.header(c.header);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(device.bytes.substr(0, c.written.size()), c.written);
    // The first result column must follow at once, which shows that nothing was written between
    // the names and it.
    EXPECT_EQ(device.bytes.substr(c.written.size(), 4), "q72,");
  }
}

TEST(CsvResults, HeaderAndRows) {
  memory_output device;
  output_buffer out(device);
  csv_results writer(out);
  const std::vector<std::string> header = {"site_id", "note, free", "region"};
  writer.header(header);

  const std::vector<std::string_view> estimated = {"A", "x", "1"};
  // The first value is written 0.91, the shortest text that reads back as the same float, and not
  // the longer digits of its value as a double.
  const region_estimates results = {0.91f, 0.25f, 3.5f, 0.0f, 100.0f, 1e-05f};
  writer.row(estimated, &results, "ok");
  const std::vector<std::string_view> refused = {"B", "", "4"};
  writer.row(refused, nullptr, "region must be 1, 2 or 3, not \"4\"");
  // One field of three: C is followed by nine commas, three that close the input's columns and six
  // for the empty results.
  const std::vector<std::string_view> short_row = {"C"};
  writer.row(short_row, nullptr, "row has 1 field, the header has 3");
  // The fourth field is dropped, so the results stay under their own column names.
  const std::vector<std::string_view> long_row = {"D", "y", "2", "extra"};
  writer.row(long_row, nullptr, "row has 4 fields, the header has 3");
  // A note with the delimiter is quoted; p_zero is the double's shortest digits.
  const std::vector<std::string_view> noted = {"E", "z", "1"};
  // As a double, 0.1 + 0.2 is not 0.3 and takes 17 significant digits to read back, so the
  // expected text shows that p_zero is not narrowed to a float as the results are.
  writer.row(noted, row_report{&results, "ok", "a, b", 0.1 + 0.2});
  writer.row(noted, row_report{&results, "extrapolated", "c", 0.5});
  ASSERT_TRUE(out.flush());

  EXPECT_EQ(device.bytes,
            "site_id,\"note, free\",region,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"
            "A,x,1,0.91,0.25,3.5,0,100,1e-05,ok,,\n"
            "B,,4,,,,,,,\"region must be 1, 2 or 3, not \"\"4\"\"\",,\n"
            "C,,,,,,,,,\"row has 1 field, the header has 3\",,\n"
            "D,y,2,,,,,,,\"row has 4 fields, the header has 3\",,\n"
            "E,z,1,0.91,0.25,3.5,0,100,1e-05,ok,\"a, b\",0.30000000000000004\n"
            "E,z,1,0.91,0.25,3.5,0,100,1e-05,extrapolated,c,0.5\n");
}

TEST(CsvResults, ValuesThatAreNotFinite) {
  memory_output device;
  output_buffer out(device);
  csv_results writer(out);
  const std::vector<std::string> header = {"site_id"};
  writer.header(header);
  const float inf = std::numeric_limits<float>::infinity();
  // Infinities are written as inf and -inf, and only the NaN, fifth in order and so under q710_lo,
  // leaves its field empty.
  const region_estimates results = {1.0f, 0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 2.0f};
  const std::vector<std::string_view> fields = {"S"};
  writer.row(fields, &results, "ok");
  ASSERT_TRUE(out.flush());
  // NaN, as for withheld limits, is no value.
  EXPECT_EQ(device.bytes.substr(device.bytes.find('\n') + 1), "S,1,0,inf,-inf,,2,ok,,\n");
}

}  // namespace
