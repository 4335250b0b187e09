/*
 * Writes rows through jsonl_results into memory and checks the bytes, or parses them back with
 * nlohmann::json where the values matter more than the spelling. All tests share one helper that
 * makes a fresh writer, gives it the header and then the rows. A null results pointer stands for a
 * refused row, which also keeps the tests of fields and escapes short.
 */
#include "batch/jsonl_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/memory_console.h"

namespace {

// The header must come before the rows, as it prepares the escaped keys that each row repeats. The
// flush is needed before the bytes are read, since the buffer may still hold them.
std::string written(const std::vector<std::string>& header,
                    const std::vector<std::pair<std::vector<std::string_view>, const site_results*>>& rows,
                    std::string_view status) {
  memory_output device;
  output_buffer out(device);
  jsonl_results writer(out);
  writer.header(header);
  for (const auto& [fields, results] : rows) writer.row(fields, results, status);
  EXPECT_TRUE(out.flush());
  return device.bytes;
}

TEST(JsonlResults, OneObjectPerRowNumbersAsNumbers) {
  const site_results results = {0.91f, 0.25f, 3.5f, 0.0f, 100.0f, 1e-05f};
  EXPECT_EQ(written({"site_id", "region"}, {{{"A", "1"}, &results}}, "ok"),
            "{\"site_id\":\"A\",\"region\":\"1\",\"q72\":0.91,\"q72_lo\":0.25,\"q72_hi\":3.5,"
            "\"q710\":0,\"q710_lo\":100,\"q710_hi\":1e-05,\"status\":\"ok\"}\n");
}

TEST(JsonlResults, RefusedRowHasNulls) {
  EXPECT_EQ(written({"site_id"}, {{{"B"}, nullptr}}, "region must be 1, 2 or 3, not \"4\""),
            "{\"site_id\":\"B\",\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,"
            "\"q710\":null,\"q710_lo\":null,\"q710_hi\":null,"
            "\"status\":\"region must be 1, 2 or 3, not \\\"4\\\"\"}\n");
}

// The header decides the number of keys. A missing field is null, not an empty string, and a field
// past the last column is dropped.
TEST(JsonlResults, MissingFieldsAreNullAndExtraOnesLeftOut) {
  const std::string shorter = written({"a", "b"}, {{{"1"}, nullptr}}, "short");
  EXPECT_EQ(shorter.substr(0, shorter.find(",\"q72\"")), "{\"a\":\"1\",\"b\":null");
  const std::string longer = written({"a"}, {{{"1", "2"}, nullptr}}, "long");
  EXPECT_EQ(longer.substr(0, longer.find(",\"q72\"")), "{\"a\":\"1\"");
}

// Each value is tested by itself, so q710 keeps its number beside three nulls. JSON has no text
// for infinity or NaN.
TEST(JsonlResults, NotFiniteValuesAreNull) {
  const float inf = std::numeric_limits<float>::infinity();
  const site_results results = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 3.0f};
  const nlohmann::json row = nlohmann::json::parse(written({"s"}, {{{"x"}, &results}}, "ok"));
  EXPECT_TRUE(row["q72"].is_null());
  EXPECT_TRUE(row["q72_lo"].is_null());
  EXPECT_TRUE(row["q72_hi"].is_null());
  EXPECT_EQ(row["q710"], 1.0);
}

struct EscapeCase {
  std::string field;
  std::string json;  // the value as written, quotes included
};

// The NUL case gives its length, 4, because the string would otherwise end before that byte.
const std::vector<EscapeCase> escape_cases = {
    {"plain", "\"plain\""},
    {"quote \" here", "\"quote \\\" here\""},
    {"back\\slash", "\"back\\\\slash\""},
    {"two\nlines\r\n", "\"two\\nlines\\r\\n\""},
    {"tab\t", "\"tab\\t\""},
    {std::string("nul\0", 4), "\"nul\\u0000\""},
    {"\x01", "\"\\u0001\""},
    {"caf\xC3\xA9", "\"caf\xC3\xA9\""},               // UTF-8 stays as it is
    {"Latin-1 caf\xE9", "\"Latin-1 caf\xEF\xBF\xBD\""},  // not UTF-8: U+FFFD
};

TEST(JsonlResults, StringsAreEscaped) {
  for (const EscapeCase& c : escape_cases) {
    SCOPED_TRACE(c.field);
    const std::string line = written({"k"}, {{{c.field}, nullptr}}, "s");
    const std::string prefix = "{\"k\":";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    // The comma is compared too, so a value that merely starts with the expected text does not
    // pass.
    EXPECT_EQ(line.substr(prefix.size(), c.json.size() + 1), c.json + ",");
    // And the line is JSON that gives the text back (bar the replaced byte).
    const nlohmann::json row = nlohmann::json::parse(line);
    // A byte replaced by U+FFFD cannot be got back, so that case is checked by its bytes alone.
    if (c.field.find('\xE9') == std::string::npos) {
      EXPECT_EQ(row["k"], c.field);
    }
  }
}

// Keys are escaped in header, apart from the field values, so they need a test of their own.
TEST(JsonlResults, KeysAreEscapedToo) {
  const nlohmann::json row = nlohmann::json::parse(written({"odd \"key\"", "x,y"}, {{{"1", "2"}, nullptr}}, "s"));
  EXPECT_EQ(row["odd \"key\""], "1");
  EXPECT_EQ(row["x,y"], "2");
}

}  // namespace
