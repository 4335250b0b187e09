/*
 * Runs json_object over short literal texts and compares what it read, where it stopped and the
 * fault it reports for bad text. The position `at` goes in as the place to start and comes out as
 * the place reached, so the tests check it along with the result. Good reads are compared through
 * a copied list of members, bad ones through tables of cases that each get a fresh object.
 */
#include "table/json_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Member {
  std::string key;
  std::string value;
  json_value_kind kind;
  // The kind takes part in the comparison, so a null and an empty string, both with the value "",
  // still count as different members.
  bool operator==(const Member&) const = default;
};

std::vector<Member> members_of(const json_object& object) {
  std::vector<Member> out;
  for (std::size_t i = 0; i < object.size(); ++i) {
    out.push_back({std::string(object.key(i)), std::string(object.value(i)), object.kind(i)});
  }
  return out;
}

using kind = json_value_kind;

TEST(JsonObject, EachValueWithItsKind) {
  json_object object;
  const std::string text = R"(  {"s":"a\tb","n":-1.5E+3,"z":null,"t":true,"f":false,"o":{"x":[1]},"a":[],"s":""} tail)";
  std::size_t at = 0;
  ASSERT_TRUE(object.read(text, at, 100));
  EXPECT_EQ(members_of(object), (std::vector<Member>{{"s", "a\tb", kind::string},
                                                     {"n", "-1.5E+3", kind::number},
                                                     {"z", "", kind::null},
                                                     {"t", "true", kind::boolean},
                                                     {"f", "false", kind::boolean},
                                                     {"o", R"({"x":[1]})", kind::nested},
                                                     {"a", "[]", kind::nested},
                                                     {"s", "", kind::string}}));
  // The first nested value is the reason; a key twice is the reader's to judge.
  EXPECT_EQ(object.refusal(), "key \"o\" holds an object, not a string, number or null");
  // The read stops right behind the closing brace: neither the blank nor the text after it is
  // consumed or refused.
  EXPECT_EQ(text.substr(at), " tail");
}

TEST(JsonObject, ReadsOneAfterAnotherFromWhereTheLastEnded) {
  json_object object;
  const std::string text = R"([{"a":1} , {"b":"2"}])";
  std::size_t at = 1;
  ASSERT_TRUE(object.read(text, at, 100));
  EXPECT_EQ(members_of(object), (std::vector<Member>{{"a", "1", kind::number}}));
  // Bytes 1 to 7 are {"a":1}, so the read stops at 8, the blank before the comma.
  EXPECT_EQ(at, 8u);
  // Steps over that blank and the comma to 10, the blank before the second object, which read()
  // skips itself.
  at += 2;
  ASSERT_TRUE(object.read(text, at, 100));
  EXPECT_EQ(members_of(object), (std::vector<Member>{{"b", "2", kind::string}}));
  EXPECT_EQ(object.refusal(), "");
  EXPECT_EQ(text.substr(at), "]");
}

// Each case is read with room for two keys. In the last, `at` is 16, the colon after "c", as the
// third key is read before it is refused. In the nested one it is 68: five bytes of {"a": and then
// 63 brackets that were still allowed.
TEST(JsonObject, FaultsSayWhyAndWhere) {
  const struct {
    std::string text;
    file_problem problem;
    bool not_object;
    std::string why;
    std::size_t at;
  } cases[] = {
      {" [1]", file_problem::not_json, true, "", 1},
      {"", file_problem::not_json, true, "", 0},
      {R"({"a":1 "b":2})", file_problem::not_json, false, "an object without a comma or a closing brace", 7},
      {R"({"a":)", file_problem::not_json, false, "a value missing at the end of the line", 5},
      {R"({"a":[1,)", file_problem::not_json, false, "a value missing at the end of the line", 8},
      {R"({"a":{"b" 1}})", file_problem::not_json, false, "an object key without a colon after it", 10},
      {R"({"a":"\u00")", file_problem::not_json, false, "a \\u escape without four hex digits", 8},
      {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", file_problem::nested_too_deep, false,
       "objects or arrays nested too deep", 68},
      {R"({"a":1,"b":2,"c":3})", file_problem::too_many_keys, false, "too many keys", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    json_object object;
    std::size_t at = 0;
    EXPECT_FALSE(object.read(c.text, at, 2));
    EXPECT_EQ(object.fault().problem, c.problem);
    EXPECT_EQ(object.fault().not_object, c.not_object);
    EXPECT_EQ(object.fault().why, c.why);
    EXPECT_EQ(object.fault().at, c.at);
  }
}

TEST(JsonObject, NestsUpToItsDepth) {
  // The object itself, then 63 more: the deepest that reads.
  json_object object;
  const std::string deepest = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
  std::size_t at = 0;
  EXPECT_TRUE(object.read(deepest, at, 2));
  EXPECT_EQ(at, deepest.size());
}

// A good value ends right behind its last byte, so " 3 ," stops at 2. A bad one stops at the
// fault: [1,] at 3, the bracket where a value must stand, and nul at 0, the start of the word.
TEST(JsonObject, SkipsAValueOfAnyKind) {
  const struct {
    std::string text;
    bool good;
    std::size_t at;  // where it stops
  } cases[] = {
      {" 3 ,", true, 2},      {"\"x\\\"y\"]", true, 6}, {"null", true, 4},  {"[1,{\"a\":[]}] x", true, 12},
      {"true", true, 4},      {"nul", false, 0},        {"[1,]", false, 3}, {"\xFF", false, 0},
      {"\"\xFF\"", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    json_object object;
    std::size_t at = 0;
    EXPECT_EQ(object.skip_value(c.text, at), c.good);
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(object.fault().faulty(), !c.good);
  }
}

}  // namespace
