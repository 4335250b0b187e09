#include "batch/jsonl_writer.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "batch/number_text.h"

// nlohmann::json's own serializer, pointed at the output buffer. The public
// dump() returns a new std::string for every value; this way a row's strings
// are escaped straight into the buffer, and the one string value held here
// keeps its capacity from row to row.
struct jsonl_results::escaper {
  class buffer_adapter final : public nlohmann::detail::output_adapter_protocol<char> {
   public:
    explicit buffer_adapter(output_buffer& out) : out_(out) {}
    void write_character(char c) override { out_.push(c); }
    void write_characters(const char* from, std::size_t count) override { out_.append({from, count}); }

   private:
    output_buffer& out_;
  };

  explicit escaper(output_buffer& out)
      : serializer(std::make_shared<buffer_adapter>(out), ' ', nlohmann::json::error_handler_t::replace) {}

  // Writes `text` as a JSON string, quotes included; non-ASCII UTF-8 stays as it is.
  void write(std::string_view text) {
    value.get_ref<std::string&>().assign(text);
    serializer.dump(value, false, false, 0);
  }

  nlohmann::detail::serializer<nlohmann::json> serializer;
  nlohmann::json value = std::string();
};

jsonl_results::jsonl_results(output_buffer& out) : out_(out), escaper_(std::make_unique<escaper>(out)) {}

jsonl_results::~jsonl_results() = default;

void jsonl_results::write_string(std::string_view text) { escaper_->write(text); }

void jsonl_results::header(std::span<const std::string> input_columns) {
  keys_.clear();
  for (const std::string& column : input_columns) {
    nlohmann::json key = column;
    keys_.push_back(key.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ':');
  }
}

void jsonl_results::row(std::span<const std::string_view> fields, const site_results* results,
                        std::string_view status) {
  out_.push('{');
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    out_.append(keys_[i]);
    if (i < fields.size()) {
      write_string(fields[i]);
    } else {
      out_.append("null");
    }
    out_.push(',');
  }
  const std::array<float, 6> values =
      results != nullptr ? in_column_order(*results) : std::array<float, 6>{};
  for (std::size_t i = 0; i < result_columns.size(); ++i) {
    out_.push('"');
    out_.append(result_columns[i]);
    out_.append("\":");
    if (results != nullptr && std::isfinite(values[i])) {
      out_.commit(write_shortest(out_.room(shortest_room), values[i]));
    } else {
      out_.append("null");
    }
    out_.push(',');
  }
  out_.push('"');
  out_.append(status_column);
  out_.append("\":");
  write_string(status);
  out_.append("}\n");
}
