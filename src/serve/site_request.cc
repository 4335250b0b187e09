#include "serve/site_request.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "numbers/number_text.h"

namespace {

// "site_id, region, ..., pct_region3, extrapolate": the batch's columns, then the flag.
const std::string& known_parameters() {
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

std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < site_field_names.size(); ++i) {
    if (site_field_names[i] == name) return i;
  }
  return std::nullopt;
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out += '"';
  return out;
}

request_fault fault(std::string_view parameter, std::string_view what) {
  std::string message(parameter);
  message += ": ";
  message.append(what);
  return {std::move(message), std::string(parameter)};
}

// Every field but the site id must read as a number, or be empty: a value
// out of range is the batch's refusal, text that is no number at all is a
// malformed request.
request_fault check_number(std::size_t index, std::string_view text, std::string_view parameter) {
  if (index == static_cast<std::size_t>(site_field::site_id)) return {};
  if (parse_real(text).kind != real_kind::not_a_number) return {};
  return fault(parameter, in_quotes(text) + " is not a number");
}

// The members of one object of a JSON body, as the SAX parser meets them.
class site_reader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit site_reader(std::vector<site_request>& sites) : sites_(sites) {}

  bool many = false;
  request_fault result;

  bool null() override { return value_is(std::nullopt, "null"); }
  bool boolean(bool value) override {
    if (!in_member()) return unexpected("a boolean");
    if (member_ != extrapolate_name) return refuse_member("must be a number or a string, not a boolean");
    if (!take_member()) return false;
    sites_.back().extrapolate = value;
    return true;
  }
  bool number_integer(number_integer_t value) override { return integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return integer(value); }
  bool number_float(number_float_t, const string_t& text) override { return value_is(text, "a number"); }
  bool string(string_t& text) override { return value_is(text, "a string"); }
  bool binary(binary_t&) override { return unexpected("binary data"); }

  bool start_object(std::size_t) override {
    if (depth_ == 0 || (depth_ == 1 && many)) {
      ++depth_;
      sites_.emplace_back();
      seen_.fill(false);
      extrapolate_seen_ = false;
      return true;
    }
    return unexpected("an object");
  }
  bool key(string_t& name) override {
    member_ = name;
    return true;
  }
  bool end_object() override {
    --depth_;
    member_.clear();
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) {
      ++depth_;
      many = true;
      return true;
    }
    return unexpected("an array");
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& error) override {
    if (result.faulty()) return false;
    // nlohmann's text names the position already; drop its "[json.exception...] " prefix.
    std::string_view what = error.what();
    if (const std::size_t close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    std::string message = "the body is not JSON: ";
    message.append(what);
    static_cast<void>(position);
    result = {std::move(message), {}};
    return false;
  }

 private:
  bool in_member() const { return depth_ == 1 + (many ? 1 : 0) && !sites_.empty(); }

  // "[2].area" in an array, "area" in an object.
  std::string where() const {
    if (!many) return member_;
    std::string text = "[";
    append_count(text, sites_.size() - 1);
    text += "].";
    text += member_;
    return text;
  }
  bool refuse_member(std::string_view what) {
    result = fault(where(), what);
    return false;
  }
  bool unexpected(std::string_view what) {
    if (in_member()) return refuse_member(std::string("must be a number or a string, not ") + std::string(what));
    result = {std::string(many ? "the body must be an array of objects, one per site, not of " : "the body must be a JSON object, or an array of them, not ") +
                  std::string(what),
              {}};
    return false;
  }

  // A member once only, and one of the names known.
  bool take_member() {
    if (member_ == extrapolate_name) {
      if (extrapolate_seen_) return refuse_member("the member is given twice");
      extrapolate_seen_ = true;
      return true;
    }
    const std::optional<std::size_t> index = field_index(member_);
    if (!index) return refuse_member(std::string("no such member (the members are ") + known_parameters() + ")");
    if (seen_[*index]) return refuse_member("the member is given twice");
    seen_[*index] = true;
    return true;
  }

  template <class Integer>
  bool integer(Integer value) {
    char digits[24];
    const std::string text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return value_is(text, "a number");
  }

  // A member's value: its text (nothing for null).
  bool value_is(std::optional<std::string_view> text, std::string_view kind) {
    if (!in_member()) return unexpected(kind);
    if (!take_member()) return false;
    if (member_ == extrapolate_name) {
      if (!text) return true;
      return refuse_member(std::string("must be true or false, not ") + std::string(kind));
    }
    if (!text) return true;
    const std::size_t index = *field_index(member_);
    request_fault number = check_number(index, *text, where());
    if (number.faulty()) {
      result = std::move(number);
      return false;
    }
    site_request& site = sites_.back();
    site.texts[index] = *text;
    site.given[index] = true;
    return true;
  }

  std::vector<site_request>& sites_;
  int depth_ = 0;
  std::string member_;
  std::array<bool, 8> seen_{};
  bool extrapolate_seen_ = false;
};

}  // namespace

request_fault read_extrapolate(const query_parameter& parameter, bool& extrapolate) {
  if (parameter.value != "true" && parameter.value != "false") {
    return fault(parameter.name, "must be true or false, not " + in_quotes(parameter.value));
  }
  extrapolate = parameter.value == "true";
  return {};
}

request_fault site_from_query(const std::vector<query_parameter>& parameters, site_request& site) {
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
    site.given[*index] = true;
  }
  return {};
}

request_fault sites_from_json(std::string_view body, std::vector<site_request>& sites, bool& many) {
  sites.clear();
  site_reader reader(sites);
  const bool read = nlohmann::json::sax_parse(body.begin(), body.end(), &reader);
  many = reader.many;
  if (!read && !reader.result.faulty()) reader.result = {"the body is not JSON", {}};
  if (read && sites.empty() && !many) reader.result = {"the body must be a JSON object, or an array of them", {}};
  return reader.result;
}
