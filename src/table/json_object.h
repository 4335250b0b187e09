#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/file_problem.h"

// One JSON object of a site's fields (RFC 8259 text, UTF-8): its keys and
// its values as text, for every reader of sites in JSON (a JSON Lines line,
// an item posted to the service), so that the same object reads the same
// wherever it comes from.
//
// - A value is a string (its text, escapes decoded), a number (its text as
//   written: 100.5, 1e3, 1e999: what it is worth is the estimate's to
//   judge), null (empty), true or false (that text).
// - An object or an array as a value is kept as its JSON text and refuses
//   the site (refusal()); it may nest max_depth deep, no deeper.
// - Text that is not JSON, and bytes that are not UTF-8 in a string, are a
//   fault: why, and at which byte.
//
//   {"site_id":"A","area":1e999,"precip":null}
//        -> site_id "A" (string), area "1e999" (number), precip "" (null)
//   {"area":[1,2],"slope":{}}
//        -> area "[1,2]", slope "{}" (nested); refusal:
//           key "area" holds an array, not a string, number or null
//   {"a":1,}  -> fault: a key that is not a string, at offset 7 (its 8th byte)
//   [1]       -> fault: not_object
//
// Keys given twice are both kept, in their order: the reader of the object
// knows which keys it takes, and refuses the second with
// append_key_twice().

enum class json_value_kind : unsigned char { string, number, null, boolean, nested };

// Why an object could not be read, and where.
struct [[nodiscard]] json_fault {
  file_problem problem = file_problem::none;  // not_json, nested_too_deep or too_many_keys
  bool not_object = false;                    // the text there is no object at all
  std::string_view why;                       // "a key that is not a string", ...
  std::size_t at = 0;                         // the offset in the text where it breaks
  bool faulty() const { return problem != file_problem::none; }
};

class json_object {
 public:
  // Objects or arrays inside a value nest at most this deep.
  static constexpr int max_depth = 64;

  // Reads the object that begins at `at` in `text`, after any blanks; `at`
  // then stands just past its closing brace (or where it breaks). More than
  // `max_keys` keys is a fault (too_many_keys); the keys read before it
  // stay, the last of them counted as the one too many.
  bool read(std::string_view text, std::size_t& at, std::size_t max_keys);
  // Checks the JSON value at `at` (after any blanks), of any kind, and
  // steps past it: for what is not an object where an object is wanted.
  bool skip_value(std::string_view text, std::size_t& at);
  // Room for `bytes` of keys and values (a line's length: what it decodes to
  // is never longer), but never more than `most`, so that a long line is
  // not copied as the room grows.
  void make_room(std::size_t bytes, std::size_t most);

  std::size_t size() const { return members_.size(); }
  std::string_view key(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : members_[i - 1].value_end;
    return {text_.data() + begin, members_[i].key_end - begin};
  }
  std::string_view value(std::size_t i) const {
    return {text_.data() + members_[i].key_end, members_[i].value_end - members_[i].key_end};
  }
  json_value_kind kind(std::size_t i) const { return members_[i].kind; }
  // Why the object is no site: its first nested value, or empty.
  const std::string& refusal() const { return refusal_; }
  const json_fault& fault() const { return fault_; }

 private:
  struct member {
    std::size_t key_end;    // in text_: the key ends here...
    std::size_t value_end;  // ...and its value here
    json_value_kind kind;
  };
  friend class json_object_parser;  // json_object.cc: the parsing itself

  // The keys and values, decoded, one after the other.
  std::string text_;
  std::vector<member> members_;
  std::string refusal_;
  json_fault fault_;
};

// The refusal of a key given a second time in one object, after `into`:
//   append_key_twice(s, "area") -> s + "key \"area\" appears twice in the object"
void append_key_twice(std::string& into, std::string_view key);
