#include "basin/points_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/memory_devices.h"

namespace {

TEST(ParseCoordinate, TakesFiniteDecimalsOnly) {
  struct Case {
    const char* text;
    bool taken;
    double want;
  };
  constexpr Case cases[] = {
      {"12.5", true, 12.5}, {" 12.5\t", true, 12.5}, {"+7", true, 7},    {"-0.25", true, -0.25}, {"1e3", true, 1000},
      {".5", true, 0.5},    {"5.", true, 5},         {"", false, 0},     {"  ", false, 0},       {"1,5", false, 0},
      {"inf", false, 0},    {"nan", false, 0},       {"-inf", false, 0}, {"0x10", false, 0},     {"1e", false, 0},
      {"+-1", false, 0},    {"1e999", false, 0},     {"12 m", false, 0}, {"+", false, 0},        {"-", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(parse_coordinate(c.text, value), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(value, c.want) << c.text;
    }
  }
}

struct Read {
  std::vector<point_row> rows;
  std::vector<std::string> ids;
  std::vector<std::string> coordinates;  // "x_text y_text", as read
  record_status ended;
  std::string message;
  long line;
};

Read read_all(const std::string& bytes, char delimiter = ',') {
  memory_input input(bytes, 3);  // pieces of three bytes: records cross reads
  points_reader reader(input, delimiter);
  Read read;
  point_row row;
  for (;;) {
    read.ended = reader.next(row);
    if (read.ended != record_status::record) break;
    read.ids.emplace_back(row.site_id);
    read.coordinates.push_back(std::string(row.x_text) + " " + std::string(row.y_text));
    read.rows.push_back(row);
  }
  read.message = reader.error_message();
  read.line = reader.error_line();
  return read;
}

TEST(PointsReader, ReadsEachRowAndRefusesBadOnesAlone) {
  const Read read = read_all(
      "note, Y ,SITE_ID,x\n"
      "a,1200,A,500.5\n"
      "\n"
      ",,,\n"
      "b,1200,B,east\n"
      "c,,C,\n"
      "d,1\n"
      "e,\"7\",\"E, upper\",8\n");
  EXPECT_EQ(read.ended, record_status::end);
  ASSERT_EQ(read.rows.size(), 5u);
  EXPECT_EQ(read.ids[0], "A");
  EXPECT_EQ(read.rows[0].x, 500.5);
  EXPECT_EQ(read.rows[0].y, 1200);
  EXPECT_EQ(read.rows[0].refusal, "");
  EXPECT_EQ(read.rows[0].line, 2);
  EXPECT_EQ(read.rows[1].refusal, "x \"east\" is not a number");
  EXPECT_EQ(read.coordinates[1], "east 1200");
  EXPECT_EQ(read.coordinates[3], " 1");  // the short row has y (column 2), not x
  EXPECT_EQ(read.rows[1].line, 5);
  EXPECT_EQ(read.rows[2].refusal, "x is empty; y is empty");
  EXPECT_EQ(read.rows[3].refusal, "row has 2 fields, the header has 4");
  EXPECT_EQ(read.ids[4], "E, upper");
  EXPECT_EQ(read.rows[4].x, 8);
  EXPECT_EQ(read.rows[4].y, 7);
}

TEST(PointsReader, FileErrors) {
  struct Case {
    std::string bytes;
    const char* message;
    long line;
  };
  const Case cases[] = {
      {"", "no header row: the input is empty", 1},
      {",,\n", "no header row: the input has only empty rows", 1},
      {"x,y\n1,2\n", "the header lacks the column site_id; it has the columns \"x\", \"y\"", 1},
      {"\nid,east\n", "the header lacks the columns site_id, x, y; it has the columns \"id\", \"east\"", 2},
      {"site_id,x,y,X\n",
       "columns \"x\" and \"X\" are the same name (names match ignoring case and the blanks around them)", 1},
      {"site_id,x,y,note,note\n", "column \"note\" appears twice in the header", 1},
      {"site_id;x;y\n",
       "the header lacks the columns site_id, x, y; it has the column \"site_id;x;y\"; --delimiter ';' "
       "would find them",
       1},
      {"site_id,x,y\nA,1,\"2\n", "unterminated quote: the quoted field that opens here never closes", 2},
      {std::string("site_id,x,y\nA,1,2\0\n", 19), "a NUL byte: the file is not text (CSV has no NUL bytes)", 2},
  };
  for (const Case& c : cases) {
    const Read read = read_all(c.bytes);
    EXPECT_EQ(read.ended, record_status::file_error) << c.bytes;
    EXPECT_EQ(read.message, c.message) << c.bytes;
    EXPECT_EQ(read.line, c.line) << c.bytes;
  }
  const Read tabs = read_all("site_id\tx\ty\nA\t1\t2\n", '\t');
  ASSERT_EQ(tabs.rows.size(), 1u);
  EXPECT_EQ(tabs.rows[0].y, 2);
}

TEST(PointsReader, ColumnsNamedByTheCommandLineAndTheRowLimit) {
  points_mapping mapping;
  ASSERT_EQ(mapping.take("x=Easting"), "");
  ASSERT_EQ(mapping.take("y=NORTHING"), "");
  memory_input input("Site_ID,easting,northing,x\nA,1,2,9\nB,3," + std::string(40, '4') + ",9\n", 3);
  points_reader reader(input, ',', &mapping, 32);
  point_row row;
  ASSERT_EQ(reader.next(row), record_status::record);
  EXPECT_EQ(row.x, 1);
  EXPECT_EQ(row.y, 2);
  EXPECT_EQ(reader.next(row), record_status::file_error);
  EXPECT_EQ(reader.error_message(), "a row longer than 32 bytes starts on this line (--max-line sets that limit)");
  EXPECT_EQ(reader.error_line(), 3);
}

// The other columns come with each row, in the file's order, as read;
// one under a role's own name is dropped when that role is read from
// another column, and a reserved name is refused.
TEST(PointsReader, OtherColumnsComeWithEachRow) {
  struct Case {
    const char* bytes;
    const char* mapped;  // --column, or empty
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> extras;
  };
  const Case cases[] = {
      {"river,site_id,x,y,gauge\nAvon,A,1,2,\"G, 1\"\nUsk,B,3\n",
       "",
       {"river", "gauge"},
       {{"Avon", "G, 1"}, {"Usk", ""}}},
      {"site_id,easting,y,x\nA,1,2,9\n", "x=Easting", {}, {{}}},
      {"site_id,x,y\nA,1,2\n", "", {}, {{}}},
  };
  for (const Case& c : cases) {
    points_mapping mapping;
    if (*c.mapped != '\0') {
      ASSERT_EQ(mapping.take(c.mapped), "");
    }
    memory_input input(c.bytes, 5);
    points_reader reader(input, ',', &mapping);
    point_row row;
    std::vector<std::vector<std::string>> extras;
    EXPECT_FALSE(reader.header_read());
    while (reader.next(row) == record_status::record) extras.emplace_back(row.extras.begin(), row.extras.end());
    EXPECT_TRUE(reader.header_read()) << c.bytes;
    EXPECT_EQ(reader.extra_names(), c.names) << c.bytes;
    EXPECT_EQ(extras, c.extras) << c.bytes;
  }
  constexpr std::string_view reserved[] = {"area", "note"};
  memory_input input("site_id,x,y,Note\nA,1,2,n\n", 5);
  points_reader reader(input, ',', nullptr, csv_reader::default_max_record, reserved);
  point_row row;
  EXPECT_EQ(reader.next(row), record_status::file_error);
  EXPECT_EQ(reader.error_message(), "column \"Note\" is the name of a result column");
  EXPECT_FALSE(reader.header_read());
}

}  // namespace
