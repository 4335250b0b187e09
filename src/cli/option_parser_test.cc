#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A command of the kinds of option there are: a valued one with an alias
// whose store can refuse, a flag, a repeatable one, and one FILE.
struct words {
  std::string_view file;
  int jobs = 0;
  bool quick = false;
  std::vector<std::string> tags;
  std::string name;
};

std::string take_jobs(words& w, std::string_view value) {
  if (value != "1" && value != "2" && value != "4") return "\"" + std::string(value) + "\" is not 1, 2 or 4";
  w.jobs = value[0] - '0';
  return {};
}

constexpr option<words> table[] = {
    {"--jobs", "-j", "N", take_jobs},
    {"--quick", "", "",
     [](words& w, std::string_view) {
       w.quick = true;
       return std::string();
     }},
    {"--tag", "", "TAG",
     [](words& w, std::string_view v) {
       w.tags.emplace_back(v);
       return std::string();
     },
     true},
    {"--name", "", "NAME",
     [](words& w, std::string_view v) {
       w.name = v;
       return std::string();
     }},
};

constexpr command_table<words> command{"try", table, "Usage: q7est try [-j N] [--quick] [--tag TAG]... [FILE]",
                                       one_operand<words, &words::file>};
constexpr command_table<words> no_file{"bare", table, "Usage: q7est bare"};

struct Case {
  std::vector<const char*> typed;
  std::string fault;  // empty: read
  bool help = false;
  int jobs = 0;
  std::string file = "";
  bool quick = false;
  std::size_t tags = 0;
  std::string name = "";
};

const Case cases[] = {
    // Values: the next word, or after '='; an empty one after '=' is missing.
    {{"-j", "4"}, "", false, 4},
    {{"--jobs=2", "a.csv"}, "", false, 2, "a.csv"},
    {{"-j=1"}, "", false, 1},
    {{"--name", "--quick"}, "", false, 0, "", false, 0, "--quick"},
    {{"--name", "-"}, "", false, 0, "", false, 0, "-"},
    {{"--name=a=b"}, "", false, 0, "", false, 0, "a=b"},
    {{"--name", ""}, "", false, 0, "", false, 0, ""},
    {{"-j"}, "try: -j: a value is missing"},
    {{"--jobs="}, "try: --jobs: a value is missing"},
    {{"a.csv", "--name"}, "try: --name: a value is missing"},
    // The store's refusal, the option named as typed.
    {{"-j", "3"}, "try: -j: \"3\" is not 1, 2 or 4"},
    {{"--jobs", "0"}, "try: --jobs: \"0\" is not 1, 2 or 4"},
    // Given twice: the second as typed; flags and repeatable options may.
    {{"-j", "1", "--jobs", "2"}, "try: --jobs: given twice"},
    {{"--jobs", "1", "-j", "1"}, "try: -j: given twice"},
    {{"--quick", "--quick"}, "", false, 0, "", true},
    {{"--tag", "a", "--tag=b", "--tag", "c"}, "", false, 0, "", false, 3},
    {{"--quick=yes"}, "try: --quick: takes no value"},
    {{"--help=1"}, "try: --help: takes no value"},
    // Words that are no option: the FILE, "-" among them; "--" ends the options.
    {{"-"}, "", false, 0, "-"},
    {{"--", "-j"}, "", false, 0, "-j"},
    {{"--", "--"}, "", false, 0, "--"},
    {{"a.csv", "b.csv"}, "try: b.csv: unexpected argument (a.csv is the FILE)"},
    // Unknown options, with the nearest known one.
    {{"--frobnicate"}, "try: --frobnicate: unknown option"},
    {{"--jbos", "1"}, "try: --jbos: unknown option; did you mean --jobs?"},
    {{"--qu"}, "try: --qu: unknown option; did you mean --quick?"},
    {{"--quik=1"}, "try: --quik: unknown option; did you mean --quick?"},
    {{"-J", "1"}, "try: -J: unknown option"},
    {{"-jx"}, "try: -jx: unknown option"},
    // The order of faults: a known option's first, then --help, then unknown words.
    {{"--help"}, "", true},
    {{"-h", "a.csv"}, "", true, 0, "a.csv"},
    {{"--frobnicate", "--help"}, "", true},
    {{"a.csv", "b.csv", "-h"}, "", true, 0, "a.csv"},
    {{"--help", "-j", "3"}, "try: -j: \"3\" is not 1, 2 or 4"},
    {{"--frobnicate", "-j", "3"}, "try: -j: \"3\" is not 1, 2 or 4"},
    {{"-j", "3", "--jobs", "5"}, "try: -j: \"3\" is not 1, 2 or 4"},
    {{"--frob", "--zap"}, "try: --frob: unknown option"},
    // The word after an unknown option is read as a FILE, never reported.
    {{"--delim", ";", "f.csv"}, "try: --delim: unknown option"},
};

TEST(ReadOptions, EachCase) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.typed.begin(), c.typed.end())));
    words w;
    const options_read read = read_options(command, std::span<const char* const>(c.typed), w);
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_EQ(read.help, c.help);
    if (!c.fault.empty()) continue;
    EXPECT_EQ(w.jobs, c.jobs);
    EXPECT_EQ(std::string(w.file), c.file);
    EXPECT_EQ(w.quick, c.quick);
    EXPECT_EQ(w.tags.size(), c.tags);
    EXPECT_EQ(w.name, c.name);
  }
}

TEST(ReadOptions, ACommandWithoutOperands) {
  const std::vector<std::vector<const char*>> typed = {{"a.csv"}, {"-j", "1", "x"}, {"--", "-j"}};
  const std::string faults[] = {"bare: a.csv: unexpected argument", "bare: x: unexpected argument",
                                "bare: -j: unexpected argument"};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    words w;
    EXPECT_EQ(read_options(no_file, std::span<const char* const>(typed[i]), w).fault, faults[i]);
  }
}

TEST(EditDistance, EachCase) {
  struct Pair {
    std::string_view a, b;
    std::size_t distance;
  };
  constexpr Pair pairs[] = {
      {"", "", 0},           {"batch", "batch", 0},       {"bach", "batch", 1}, {"batch", "bach", 1},
      {"bacth", "batch", 1}, {"--fromat", "--format", 1}, {"", "gage", 4},      {"gage", "", 4},
      {"gage", "gauge", 1},  {"ranges", "rnages", 1},     {"abc", "cba", 2},    {"kitten", "sitting", 3},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(edit_distance(p.a, p.b), p.distance) << p.a << " " << p.b;
  }
}

TEST(NearestName, EachCase) {
  constexpr std::array<std::string_view, 5> commands = {"basin", "batch", "gage", "ranges", "serve"};
  constexpr std::array<std::string_view, 4> options = {"--delimiter", "--decimal-comma", "--format", "-o"};
  struct Near {
    std::string_view typed;
    bool among_commands;
    std::string_view want;
  };
  constexpr Near nears[] = {
      {"bach", true, "batch"},
      {"batc", true, "batch"},
      {"bsain", true, "basin"},
      {"serv", true, "serve"},
      {"range", true, "ranges"},
      {"gag", true, "gage"},
      {"b", true, ""},
      {"ba", true, ""},
      {"dialogue", true, ""},
      {"x", true, ""},
      {"", true, ""},
      {"batch", true, "batch"},
      {"--delim", false, "--delimiter"},
      {"--de", false, ""},
      {"--dec", false, "--decimal-comma"},
      {"--fromat", false, "--format"},
      {"--formats", false, "--format"},
      {"-x", false, ""},
      {"--frobnicate", false, ""},
      {"--", false, ""},
  };
  for (const Near& n : nears) {
    const std::string_view got = n.among_commands ? nearest_name(n.typed, commands) : nearest_name(n.typed, options);
    EXPECT_EQ(got, n.want) << n.typed;
  }
}

}  // namespace
