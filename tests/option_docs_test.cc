// Each command's table of options against what documents it: its --help
// text, its usage line and its section of the man page. An option added to
// a table and not documented fails here, and so does one documented that
// no table has.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_options.h"
#include "basin/map_options.h"
#include "network/network_options.h"
#include "cli/batch_options.h"
#include "cli/command_line.h"
#include "cli/gage_options.h"
#include "cli/serve_options.h"

namespace {

// What the checks need of a table: each option's name, alias and value.
struct documented {
  std::string_view name;
  std::string_view alias;
  std::string_view value;
};

template <class Target>
std::vector<documented> names_of(std::span<const option<Target>> table) {
  std::vector<documented> names;
  for (const option<Target>& o : table) names.push_back({o.name, o.alias, o.value});
  return names;
}

struct command_docs {
  std::string_view command;
  std::vector<documented> options;
  std::string_view help;
  std::string_view usage;
  std::string_view man_section;  // ".SH BATCH MODE"
};

std::vector<command_docs> all_commands() {
  return {
      {"batch", names_of(batch_option_table), batch_help, batch_usage, ".SH BATCH MODE"},
      {"ranges", names_of(ranges_option_table), ranges_help, ranges_usage, ".SH RANGES"},
      {"gage", names_of(gage_option_table), gage_help, gage_usage, ".SH GAUGED SITES"},
      // serve's own options and, with --dem, the map's (basin/map_options.h).
      {"serve", names_of(map_option_table()), serve_help, serve_usage, ".SH WEB PAGE AND SERVICE"},
      {"basin", names_of(basin_option_table), basin_help, basin_usage, ".SH BASIN"},
      // the basin command's options for a network, and its own.
      {"network", names_of(network_option_table()), network_help, network_usage, ".SH STREAM NETWORK"},
  };
}

// `word` in `text` as a whole word: not inside a longer option name.
bool has_word(std::string_view text, std::string_view word) {
  const auto part_of_name = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !part_of_name(text[at - 1]);
    const std::size_t end = at + word.size();
    if (starts && (end == text.size() || !part_of_name(text[end]))) return true;
  }
  return false;
}

// The option names a text shows: each word that starts with "--" (or is
// one of the short aliases), cut at '=' and at what cannot be in a name.
std::set<std::string> option_words(std::string_view text) {
  std::set<std::string> words;
  for (std::size_t at = text.find("--"); at != std::string_view::npos; at = text.find("--", at + 2)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '[' && text[at - 1] != ',' && text[at - 1] != '(') continue;
    std::size_t end = at + 2;
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= '0' && text[end] <= '9') || text[end] == '-')) {
      ++end;
    }
    if (end > at + 2) words.emplace(text.substr(at, end - at));
  }
  return words;
}

std::string man_page() {
  std::ifstream file(std::string(Q7EST_SOURCE_DIR) + "/man/q7est.1");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The man page's section, with roff's "\-" read as "-".
std::string man_section(const std::string& page, std::string_view heading) {
  const std::size_t start = page.find(std::string(heading) + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::string text = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    plain += text[i];
  }
  return plain;
}

TEST(OptionDocs, EveryOptionOfATableIsDocumented) {
  const std::string page = man_page();
  ASSERT_FALSE(page.empty());
  for (const command_docs& c : all_commands()) {
    const std::string man = man_section(page, c.man_section);
    ASSERT_FALSE(man.empty()) << c.man_section;
    for (const documented& o : c.options) {
      SCOPED_TRACE(std::string(c.command) + " " + std::string(o.name));
      EXPECT_TRUE(has_word(c.help, o.name)) << "not in --help";
      EXPECT_TRUE(has_word(man, o.name)) << "not in the man page's " << c.man_section;
      // The usage line names each option by its name or its alias, with its value.
      std::string by_name(o.name), by_alias(o.alias);
      if (!o.value.empty()) {
        by_name += " " + std::string(o.value);
        by_alias += " " + std::string(o.value);
      }
      EXPECT_TRUE(has_word(c.usage, by_name) || (!o.alias.empty() && has_word(c.usage, by_alias)))
          << "not in the usage line as " << by_name;
      if (!o.alias.empty()) {
        EXPECT_TRUE(has_word(c.help, std::string(o.alias) + "," + std::string(o.name))) << "alias not in --help";
        EXPECT_TRUE(has_word(man, o.alias)) << "alias not in the man page";
      }
    }
  }
}

TEST(OptionDocs, EveryOptionDocumentedIsInItsTable) {
  for (const command_docs& c : all_commands()) {
    std::set<std::string> known = {"--help"};
    for (const documented& o : c.options) known.emplace(o.name);
    for (const std::string_view text : {c.help, c.usage}) {
      for (const std::string& word : option_words(text)) {
        EXPECT_TRUE(known.count(word) == 1) << c.command << ": " << word << " is documented, not in the table";
      }
    }
  }
}

// The program's usage line shows the batch's options in full, and names
// every command.
TEST(OptionDocs, TheProgramUsageLineShowsTheBatch) {
  for (const option<batch_words>& o : batch_option_table) {
    const std::string shown =
        std::string(o.alias.empty() ? o.name : o.alias) + (o.value.empty() ? "" : " ") + std::string(o.value);
    EXPECT_TRUE(has_word(program_usage, shown)) << shown;
  }
  for (const command_docs& c : all_commands()) {
    EXPECT_TRUE(has_word(program_usage, c.command)) << c.command;
    EXPECT_TRUE(has_word(program_help, c.command)) << c.command;
  }
}

// q7est sends `serve` to q7est-basin on a word of the map's options: those
// are exactly the options the map's table adds to serve's.
TEST(OptionDocs, TheMapsWordsAreTheOptionsItAdds) {
  std::set<std::string_view> added;
  for (const option<map_request>& o : map_option_table()) added.insert(o.name);
  for (const option<server_settings>& o : serve_option_table) added.erase(o.name);
  const std::set<std::string_view> routed(std::begin(map_option_names), std::end(map_option_names));
  EXPECT_EQ(added, routed);
  for (const std::string_view name : routed) {
    EXPECT_TRUE(is_map_word(name)) << name;
    EXPECT_TRUE(is_map_word(std::string(name) + "=x")) << name;
  }
  for (const option<server_settings>& o : serve_option_table) EXPECT_FALSE(is_map_word(o.name)) << o.name;
}

}  // namespace
