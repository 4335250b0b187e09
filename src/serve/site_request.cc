#include "serve/site_request.h"

#include <limits>
#include <optional>

#include "numbers/number_text.h"
#include "table/json_object.h"
#include "table/quoted.h"

namespace {

// "site_id, region, ..., pct_region3, extrapolate": the batch's columns, then the flag.
const std::string& known_parameters() {
  // Built on the first call and kept; initialization of a local static is thread-safe, so
  // concurrent requests may share it.
  static const std::string names = [] {
    std::string text;
    for (const std::string_view name : site_field_names) {
      text += name;
      text += ", ";
    }
    text += extrapolate_name;
    return text;
  }();
  return names;
}

// The index found here serves the texts and given arrays as well as site_field, so the names and
// the enum must keep the same order.
std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < site_field_names.size(); ++i) {
    if (site_field_names[i] == name) return i;
  }
  return std::nullopt;
}

request_fault fault(std::string_view parameter, std::string_view what) {
  std::string message(parameter);
  message += ": ";
  message.append(what);
  return {std::move(message), std::string(parameter)};
}

// Every field but the site id must read as a number, be empty, or be a
// missing-value marker: a value out of range is the batch's refusal, text
// that is no number at all is a malformed request.
request_fault check_number(std::size_t index, std::string_view text, std::string_view parameter) {
  if (index == static_cast<std::size_t>(site_field::site_id)) return {};
  if (parse_real(text).kind != real_kind::not_a_number || is_missing_value_marker(text)) return {};
  return fault(parameter, quoted_excerpt(text) + " is not a number");
}

constexpr std::string_view kind_words(json_value_kind kind) {
  switch (kind) {
    case json_value_kind::string: return "a string";
    case json_value_kind::number: return "a number";
    case json_value_kind::null: return "null";
    case json_value_kind::boolean: return "a boolean";
    case json_value_kind::nested: return "an object or an array";
  }
  return "a value";
}

constexpr std::size_t extrapolate_slot = site_field_names.size();  // after the fields' own in `seen`

// The extrapolate member: true or false, null for not given.
void take_extrapolate(const json_object& object, std::size_t i, std::array<bool, 9>& seen, site_request& site) {
  const json_value_kind kind = object.kind(i);
  const bool refused = !site.refusal.empty();
  if (seen[extrapolate_slot]) {
    if (!refused) append_key_twice(site.refusal, object.key(i));
  } else if (kind == json_value_kind::boolean) {
    site.extrapolate = object.value(i) == "true";
  } else if (kind != json_value_kind::null && !refused) {
    site.refusal = "key \"extrapolate\" holds ";
    site.refusal += kind_words(kind);
    site.refusal += ", not true, false or null";
  }
  seen[extrapolate_slot] = true;
}

// The member `i` of `object` into `site`, or the reason the site is refused
// for it when it has none yet (the first reason is the one given, as the
// batch gives a row's).
void take_member(const json_object& object, std::size_t i, std::array<bool, 9>& seen, site_request& site) {
  const std::string_view key = object.key(i);
  if (key == extrapolate_name) return take_extrapolate(object, i, seen, site);
  const bool refused = !site.refusal.empty();
  const std::optional<std::size_t> index = field_index(key);
  if (!index) {
    if (refused) return;
    site.refusal = "key \"";
    site.refusal += key;
    site.refusal += "\" is not a site field (the keys are ";
    site.refusal += known_parameters();
    site.refusal += ')';
    return;
  }
  if (seen[*index]) {
    if (!refused) append_key_twice(site.refusal, key);
    return;
  }
  seen[*index] = true;
  if (object.kind(i) == json_value_kind::null) return;
  site.texts[*index] = object.value(i);
  site.given[*index] = true;
}

// One site from the object just read: a nested value's refusal first, as
// the batch's reader gives it before it looks at the keys.
void site_of(const json_object& object, site_request& site) {
  site.refusal = object.refusal();
  std::array<bool, 9> seen{};
  for (std::size_t i = 0; i < object.size(); ++i) take_member(object, i, seen, site);
}

request_fault not_json(std::string_view why, std::size_t at) {
  std::string message = "the body is not JSON: ";
  message.append(why);
  message += " at byte ";
  append_count(message, at + 1);
  return {std::move(message), {}};
}

request_fault not_json(const json_fault& fault) { return not_json(fault.why, fault.at); }

void skip_blanks(std::string_view body, std::size_t& at) {
  while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n')) ++at;
}

// A posted object may have as many keys as the body has room for.
constexpr std::size_t any_keys = std::numeric_limits<std::size_t>::max();

// One item of an array: a site, or an item refused for being no object.
request_fault read_item(std::string_view body, std::size_t& at, json_object& object, std::vector<site_request>& sites) {
  site_request& site = sites.emplace_back();
  if (object.read(body, at, any_keys)) {
    site_of(object, site);
    return {};
  }
  if (!object.fault().not_object) return not_json(object.fault());
  if (!object.skip_value(body, at)) return not_json(object.fault());
  site.refusal = "not a JSON object (the array holds one object per site)";
  return {};
}

// The items of an array after its opening bracket, up to its closing one.
request_fault read_items(std::string_view body, std::size_t& at, std::vector<site_request>& sites) {
  json_object object;
  skip_blanks(body, at);
  if (at < body.size() && body[at] == ']') {
    ++at;
    return {};
  }
  for (;;) {
    if (request_fault wrong = read_item(body, at, object, sites); wrong.faulty()) return wrong;
    skip_blanks(body, at);
    if (at < body.size() && body[at] == ']') {
      ++at;
      return {};
    }
    if (at == body.size() || body[at] != ',') return not_json("an array without a comma or a closing bracket", at);
    ++at;
  }
}

// A body that is JSON, but neither an object nor an array (else no JSON).
request_fault neither_object_nor_array(std::string_view body, std::size_t at) {
  const char first = body[at];
  json_object value;
  if (!value.skip_value(body, at)) return not_json(value.fault());
  const std::string_view kind = first == '"'                   ? "a string"
                                : first == 'n'                 ? "null"
                                : first == 't' || first == 'f' ? "a boolean"
                                                               : "a number";
  return {"the body must be a JSON object, or an array of them, not " + std::string(kind), {}};
}

}  // namespace

request_fault read_extrapolate(const query_parameter& parameter, bool& extrapolate) {
  if (parameter.value != "true" && parameter.value != "false") {
    return fault(parameter.name, "must be true or false, not " + quoted_excerpt(parameter.value));
  }
  extrapolate = parameter.value == "true";
  return {};
}

request_fault site_from_query(const std::vector<query_parameter>& parameters, site_request& site) {
  // Clears what the caller's site held before, as given also detects duplicates below. After a
  // fault the site holds the parameters read up to it.
  site = site_request{};
  bool extrapolate_seen = false;
  for (const query_parameter& parameter : parameters) {
    if (parameter.name == extrapolate_name) {
      if (extrapolate_seen) return fault(parameter.name, "the parameter is given twice");
      extrapolate_seen = true;
      if (request_fault wrong = read_extrapolate(parameter, site.extrapolate); wrong.faulty()) return wrong;
      continue;
    }
    const std::optional<std::size_t> index = field_index(parameter.name);
    if (!index) {
      return fault(parameter.name, std::string("no such parameter (the parameters are ") + known_parameters() + ")");
    }
    if (site.given[*index]) return fault(parameter.name, "the parameter is given twice");
    if (request_fault number = check_number(*index, parameter.value, parameter.name); number.faulty()) return number;
    site.texts[*index] = parameter.value;
    // Set even for an empty value, so "region=&region=3" is a duplicate.
    site.given[*index] = true;
  }
  return {};
}

request_fault sites_from_json(std::string_view body, std::vector<site_request>& sites, bool& many) {
  sites.clear();
  many = false;
  std::size_t at = 0;
  skip_blanks(body, at);
  if (at == body.size()) return not_json("a value missing at the end of the body", at);
  if (body[at] == '[') {
    many = true;
    ++at;
    if (request_fault wrong = read_items(body, at, sites); wrong.faulty()) return wrong;
  } else if (body[at] == '{') {
    json_object object;
    if (!object.read(body, at, any_keys)) return not_json(object.fault());
    site_of(object, sites.emplace_back());
  } else {
    return neither_object_nor_array(body, at);
  }
  skip_blanks(body, at);
  if (at != body.size()) return not_json("text after the body's JSON", at);
  return {};
}
