/*
 * Parses one JSON object in a single forward pass, decoding keys and values back to back into one
 * string while a list of end offsets tells them apart. json_object clears its state and hands the
 * text to json_object_parser, which walks the top-level members and leaves the grammar of strings,
 * numbers and nested values to json_text. Both write into the same text_, so whatever is only
 * checked has to be cut off again before the next offset is taken. The first failure stops the
 * parse and becomes the object's fault, with the offset reached.
 */
#include "table/json_object.h"

#include <algorithm>
#include <cstdint>

#include "table/string_room.h"
#include "table/utf8.h"

namespace {

// json_object_parser::fail compares the reason with this text to choose the problem, so the depth
// check must report exactly this constant.
constexpr std::string_view nested_too_deep = "objects or arrays nested too deep";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: 0xE9 takes the second branch and becomes 0xC3 0xA9. The caller has already ruled out
// lone surrogates, and a surrogate pair gives at most 0x10FFFF, so four bytes are enough.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The length of the UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  std::size_t valid_prefix = 0;
  return sequence_length(text.substr(at), valid_prefix);
}

// JSON text by recursive descent. Strings are decoded into `out`; a failure
// leaves the reason in `error` (and where, `at`).
struct json_text {
  std::string_view text;
  std::string& out;
  std::size_t at = 0;
  std::string_view error;

  bool fail(std::string_view why) {
    if (error.empty()) error = why;
    return false;
  }
  void skip_blanks() {
    while (at < text.size() && is_blank(text[at])) ++at;
  }
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // `code` must come in as 0, since the digits are shifted into it. On a bad digit `at` already
  // stands past that digit.
  bool hex4(std::uint32_t& code) {
    if (text.size() - at < 4) return fail("a \\u escape without four hex digits");
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text[at++]);
      if (digit < 0) return fail("a \\u escape without four hex digits");
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // The \u escape after its `u`, a surrogate pair as one code point.
  bool unicode_escape() {
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("a \\u escape of a lone surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return fail("a \\u escape of a lone surrogate");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  bool escape() {
    // Entered with `at` on the backslash; this steps over it and makes sure there is a character
    // for the switch to read.
    if (++at == text.size()) return fail("a string that never closes");
    switch (text[at++]) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': return unicode_escape();
      default: return fail("an escape that JSON does not have");
    }
  }

  // A string after its opening quote, decoded into `out`.
  bool string_body() {
    for (;;) {
      if (at == text.size()) return fail("a string that never closes");
      const char c = text[at];
      if (c == '"') {
        ++at;
        return true;
      }
      // Without the cast, the bytes of a multi-byte character would be negative where char is
      // signed, and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
      if (c == '\\') {
        if (!escape()) return false;
        continue;
      }
      const std::size_t length = utf8_length(text, at);
      if (length == 0) return fail("bytes that are not UTF-8");
      out.append(text.substr(at, length));
      at += length;
    }
  }

  // A number as JSON writes it; its text is copied as it stands.
  bool number() {
    const std::size_t from = at;
    take('-');
    // Nothing may follow a leading zero as a further digit: in 012 the number ends after the 0,
    // and the caller then fails on the 1 because it wants a comma or a closing bracket.
    if (take('0')) {
    } else if (at < text.size() && is_digit(text[at])) {
      while (at < text.size() && is_digit(text[at])) ++at;
    } else {
      // Any character that begins no other kind of value ends up here too, such as the N of NaN.
      return fail("a value that is not JSON");
    }
    if (take('.')) {
      if (at == text.size() || !is_digit(text[at])) return fail("a number without digits after its point");
      while (at < text.size() && is_digit(text[at])) ++at;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (!take('+')) take('-');
      if (at == text.size() || !is_digit(text[at])) return fail("a number without digits in its exponent");
      while (at < text.size() && is_digit(text[at])) ++at;
    }
    out.append(text.substr(from, at - from));
    return true;
  }

  bool word(std::string_view name) {
    // substr stops at the end of the text, so a word cut short compares unequal instead of reading
    // past it.
    if (text.substr(at, name.size()) != name) return fail("a value that is not JSON");
    at += name.size();
    return true;
  }

  // The members of an object or the items of an array, after its opening.
  bool container(char open, int depth) {
    const char close = open == '{' ? '}' : ']';
    skip_blanks();
    // An empty container is accepted only here, before the first item. After a comma the loop
    // demands another key or value, which is what refuses a trailing comma.
    if (take(close)) return true;
    for (;;) {
      if (open == '{') {
        skip_blanks();
        if (!take('"')) return fail("an object key that is not a string");
        if (!string_body()) return false;
        skip_blanks();
        if (!take(':')) return fail("an object key without a colon after it");
      }
      if (!any_value(depth + 1)) return false;
      skip_blanks();
      if (take(close)) return true;
      if (!take(',')) {
        return fail(open == '{' ? "an object without a comma or a closing brace"
                                : "an array without a comma or a closing bracket");
      }
    }
  }

  // Any value, for what an object or array holds: checked, not kept.
  bool any_value(int depth) {
    skip_blanks();
    if (at == text.size()) return fail("a value missing at the end of the line");
    const char c = text[at];
    // Strings and numbers are decoded into `out` even when only checked; cutting back to this mark
    // removes them, keys of nested objects included, whether the check succeeds or fails.
    const std::size_t mark = out.size();
    bool good = false;
    if (c == '{' || c == '[') {
      // Bounds the recursion. A member's value starts at depth 1, as the object around it counts
      // as a level: 63 brackets within each other pass, and the 64th fails with `at` still on it.
      if (depth >= json_object::max_depth) return fail(nested_too_deep);
      ++at;
      good = container(c, depth);
    } else if (c == '"') {
      ++at;
      good = string_body();
    } else if (c == 't') {
      good = word("true");
    } else if (c == 'f') {
      good = word("false");
    } else if (c == 'n') {
      good = word("null");
    } else {
      good = number();
    }
    out.resize(mark);
    return good;
  }
};

}  // namespace

// The parsing of one object into a json_object's parts.
class json_object_parser {
 public:
  // json_ holds a reference to the object's text_, so decoded text lands there directly with no
  // copy afterwards.
  json_object_parser(json_object& object, std::string_view text, std::size_t at)
      : object_(object), json_{text, object.text_, at, {}} {}

  std::size_t at() const { return json_.at; }

  // A reason json_text has recorded takes precedence over `why`; callers pass an empty `why` when
  // json_text has already failed. The reasons are string literals, so the view in the fault
  // outlives the parser.
  bool fail(std::string_view why) {
    const std::string_view reason = json_.error.empty() ? why : json_.error;
    object_.fault_ = {reason == nested_too_deep ? file_problem::nested_too_deep : file_problem::not_json, false, reason,
                      json_.at};
    return false;
  }

  bool object(std::size_t max_keys) {
    json_.skip_blanks();
    if (!json_.take('{')) {
      object_.fault_ = {file_problem::not_json, true, {}, json_.at};
      return false;
    }
    json_.skip_blanks();
    if (json_.take('}')) return true;
    for (;;) {
      json_.skip_blanks();
      if (!json_.take('"')) return fail("a key that is not a string");
      if (!json_.string_body()) return fail({});
      // The key is already in text_, so its size is the key's end; value() fills in the other two
      // later. {"a":"xy","b":null} leaves "axyb" with ends 1 and 3 for the first member, 4 and 4
      // for the second.
      object_.members_.push_back({object_.text_.size(), 0, json_value_kind::null});
      if (object_.members_.size() > max_keys) {
        object_.fault_ = {file_problem::too_many_keys, false, "too many keys", json_.at};
        return false;
      }
      json_.skip_blanks();
      if (!json_.take(':')) return fail("a key without a colon after it");
      if (!value()) return false;
      json_.skip_blanks();
      if (json_.take('}')) return true;
      if (!json_.take(',')) return fail("an object without a comma or a closing brace");
    }
  }

  bool skip() {
    if (json_.any_value(0)) return true;
    return fail({});
  }

 private:
  // The value of the member just begun: its text after the key's, and its kind.
  bool value() {
    json_.skip_blanks();
    if (json_.at == json_.text.size()) return fail("a value missing at the end of the line");
    const char c = json_.text[json_.at];
    json_value_kind kind = json_value_kind::number;
    if (c == '{' || c == '[') {
      // Kept as its JSON text, and the site refused for it.
      const std::size_t from = json_.at;
      // any_value leaves text_ as it was, so the raw JSON appended next follows the key directly,
      // with its blanks and escapes as written.
      if (!json_.any_value(1)) return fail({});
      object_.text_.append(json_.text, from, json_.at - from);
      kind = json_value_kind::nested;
      // Only the first nested value gives the refusal. Parsing goes on, so later members are still
      // read and a later syntax error is still a fault.
      if (object_.refusal_.empty()) refuse_nested(c);
    } else if (c == '"') {
      ++json_.at;
      if (!json_.string_body()) return fail({});
      kind = json_value_kind::string;
    } else if (c == 'n') {
      if (!json_.word("null")) return fail({});
      kind = json_value_kind::null;
    } else if (c == 't' || c == 'f') {
      if (!json_.word(c == 't' ? "true" : "false")) return fail({});
      // word() only checks and steps, so the text is added here; for null nothing is added, which
      // makes its value empty.
      object_.text_ += c == 't' ? "true" : "false";
      kind = json_value_kind::boolean;
    } else if (!json_.number()) {
      return fail({});
    }
    object_.members_.back().value_end = object_.text_.size();
    object_.members_.back().kind = kind;
    return true;
  }

  // Can run before the member's value_end is set, because key() needs only this member's key_end
  // and the value_end of the one before.
  void refuse_nested(char open) {
    std::string& refusal = object_.refusal_;
    refusal = "key \"";
    refusal += object_.key(object_.members_.size() - 1);
    refusal += open == '{' ? "\" holds an object" : "\" holds an array";
    refusal += ", not a string, number or null";
  }

  json_object& object_;
  json_text json_;
};

// Each call starts afresh but reuses the buffers, so views from key() and value() must not be kept
// across it. `at` is updated on failure as well.
bool json_object::read(std::string_view text, std::size_t& at, std::size_t max_keys) {
  text_.clear();
  members_.clear();
  refusal_.clear();
  fault_ = {};
  json_object_parser parser(*this, text, at);
  const bool read = parser.object(max_keys);
  at = parser.at();
  return read;
}

// Uses text_ as scratch space and restores its length, so members read earlier keep their offsets.
// Views taken before the call may dangle, since text_ can be reallocated while it grows.
bool json_object::skip_value(std::string_view text, std::size_t& at) {
  fault_ = {};
  const std::size_t kept = text_.size();
  json_object_parser parser(*this, text, at);
  const bool read = parser.skip();
  text_.resize(kept);
  at = parser.at();
  return read;
}

// Doubling spares a reallocation for every slightly longer line. With capacity 1000, `bytes` 1200
// and `most` 1500, the doubled 2000 is cut to 1500.
void json_object::make_room(std::size_t bytes, std::size_t most) {
  if (text_.capacity() < bytes) reserve_exactly(text_, std::min(std::max(2 * text_.capacity(), bytes), most));
}

void append_key_twice(std::string& into, std::string_view key) {
  into += "key \"";
  into += key;
  into += "\" appears twice in the object";
}
