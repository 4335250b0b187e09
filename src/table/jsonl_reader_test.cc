/*
 * Feeds whole inputs to jsonl_reader through an in-memory device and compares the records, their
 * lines and refusals, and the way the reading ended. Most tests share one helper that runs a
 * reader to its first status other than record and copies out what it gave. As the first object
 * serves as header and as row, an input of one good line gives two records, and the row of the
 * next is the third. The tests of a failed read and of added columns drive a reader by hand, since
 * they act on the device or between two records.
 */
#include "table/jsonl_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "io/memory_devices.h"
#include "table/json_object_cases.h"

namespace {

// What a reader gives for a whole input: each record's fields (the header
// first) with its line and refusal, then how it ended.
struct Read {
  // Holds copies, as the reader clears its refusal and the loop fills the same csv_record again
  // for the next line.
  struct Record {
    std::vector<std::string> fields;
    long line;
    std::string refusal;
    bool operator==(const Record&) const = default;
  };
  std::vector<Record> records;
  record_status ended = record_status::end;
  long error_line = 0;
  std::string message;
  file_problem problem = file_problem::none;
};

// Reads `input` with a device set to `chunk` until the reader stops giving records. A refused row
// is a record too, so it is listed with its reason and the loop goes on; the end, a file error or
// a failed read leaves it.
Read read_all(const std::string& input, std::size_t chunk = 1 << 20, std::size_t max_line = 1 << 20,
              std::size_t max_keys = jsonl_reader::default_max_keys) {
  memory_input device(input, chunk);
  jsonl_reader reader(device, max_line, max_keys);
  Read read;
  csv_record record;
  record_status status;
  while ((status = reader.next(record)) == record_status::record) {
    EXPECT_EQ(record.field_count, record.fields.size());
    EXPECT_FALSE(record.dropped_text);
    read.records.push_back({std::vector<std::string>(record.fields.begin(), record.fields.end()), record.line,
                            std::string(reader.refusal())});
  }
  read.ended = status;
  read.error_line = reader.error_line();
  read.message = reader.error_message();
  read.problem = reader.error_problem();
  return read;
}

using Records = std::vector<Read::Record>;

// `records` also lists what came before a fault, so a bad line after good ones still expects their
// rows. `error_line` is compared only where `message` is not empty.
struct ReaderCase {
  const char* what;
  std::string input;
  Records records;
  std::string message;  // empty: the input ends well
  long error_line;
};

const std::vector<ReaderCase> reader_cases = {
    {"the first object is the header and the first row",
     "{\"site_id\":\"A\",\"region\":3,\"area\":100.5,\"slope\":1e1,\"precip\":null}\n",
     {{{"site_id", "region", "area", "slope", "precip"}, 1, ""}, {{"A", "3", "100.5", "1e1", ""}, 1, ""}},
     "",
     0},
    {"later objects in any order, keys left out, blank lines, CR LF, no last line end",
     "{\"a\":1,\"b\":2}\r\n\n  \t\r\n{\"b\":\"x\"}\n{ \"b\" : -0 , \"a\" : \"\" }",
     {{{"a", "b"}, 1, ""}, {{"1", "2"}, 1, ""}, {{"", "x"}, 4, ""}, {{"", "-0"}, 5, ""}},
     "",
     0},
    {"escapes and UTF-8",
     "{\"k\":\"q\\\"b\\\\s\\/n\\nt\\tu\\u00e9\\ud83d\\ude00\\u0000z\",\"\xC3\xA9\":true}\n",
     {{{"k", "\xC3\xA9"}, 1, ""},
      {{std::string("q\"b\\s/n\nt\tu\xC3\xA9\xF0\x9F\x98\x80") + std::string(1, '\0') + "z", "true"}, 1, ""}},
     "",
     0},
    {"a byte order mark", "\xEF\xBB\xBF{\"a\":false}\n", {{{"a"}, 1, ""}, {{"false"}, 1, ""}}, "", 0},
    {"an empty object", "{}\n{}\n", {{{}, 1, ""}, {{}, 1, ""}, {{}, 2, ""}}, "", 0},
    {"nested values are kept as their text and refuse the row",
     "{\"a\":1,\"b\":2}\n{\"a\":[1, {\"x\":[]}],\"b\":{\"c\":null}}\n",
     {{{"a", "b"}, 1, ""},
      {{"1", "2"}, 1, ""},
      {{"[1, {\"x\":[]}]", "{\"c\":null}"}, 2, "key \"a\" holds an array, not a string, number or null"}},
     "",
     0},
    {"a nested value on the first line",
     "{\"a\":1,\"b\":{}}\n",
     {{{"a", "b"}, 1, "key \"b\" holds an object, not a string, number or null"},
      {{"1", "{}"}, 1, "key \"b\" holds an object, not a string, number or null"}},
     "",
     0},
    {"a key twice, a key not on the first line",
     "{\"a\":1,\"b\":2}\n{\"a\":3,\"a\":4}\n{\"a\":5,\"c\":6,\"b\":7}\n",
     {{{"a", "b"}, 1, ""},
      {{"1", "2"}, 1, ""},
      {{"3", ""}, 2, "key \"a\" appears twice in the object"},
      {{"5", "7"}, 3, "key \"c\" is not on the first line"}},
     "",
     0},
    {"a key twice on the first line is the header's to refuse",
     "{\"a\":1,\"a\":2}\n",
     {{{"a", "a"}, 1, ""}, {{"1", "2"}, 1, ""}},
     "",
     0},

    // Lines that are not one JSON object stop the reading.
    {"an array", "[1]\n", {}, "not a JSON object (JSON Lines has one object on each line)", 1},
    {"a bare value after good lines",
     "{\"a\":1}\n\n42\n",
     {{{"a"}, 1, ""}, {{"1"}, 1, ""}},
     "not a JSON object (JSON Lines has one object on each line)",
     3},
    {"a trailing comma", "{\"a\":1,}\n", {}, "not a JSON object: a key that is not a string at byte 8", 1},
    {"two objects on a line", "{\"a\":1}{\"a\":2}\n", {}, "not a JSON object: text after the object at byte 8", 1},
    {"an object that never closes",
     "{\"a\":1\n{\"a\":2}\n",
     {},
     "not a JSON object: an object without a comma or a closing brace at byte 7",
     1},
    {"a string that never closes", "{\"a\":\"x}\n", {}, "not a JSON object: a string that never closes at byte 9", 1},
    {"a line feed inside a string ends the line",
     "{\"a\":\"x\ny\"}\n",
     {},
     "not a JSON object: a string that never closes at byte 8",
     1},
    {"a control character inside a string",
     "{\"a\":\"x\ty\"}\n",
     {},
     "not a JSON object: a control character inside a string at byte 8",
     1},
    {"bytes that are not UTF-8", "{\"a\":\"x\xFF\"}\n", {}, "not a JSON object: bytes that are not UTF-8 at byte 8", 1},
    {"an overlong form", "{\"a\":\"\xC0\xAF\"}\n", {}, "not a JSON object: bytes that are not UTF-8 at byte 7", 1},
    {"a lone surrogate",
     "{\"a\":\"\\ud800x\"}\n",
     {},
     "not a JSON object: a \\u escape of a lone surrogate at byte 13",
     1},
    {"an escape JSON lacks",
     "{\"a\":\"\\x41\"}\n",
     {},
     "not a JSON object: an escape that JSON does not have at byte 9",
     1},
    {"numbers JSON does not write",
     "{\"a\":01}\n",
     {},
     "not a JSON object: an object without a comma or a closing brace at byte 7",
     1},
    {"a number with a bare point",
     "{\"a\":1.}\n",
     {},
     "not a JSON object: a number without digits after its point at byte 8",
     1},
    {"a plus sign", "{\"a\":+1}\n", {}, "not a JSON object: a value that is not JSON at byte 6", 1},
    {"NaN", "{\"a\":NaN}\n", {}, "not a JSON object: a value that is not JSON at byte 6", 1},
    {"a word cut short", "{\"a\":nul}\n", {}, "not a JSON object: a value that is not JSON at byte 6", 1},
    {"a key without a value", "{\"a\":}\n", {}, "not a JSON object: a value that is not JSON at byte 6", 1},
    {"nesting too deep",
     "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}\n",
     {},
     "not a JSON object: objects or arrays nested too deep at byte 69",
     1},
};

TEST(JsonlReader, Inputs) {
  for (const ReaderCase& c : reader_cases) {
    SCOPED_TRACE(c.what);
    // In one piece, and a byte at a time.
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}}) {
      // A byte at a time makes next_line() refill all through a line, so a byte order mark, an
      // escape and a CR LF are split; the result must be the same as in one piece.
      const Read read = read_all(c.input, chunk);
      EXPECT_EQ(read.records, c.records);
      if (c.message.empty()) {
        EXPECT_EQ(read.ended, record_status::end);
      } else {
        EXPECT_EQ(read.ended, record_status::file_error);
        EXPECT_EQ(read.message, c.message);
        EXPECT_EQ(read.error_line, c.error_line);
        // Among these cases only the nesting one has a problem of its own; the limits on length
        // and on keys are tested further down.
        EXPECT_EQ(read.problem, c.message.find("nested too deep") != std::string::npos ? file_problem::nested_too_deep
                                                                                       : file_problem::not_json);
      }
    }
  }
}

// The objects the service reads too (json_object_cases.h), each on the line
// after a header line.
TEST(JsonlReader, ReadsEachSiteObjectAsTheServiceDoes) {
  for (const json_object_cases::site_case& c : json_object_cases::cases) {
    SCOPED_TRACE(c.what);
    const Read read = read_all(json_object_cases::header_line + "\n" + c.object + "\n");
    if (c.not_json.empty()) {
      EXPECT_EQ(read.ended, record_status::end) << read.message;
      ASSERT_EQ(read.records.size(), 3u);
      const Read::Record want{std::vector<std::string>(c.fields.begin(), c.fields.end()), 2, c.refusal};
      EXPECT_EQ(read.records[2], want);
    } else {
      EXPECT_EQ(read.ended, record_status::file_error);
      EXPECT_EQ(read.message, "not a JSON object: " + c.not_json + " at byte " + std::to_string(c.byte));
      EXPECT_EQ(read.error_line, 2);
      EXPECT_EQ(read.records.size(), 2u);
    }
  }
}

TEST(JsonlReader, ALineLongerThanTheBoundStopsTheReading) {
  const std::string line = "{\"a\":\"" + std::string(100, 'x') + "\"}";  // 108 bytes
  // Pieces of 7 bytes make the line grow over many appends. It passes with a limit of exactly its
  // 108 bytes, as the line feed is not counted.
  const Read fits = read_all(line + "\n" + line + "\n", 7, 108);
  EXPECT_EQ(fits.ended, record_status::end);
  EXPECT_EQ(fits.records.size(), 3u);
  // One byte more, 109, is refused for its length before it is parsed, so the message does not
  // speak of the x after the object.
  const Read too_long = read_all("{\"a\":1}\n" + line + "x\n", 7, 108);
  EXPECT_EQ(too_long.ended, record_status::file_error);
  EXPECT_EQ(too_long.message, "the line is longer than 108 bytes (--max-line sets that limit)");
  EXPECT_EQ(too_long.error_line, 2);
  EXPECT_EQ(too_long.problem, file_problem::too_long);
  EXPECT_EQ(too_long.records.size(), 2u);
}

TEST(JsonlReader, AnObjectWithMoreKeysThanTheBoundStopsTheReading) {
  const Read fits = read_all("{\"a\":1,\"b\":2}\n{\"b\":3,\"a\":4}\n", 3, 1 << 20, 2);
  EXPECT_EQ(fits.ended, record_status::end);
  EXPECT_EQ(fits.records.size(), 3u);
  // A later object too: its keys are held as they are parsed.
  for (const std::string& input :
       {std::string("{\"a\":1,\"b\":2,\"c\":3}\n"), std::string("{\"a\":1,\"b\":2}\n\n{\"a\":1,\"a\":2,\"a\":3}\n")}) {
    SCOPED_TRACE(input);
    // In the second input the three keys of the last line are all "a": repeats count towards the
    // limit, and parse_line() fails the file before next() could refuse the row for a key given
    // twice.
    const Read read = read_all(input, 3, 1 << 20, 2);
    EXPECT_EQ(read.ended, record_status::file_error);
    EXPECT_EQ(read.message, "an object with more than 2 keys, more than a header may have columns");
    EXPECT_EQ(read.problem, file_problem::too_many_keys);
    EXPECT_EQ(read.error_line, input.starts_with("{\"a\":1,\"b\":2}\n") ? 3 : 1);
  }
}

TEST(JsonlReader, AFailedReadIsNoEnd) {
  memory_input device("{\"a\":1}\n{\"a\":2}\n{\"a\"");
  device.fail_at_end();
  jsonl_reader reader(device);
  csv_record record;
  int records = 0;
  record_status status;
  while ((status = reader.next(record)) == record_status::record) ++records;
  EXPECT_EQ(status, record_status::read_failed);
  // The header and two rows. The cut {"a" is given up unparsed; at a true end it would be taken as
  // a last line and be a file error.
  EXPECT_EQ(records, 3);
  // Two lines were counted, and the failure belongs to the one under way.
  EXPECT_EQ(reader.error_line(), 3);
}

// Lines a JSON parser takes as one object with scalar values and unique
// keys are read, with the same values; lines it refuses are file errors.
TEST(JsonlReader, AgreesWithAJsonParser) {
  // The lines that are good have only strings and numbers as values, and the comparison below
  // rests on that: a null, read as an empty field, would not parse again. Three of the bad ones
  // hold a UTF-8 sequence cut short, an encoded surrogate and a code point above U+10FFFF.
  const std::vector<std::string> lines = {
      "{\"a\":1,\"b\":\"x\"}",
      "{\"a\":-0.5e-3,\"b\":\"\\u0041\\n\"}",
      "{ }",
      "{\"a\":1 , \"b\" :2 }",
      "{\"a\":1",
      "{\"a\":1,}",
      "{a:1}",
      "{\"a\":'x'}",
      "{\"a\":1}x",
      "{\"a\":.5}",
      "{\"a\":1e}",
      "{\"a\":-}",
      "{\"a\":\"\\u12\"}",
      "{\"a\":tru}",
      "{\"a\":1}{",
      "\"a\"",
      "{\"a\":\"\xE2\x82\"}",
      "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}",
      "{\"a\":\"\xF0\x9F\x98\x80\"}",
      "{\"a\":1E+2,\"b\":0}",
      "{\"a\":00}",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // The last argument turns exceptions off, so bad text comes back as a discarded value instead
    // of throwing.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    // A string on its own is valid JSON but no object, and the reader has to refuse that line too.
    const bool object = !parsed.is_discarded() && parsed.is_object();
    const Read read = read_all(line + "\n");
    ASSERT_EQ(read.ended == record_status::end, object) << read.message;
    if (!object) continue;
    ASSERT_EQ(read.records.size(), 2u);
    const Read::Record& keys = read.records[0];
    const Read::Record& values = read.records[1];
    ASSERT_EQ(keys.fields.size(), parsed.size());
    for (std::size_t i = 0; i < keys.fields.size(); ++i) {
      // Looked up by name, since the parser keeps its keys sorted, not in the order of the line.
      // It also keeps a repeated key once, so such a line would already fail the comparison of
      // sizes above.
      const nlohmann::json& value = parsed.at(keys.fields[i]);
      if (value.is_string()) {
        EXPECT_EQ(values.fields[i], value.get<std::string>());
      } else {
        // A number's text as written: the same number.
        EXPECT_EQ(nlohmann::json::parse(values.fields[i]), value);
      }
    }
  }
}

}  // namespace

namespace {

TEST(JsonlReader, ColumnsAddedAfterTheHeader) {
  memory_input device("{\"a\":1}\n{\"b\":2,\"a\":3}\n{\"c\":4}\n");
  jsonl_reader reader(device);
  csv_record record;
  ASSERT_EQ(reader.next(record), record_status::record);
  EXPECT_EQ(std::vector<std::string>(record.fields.begin(), record.fields.end()), std::vector<std::string>{"a"});
  const std::vector<std::string> added = {"b", "a"};  // a column the header has is not added again
  // Called while the first row is still owed, so that row already gets the new column: "b" becomes
  // column 1, and {"a":1} comes out as "1" and "".
  reader.add_columns(added);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> refusals;
  while (reader.next(record) == record_status::record) {
    rows.emplace_back(record.fields.begin(), record.fields.end());
    refusals.emplace_back(reader.refusal());
  }
  // The object with only "c" stays in the list with both columns empty: the reader refuses the row
  // but does not stop there.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", ""}, {"3", "2"}, {"", ""}}));
  EXPECT_EQ(refusals, (std::vector<std::string>{"", "", "key \"c\" is not on the first line"}));
}

}  // namespace
