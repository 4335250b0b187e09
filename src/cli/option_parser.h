#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One reader for the words of every command (batch, ranges, gage, serve,
// basin). Each command declares its options as a table: the name, a short
// alias, the value's name in the usage line (none for a flag) and the
// function that stores the value where the command keeps it. Reading a
// command line is then the same for all of them, and so is the wording of
// each fault: "COMMAND: OPTION: why", the option named as it was typed.
//
//   struct words { int jobs = 0; bool quick = false; std::string_view file; };
//   constexpr option<words> table[] = {
//       {"--jobs", "-j", "N", [](words& w, std::string_view v) { return take_jobs(w.jobs, v); }},
//       {"--quick", "", "", [](words& w, std::string_view) { w.quick = true; return std::string(); }},
//   };
//   constexpr command_table<words> command{"batch", table, "Usage: q7est batch [-j N] [--quick] [FILE]",
//                                          one_operand<words, &words::file>};
//   read_options(command, {"-j", "4", "a.csv"}, w)    -> {}, w.jobs 4, w.file "a.csv"
//   read_options(command, {"--jobs=4"}, w)            -> {}, w.jobs 4
//   read_options(command, {"--", "-j"}, w)            -> {}, w.file "-j" ("--" ends the options)
//   read_options(command, {"-j", "0"}, w)             -> "batch: -j: \"0\" is not ..." (take_jobs's why)
//   read_options(command, {"-j"}, w)                  -> "batch: -j: a value is missing"
//   read_options(command, {"--jobs="}, w)             -> "batch: --jobs: a value is missing"
//   read_options(command, {"-j", "1", "--jobs", "2"}) -> "batch: --jobs: given twice"
//   read_options(command, {"--quick=yes"}, w)         -> "batch: --quick: takes no value"
//   read_options(command, {"--job", "4"}, w)          -> "batch: --job: unknown option; did you mean --jobs?"
//   read_options(command, {"a.csv", "b.csv"}, w)      -> "batch: b.csv: unexpected argument (a.csv is the FILE)"
//   read_options(command, {"--help", "--frob"}, w)    -> help
//   read_options(command, {"--help", "-j", "0"}, w)   -> the fault of -j
//
// A value is the next word, whatever it looks like, or what follows '='
// in the same word. Options are whole words: no clusters of short options.
// --help (-h) is every command's. A fault of a known option (its value
// missing or not allowed, the option given twice) is reported even with
// --help; an unknown option or a word too many is not, since a user who
// asks for help on a half-typed line wants the help. Between faults of the
// same kind the first word's is reported, and the words after an unknown
// option are read on (so that its value is not reported as a FILE too).

// Why a value cannot be stored, in words that follow "OPTION: "; empty when
// it was stored. A flag's store gets an empty value.
template <class Target>
using option_store = std::string (*)(Target& target, std::string_view value);

template <class Target>
struct option {
  std::string_view name;   // "--jobs"
  std::string_view alias;  // "-j", or empty
  std::string_view value;  // the value as the usage line names it, "N"; empty for a flag
  option_store<Target> store;
  bool repeatable = false;  // may be given more than once (--column); a flag always may
};

template <class Target>
struct command_table {
  std::string_view command;  // "batch"
  std::span<const option<Target>> options;
  std::string_view usage;                  // the usage line written after a fault
  option_store<Target> operand = nullptr;  // a word that is no option (FILE); null: none taken
};

struct [[nodiscard]] options_read {
  bool help = false;
  std::string fault;  // "batch: -j: ...", or empty
  bool faulty() const { return !fault.empty(); }
};

// The name among `names` worth suggesting for one typed amiss: the only
// one that the typed name begins (two letters or more after the dashes),
// else the nearest within two edits (edit_distance) and within a third of
// the typed letters; empty when there is none.
//   nearest_name("--delim", {"--delimiter", "--format"}) -> "--delimiter"
//   nearest_name("--fromat", {"--delimiter", "--format"}) -> "--format"
//   nearest_name("bach", {"basin", "batch", "gage"})      -> "batch"
//   nearest_name("--frobnicate", ...)                     -> ""
std::string_view nearest_name(std::string_view typed, std::span<const std::string_view> names);

// Edits (change, insert, drop, swap of neighbours) from one word to another.
//   edit_distance("bach", "batch") -> 1   edit_distance("--fromat", "--format") -> 1
std::size_t edit_distance(std::string_view a, std::string_view b);

// Why a word that is no option of the command is refused, suggesting the
// nearest option (or command) when there is one.
//   unknown_word("option", "--delimiter") -> "unknown option; did you mean --delimiter?"
//   unknown_word("command", "")           -> "unknown command"
std::string unknown_word(std::string_view what, std::string_view suggestion);

// "COMMAND: WORD: why", or "WORD: why" for the program's own words; an
// empty word is shown as "".
//   with_command("batch", "-j", "a value is missing") -> "batch: -j: a value is missing"
//   with_command("", "", "unknown command")           -> "\"\": unknown command"
std::string with_command(std::string_view command, std::string_view word, std::string_view why);

// A word that names an option: "-" alone is standard input, "" a FILE.
inline bool is_option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Reads the words after the command's name.
template <class Target>
options_read read_options(const command_table<Target>& table, std::span<const char* const> words, Target& target);

// The operand store of a command that takes one FILE, into `Target::*field`
// (which starts as a null view: no FILE yet).
template <class Target, std::string_view Target::*field>
std::string one_operand(Target& target, std::string_view word) {
  if ((target.*field).data() != nullptr) return "unexpected argument (" + std::string(target.*field) + " is the FILE)";
  target.*field = word;
  return {};
}

// ---- the reader itself

namespace option_parser_detail {

// The faults of one reading: a known option's beats --help, an unknown
// word's does not.
struct faults {
  std::string of_value;
  std::string of_word;
  void value(std::string text) {
    if (of_value.empty()) of_value = std::move(text);
  }
  void word(std::string text) {
    if (of_word.empty()) of_word = std::move(text);
  }
};

}  // namespace option_parser_detail

template <class Target>
options_read read_options(const command_table<Target>& table, std::span<const char* const> words, Target& target) {
  option_parser_detail::faults faults;
  options_read read;
  std::vector<bool> given(table.options.size(), false);
  bool options_end = false;  // after "--"
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!options_end && word == "--") {
      options_end = true;
    } else if (options_end || !is_option_word(word)) {
      const std::string why = table.operand ? table.operand(target, word) : "unexpected argument";
      if (!why.empty()) faults.word(with_command(table.command, word, why));
    } else if (word == "--help" || word == "-h") {
      read.help = true;
    } else if (word.starts_with("--help=") || word.starts_with("-h=")) {
      faults.word(with_command(table.command, word.substr(0, word.find('=')), "takes no value"));
    } else {
      const std::size_t equals = word.find('=');
      const std::string_view typed = word.substr(0, equals);
      std::size_t at = 0;
      while (at < table.options.size() && typed != table.options[at].name && typed != table.options[at].alias) ++at;
      if (at == table.options.size()) {
        std::vector<std::string_view> names;
        for (const option<Target>& known : table.options) names.push_back(known.name);
        faults.word(with_command(table.command, typed, unknown_word("option", nearest_name(typed, names))));
        continue;
      }
      const option<Target>& known = table.options[at];
      std::string_view value;
      std::string why;
      if (known.value.empty()) {
        if (equals != std::string_view::npos) why = "takes no value";
      } else if (equals != std::string_view::npos ? equals + 1 == word.size() : i + 1 == words.size()) {
        why = "a value is missing";
      } else {
        value = equals != std::string_view::npos ? word.substr(equals + 1) : std::string_view(words[++i]);
        if (given[at] && !known.repeatable) why = "given twice";
      }
      given[at] = true;
      if (why.empty()) why = known.store(target, value);
      if (!why.empty()) faults.value(with_command(table.command, typed, why));
    }
  }
  if (!faults.of_value.empty()) {
    read.help = false;
    read.fault = std::move(faults.of_value);
  } else if (!read.help) {
    read.fault = std::move(faults.of_word);
  }
  return read;
}
