/*
 * Feeds small CSV inputs to csv_reader through an in-memory device and checks the records, their
 * starting lines, the final status and the error line. Most inputs sit in tables, and the tests
 * run each row with several device chunk sizes, so the same bytes arrive split at different places
 * and must give the same answer. Some tests also shrink the block, or switch off the in-place path
 * so both ways of reading are held to one expected result. read_all drives a reader to its first
 * status other than record and keeps owned copies; tests that need a failing device, a record
 * limit or other reader options build the reader themselves.
 */
#include "table/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/memory_devices.h"

namespace {

// Owns its strings because the views in csv_record::fields last only until the next read, while
// these records are compared after the reading is over.
struct Record {
  std::vector<std::string> fields;
  long line;
  // Compares the line as well as the fields, so a record with the right text but a wrong line
  // number fails the test.
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os) {
  *os << "line " << r.line << ":";
  for (const std::string& f : r.fields) *os << " [" << f << "]";
}

// The outcome of a whole reading: the records before it stopped, the status that stopped it, and
// the reader's error line, which says something only when that status is a failure.
struct Read {
  std::vector<Record> records;
  csv_status ended;
  long error_line;
};

// Reads everything, with the device handing out `chunk` bytes at a time and
// a reader buffer of `buffer` bytes, so records and line ends fall across
// refills.
Read read_all(const std::string& input, std::size_t chunk, std::size_t buffer = csv_reader::default_buffer,
              char delimiter = ',', bool in_place = true) {
  memory_input device(input, chunk);
  csv_reader reader(device, buffer, delimiter);
  // Must come before the first next(), since the switch acts on records read after it.
  if (!in_place) reader.read_field_by_field();
  Read read;
  csv_record record;
  for (;;) {
    read.ended = reader.next(record);
    // Leaves before the copy below, because next() leaves the record unspecified for any status
    // but record.
    if (read.ended != csv_status::record) break;
    read.records.push_back({std::vector<std::string>(record.fields.begin(), record.fields.end()), record.line});
  }
  read.error_line = reader.error_line();
  return read;
}

struct RecordCase {
  const char* what;
  std::string input;
  std::vector<Record> records;
};

const std::vector<RecordCase> record_cases = {
    {"plain fields", "a,b,c\n1,2,3\n", {{{"a", "b", "c"}, 1}, {{"1", "2", "3"}, 2}}},
    {"no line end after the last record", "a,b\n1,2", {{{"a", "b"}, 1}, {{"1", "2"}, 2}}},
    {"CR LF line ends", "a,b\r\n1,2\r\n", {{{"a", "b"}, 1}, {{"1", "2"}, 2}}},
    {"empty fields", ",a,,\n", {{{"", "a", "", ""}, 1}}},
    {"one empty field is a record, a blank line is not", "a\n\n\"\"\n", {{{"a"}, 1}, {{""}, 3}}},
    {"blank lines are skipped, LF and CR LF", "\n\r\na\n\n\r\nb\n\n", {{{"a"}, 3}, {{"b"}, 6}}},
    {"a quoted field with a comma", "\"Mill Creek, upper\",1\n", {{{"Mill Creek, upper", "1"}, 1}}},
    {"doubled quotes", "\"6\"\" culvert\",\"\"\"\"\n", {{{"6\" culvert", "\""}, 1}}},
    {"an empty quoted field", "\"\",x\n", {{{"", "x"}, 1}}},
    {"a quoted field with line ends inside", "\"a\nb\r\nc\",d\ne\n", {{{"a\nb\r\nc", "d"}, 1}, {{"e"}, 4}}},
    {"a quoted last field without a line end", "x,\"y\"", {{{"x", "y"}, 1}}},
    {"a quoted field before CR LF", "\"x\"\r\n\"y\"\r\n", {{{"x"}, 1}, {{"y"}, 2}}},
    {"a quote inside an unquoted field is data", "ab\"c,d\"\n", {{{"ab\"c", "d\""}, 1}}},
    {"blanks are data", " a , \"b\"\n", {{{" a ", " \"b\""}, 1}}},
    {"a lone carriage return ends a line", "a\rb,c\r\n\rd\n", {{{"a"}, 1}, {{"b", "c"}, 2}, {{"d"}, 4}}},
    {"carriage returns only", "h,i\r1,2\r\r3,4\r", {{{"h", "i"}, 1}, {{"1", "2"}, 2}, {{"3", "4"}, 4}}},
    {"a carriage return after a quoted field", "\"a\"\rb\n", {{{"a"}, 1}, {{"b"}, 2}}},
    {"a line feed after a carriage return is the same line end",
     "a\r\nb\r\n\r\nc",
     {{{"a"}, 1}, {{"b"}, 2}, {{"c"}, 4}}},
    {"a carriage return inside quotes is data and a line", "\"a\rb\"\rc\n", {{{"a\rb"}, 1}, {{"c"}, 3}}},
    {"a carriage return at the very end ends the line", "a\r", {{{"a"}, 1}}},
    {"a carriage return at the very end after a quoted field", "\"x\"\r", {{{"x"}, 1}}},
    {"after a last empty field", "a,\r", {{{"a", ""}, 1}}},
    {"a lone carriage return at the end is a blank line", "a\n\r", {{{"a"}, 1}}},
    {"only a carriage return", "\r", {}},
    {"two carriage returns are two line ends", "a\r\rb", {{{"a"}, 1}, {{"b"}, 3}}},
    {"a byte order mark at the start is dropped", "\xEF\xBB\xBFsite_id,x\n", {{{"site_id", "x"}, 1}}},
    {"a byte order mark elsewhere is data", "a\n\xEF\xBB\xBF\n", {{{"a"}, 1}, {{"\xEF\xBB\xBF"}, 2}}},
    {"the start of a byte order mark is data", "\xEF\xBBx\n", {{{"\xEF\xBBx"}, 1}}},
    {"only a byte order mark", "\xEF\xBB\xBF", {}},
    {"empty input", "", {}},
    {"a second byte order mark is data",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a\n",
     {{{"\xEF\xBB\xBF"
        "a"},
       1}}},
};

TEST(CsvReader, Records) {
  for (const RecordCase& c : record_cases) {
    // One byte at a time splits a CR LF pair, a doubled quote and the three-byte order mark at
    // each possible place; the largest size hands over the whole input at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      // True only permits the in-place path: read_in_place still declines records such as those
      // with doubled quotes, which then go field by field. False forces that path for all of them.
      for (const bool in_place : {true, false}) {
        const Read read = read_all(c.input, chunk, csv_reader::default_buffer, ',', in_place);
        EXPECT_EQ(read.ended, csv_status::end);
        EXPECT_EQ(read.records, c.records);
      }
    }
  }
}

TEST(CsvReader, TinyBufferGivesTheSameRecords) {
  for (const RecordCase& c : record_cases) {
    SCOPED_TRACE(c.what);
    // Here the device offers everything at once and the requested block of 3 bytes is what cuts
    // the input, so even a record like "1,2,3" has to be carried over from one block to the next.
    const Read read = read_all(c.input, 1 << 20, 3);
    EXPECT_EQ(read.ended, csv_status::end);
    EXPECT_EQ(read.records, c.records);
  }
}

struct DelimiterCase {
  const char* what;
  char delimiter;
  std::string input;
  std::vector<Record> records;
};

// A delimiter right before the line end leaves one more empty field: "a";""; gives three fields,
// not two. With another delimiter the comma is plain data, even as a whole field, as in the last
// row.
const std::vector<DelimiterCase> delimiter_cases = {
    {"semicolons", ';', "a;b\n1;2\n", {{{"a", "b"}, 1}, {{"1", "2"}, 2}}},
    {"a comma is data between semicolons", ';', "x,5;\"y;z\"\r\n", {{{"x,5", "y;z"}, 1}}},
    {"a quoted field ends at the semicolon", ';', "\"a\";\"\";\n", {{{"a", "", ""}, 1}}},
    {"tabs", '\t', "a\tb c\t\n", {{{"a", "b c", ""}, 1}}},
    {"a quoted field ends at the tab", '\t', "\"a\tb\"\t,\r", {{{"a\tb", ","}, 1}}},
};

TEST(CsvReader, OtherDelimiters) {
  for (const DelimiterCase& c : delimiter_cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      const Read read = read_all(c.input, chunk, csv_reader::default_buffer, c.delimiter);
      EXPECT_EQ(read.ended, csv_status::end);
      EXPECT_EQ(read.records, c.records);
    }
  }
  // After a closing quote, a comma is no delimiter then.
  const Read read = read_all("\"a\",b\n", 1 << 20, csv_reader::default_buffer, ';');
  // The same bytes read with the default comma would give {"a", "b"}, so this also shows that the
  // comma is not accepted beside the chosen delimiter.
  EXPECT_EQ(read.ended, csv_status::text_after_quote);
}

// Here line is the expected error_line(), whose meaning depends on the status: where an unclosed
// quote opened, but where stray text or a NUL byte stands, even if the record began earlier.
struct ErrorCase {
  const char* what;
  std::string input;
  std::size_t records_before;
  csv_status error;
  long line;
};

const std::vector<ErrorCase> error_cases = {
    {"unterminated quote on the first line", "\"abc,d\n", 0, csv_status::unterminated_quote, 1},
    {"unterminated quote names the line where it opens", "a\nb\nx,\"1\n2\n3\n", 2, csv_status::unterminated_quote, 3},
    {"unterminated quote right at the end", "a,\"", 0, csv_status::unterminated_quote, 1},
    {"a doubled quote does not close", "\"ab\"\"\n", 0, csv_status::unterminated_quote, 1},
    {"text after a closing quote", "a\n\"b\"c,d\n", 1, csv_status::text_after_quote, 2},
    {"text after a closing quote, on the line where the field ends", "\"a\nb\"x\n", 0, csv_status::text_after_quote, 2},
    {"a blank after a closing quote", "\"a\" ,b\n", 0, csv_status::text_after_quote, 1},
    {"a NUL byte in an unquoted field", std::string("a\nb\0c,d\n", 8), 1, csv_status::nul_byte, 2},
    {"a NUL byte in a quoted field, on its line", std::string("\"a\nb\0\"\n", 8), 0, csv_status::nul_byte, 2},
    {"a NUL byte after a closing quote", std::string("x\n\"a\"\0\n", 8), 1, csv_status::nul_byte, 2},
    {"a NUL byte on a line of its own", std::string("x\r\0", 3), 1, csv_status::nul_byte, 2},
    {"NUL bytes only, as /dev/zero", std::string(64, '\0'), 0, csv_status::nul_byte, 1},
    {"UTF-16 little-endian, with its byte order mark", std::string("\xFF\xFEs\0i\0", 6), 0, csv_status::utf16, 1},
    {"UTF-16 big-endian, with its byte order mark", std::string("\xFE\xFF\0s\0i", 6), 0, csv_status::utf16, 1},
    {"UTF-16 little-endian without a mark", std::string("s\0i\0t\0", 6), 0, csv_status::utf16, 1},
    {"UTF-16 big-endian without a mark", std::string("\0s\0i\0t", 6), 0, csv_status::utf16, 1},
    {"UTF-16, two bytes", std::string("a\0", 2), 0, csv_status::utf16, 1},
    {"UTF-32 little-endian, with its byte order mark", std::string("\xFF\xFE\0\0s\0\0\0", 8), 0, csv_status::utf32, 1},
    {"UTF-32 big-endian, with its byte order mark", std::string("\0\0\xFE\xFF\0\0\0s", 8), 0, csv_status::utf32, 1},
    {"UTF-32 little-endian without a mark", std::string("s\0\0\0i\0\0\0", 8), 0, csv_status::utf32, 1},
};

TEST(CsvReader, Errors) {
  for (const ErrorCase& c : error_cases) {
    // With single-byte chunks the encoding cannot be judged from the first device read alone, yet
    // the verdict has to be the same as when all the bytes come together.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      const Read read = read_all(c.input, chunk);
      EXPECT_EQ(read.records.size(), c.records_before);
      EXPECT_EQ(read.ended, c.error);
      EXPECT_EQ(read.error_line, c.line);
    }
  }
}

TEST(CsvReader, ReadFailureNamesTheLineBeingRead) {
  memory_input device("a,b\nc,d\ne,", 1 << 20);
  // With an ordinary end of input, the trailing "e," would be a complete record {"e", ""}. After a
  // failure it must not be handed out, as more of it may have been lost.
  device.fail_at_end();
  csv_reader reader(device);
  csv_record record;
  // ASSERT rather than EXPECT, as the later checks mean nothing unless the earlier records were
  // read.
  ASSERT_EQ(reader.next(record), csv_status::record);
  ASSERT_EQ(reader.next(record), csv_status::record);
  EXPECT_EQ(reader.next(record), csv_status::read_failed);
  EXPECT_EQ(reader.error_line(), 3);
}

TEST(CsvReader, ReadFailureAtARecordStart) {
  memory_input device("a,b\n", 1 << 20);
  device.fail_at_end();
  csv_reader reader(device);
  csv_record record;
  ASSERT_EQ(reader.next(record), csv_status::record);
  EXPECT_EQ(reader.next(record), csv_status::read_failed);
  EXPECT_EQ(reader.error_line(), 2);
}

// The reading never holds more than the record limit of one record: the
// record that goes past it ends the reading, named by its first line,
// wherever the limit falls (in a field, a quoted field, between fields).
TEST(CsvReader, RecordLongerThanTheLimit) {
  struct Case {
    const char* what;
    std::string input;
    std::size_t records_before;
    long line;
  };
  const std::string ten(10, 'x');  // a record of exactly the limit below
  const std::vector<Case> cases = {
      {"an unquoted field", "a\n" + ten + "y\n", 1, 2},
      {"a quoted field", "a\n\"" + std::string(9, 'x') + "\"\n", 1, 2},
      {"a quoted field with line ends, named where it starts", "a\nb\n\"1\n2\n3\n4\n5\n6\"\n", 2, 3},
      {"delimiters only", "a\n,,,,,,,,,,,\n", 1, 2},
      {"an endless last record", "a\n" + std::string(1000, 'x'), 1, 2},
      {"the first record", ten + ",\n", 0, 1},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      memory_input device(c.input, chunk);
      // The last argument is the record limit of 10. The block is far larger, so it is the limit
      // and not the block's size that stops the reading.
      csv_reader reader(device, csv_reader::default_buffer, ',', 10);
      csv_record record;
      std::size_t records = 0;
      csv_status status;
      while ((status = reader.next(record)) == csv_status::record) ++records;
      EXPECT_EQ(status, csv_status::too_long);
      EXPECT_EQ(records, c.records_before);
      EXPECT_EQ(reader.error_line(), c.line);
    }
  }
  // Exactly the limit, line end not counted, is a record: each kind of end.
  for (const std::string& input :
       {ten + "\n", ten + "\r\n", ten + "\r", ten, "\"" + std::string(8, 'x') + "\"\n", std::string(10, ',')}) {
    // Line ends fall outside the count: ten x with CR LF are 12 bytes of input but a record of 10.
    // The quoted input reaches 10 with 8 x and its two quotes.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << input << ", chunks of " << chunk);
      memory_input device(input, chunk);
      // A block of 4 is shorter than the 10-byte record, so the length has to be counted across
      // blocks rather than within one.
      csv_reader reader(device, 4, ',', 10);
      csv_record record;
      EXPECT_EQ(reader.next(record), csv_status::record);
      EXPECT_EQ(reader.next(record), csv_status::end);
    }
  }
}

// Fields after the kept ones are counted, not kept, and a byte in one of
// them makes the record more than empty fields.
TEST(CsvReader, FieldsBeyondTheKeptOnesAreCounted) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> fields;
    std::size_t count;
    bool all_empty;
  };
  // With three fields kept, ,,,"x" has a count of 4 and is not all empty, because the dropped
  // fourth field held a byte, while ,,,"" is, since quotes alone are no content. In the row with
  // quoted fields, the comma inside the fourth field must not raise the count above 5, even though
  // that field is dropped.
  const std::vector<Case> cases = {
      {"fewer", "a,b\n", {"a", "b"}, 2, false},
      {"as many", "a,b,c\n", {"a", "b", "c"}, 3, false},
      {"more", "a,b,c,d,e\n", {"a", "b", "c"}, 5, false},
      {"more, quoted ones among them", "a,\"b\",c,\"d,\"\"\",e\n", {"a", "b", "c"}, 5, false},
      {"empty ones", ",,,,,,\n", {"", "", ""}, 7, true},
      {"a byte in a field not kept", ",,,,x\n", {"", "", ""}, 5, false},
      {"a quoted byte in a field not kept", ",,,\"x\"\n", {"", "", ""}, 4, false},
      {"an empty quoted field not kept", ",,,\"\"\n", {"", "", ""}, 4, true},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      memory_input device(c.input, chunk);
      csv_reader reader(device);
      // Takes effect from the next record on, so it is set before the first read.
      reader.keep_fields(3);
      csv_record record;
      ASSERT_EQ(reader.next(record), csv_status::record);
      EXPECT_EQ(std::vector<std::string>(record.fields.begin(), record.fields.end()), c.fields);
      EXPECT_EQ(record.field_count, c.count);
      // The kept fields alone cannot answer this: for ,,,,x all three are empty, yet the answer
      // must be false.
      EXPECT_EQ(record.all_empty(), c.all_empty);
      EXPECT_EQ(reader.next(record), csv_status::end);
    }
  }
}

TEST(CsvReader, ByteOrderMarkDroppedIsTold) {
  // The first pair spells out its type so the braced list has an element type to deduce; the
  // second then converts to it.
  for (const auto& [input, dropped] : {std::pair<std::string, bool>{"\xEF\xBB\xBF"
                                                                    "a\n",
                                                                    true},
                                       {"a\n", false}}) {
    memory_input device(input);
    csv_reader reader(device);
    csv_record record;
    ASSERT_EQ(reader.next(record), csv_status::record);
    // Asked only after a read, because the start of the input is examined by the first next(), not
    // on construction.
    EXPECT_EQ(reader.dropped_byte_order_mark(), dropped);
  }
}

TEST(CsvReader, ARecordEndingInACarriageReturnIsHandedOutWithoutWaiting) {
  // The device hands out "a" CR, then fails: the record comes before the
  // failure, which the next read reports.
  memory_input device("a\r", 1 << 20);
  device.fail_at_end();
  csv_reader reader(device);
  csv_record record;
  ASSERT_EQ(reader.next(record), csv_status::record);
  // Compares the views directly, which is valid only because the next read has not happened yet.
  EXPECT_EQ(record.fields, (std::vector<std::string_view>{"a"}));
  EXPECT_EQ(reader.next(record), csv_status::read_failed);
  EXPECT_EQ(reader.error_line(), 2);
}

TEST(CsvReader, LongFieldsAcrossManyRefills) {
  const std::string long_plain(100000, 'x');
  const std::string long_quoted(50000, ',');
  // The block of 1000 is smaller than the device's pieces of 4096 and than either field, so both
  // fields span many refills. The quoted one is all commas: losing the quoted state at a refill
  // would split it into many fields.
  const Read read = read_all(long_plain + ",\"" + long_quoted + "\"\n", 4096, 1000);
  // The size has to be asserted too before records[0] is used, as indexing an empty vector is
  // undefined.
  ASSERT_EQ(read.ended, csv_status::end);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].fields, (std::vector<std::string>{long_plain, long_quoted}));
}

}  // namespace

namespace {

// Comment lines and a delimiter found from the first record, as a gauge's
// daily record is read; in pieces of every size and both ways of reading.
TEST(CsvReaderOptions, CommentsAndTheDelimiterFound) {
  // The defaults let rows that end normally leave out the status and the error line.
  struct OptionCase {
    const char* what;
    std::string input;
    std::vector<Record> records;
    csv_status ended = csv_status::end;
    long error_line = 0;
  };
  const std::vector<OptionCase> option_cases = {
      {"comments before and among records, CR LF and CR",
       "# a\r\n#b\rdate,flow\n# c\n1,2\n#",
       {{{"date", "flow"}, 3}, {{"1", "2"}, 5}}},
      {"a mark after blanks or inside a record is data",
       " #a,b\nx,#y\n\"#\n\"\n",
       {{{" #a", "b"}, 1}, {{"x", "#y"}, 2}, {{"#\n"}, 3}}},
      {"a tab in the header: tabs",
       "# note, with a comma\nagency\tdate\tflow, cfs\nUSGS\t2000-01-01\t1,5\n",
       {{{"agency", "date", "flow, cfs"}, 2}, {{"USGS", "2000-01-01", "1,5"}, 3}}},
      {"no tab: commas, tabs after the header are data",
       "date,flow\n1\t2,3\n",
       {{{"date", "flow"}, 1}, {{"1\t2", "3"}, 2}}},
      {"a tab on a later line only", "a,b\r\nc\td,e\r\n", {{{"a", "b"}, 1}, {{"c\td", "e"}, 2}}},
      {"a NUL in a comment", std::string("date,flow\n# x\0y\n", 16), {{{"date", "flow"}, 1}}, csv_status::nul_byte, 2},
  };
  for (const OptionCase& c : option_cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      for (const bool in_place : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk) + (in_place ? "" : ", field by field"));
        memory_input device(c.input, chunk);
        // The search for a tab sees only the bytes the block holds. A block of 8 is shorter than
        // the tabbed header but still has room for "agency" and the tab after it, 7 bytes; a
        // longer first column name would need a larger block here.
        csv_reader reader(device, 8);
        // Both options have to be set before the first read, since the first record's line decides
        // the delimiter and may itself come after comments.
        reader.skip_comments();
        reader.find_delimiter();
        if (!in_place) reader.read_field_by_field();
        std::vector<Record> records;
        csv_record record;
        csv_status status;
        while ((status = reader.next(record)) == csv_status::record) {
          records.push_back({std::vector<std::string>(record.fields.begin(), record.fields.end()), record.line});
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(status, c.ended);
        if (c.ended != csv_status::end) {
          EXPECT_EQ(reader.error_line(), c.error_line);
        }
      }
    }
  }
}

}  // namespace
