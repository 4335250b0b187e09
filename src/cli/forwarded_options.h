#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/option_parser.h"

// Another command's options in a command's own table, with their meanings
// and wording: each entry of the other table, chosen by name, stores into
// the part of the request that command reads. One definition of an option
// for every command that takes it.
//   struct network_words { basin_request basin; double area = 1; };
//   add_forwarded<network_words, basin_request, &network_words::basin, basin_option_table>(all, {"--dem"})
//   -> all holds --dem, storing into words.basin.dem as `q7est basin` does

namespace option_forwarding {

// The entry `index` of `table`: each a function of its own, as a table's
// stores are plain function pointers.
template <class Request, class Part, Part Request::*member, const std::span<const option<Part>>& table,
          std::size_t index>
std::string forward(Request& request, std::string_view value) {
  return table[index].store(request.*member, value);
}

template <class Request, class Part, Part Request::*member, const std::span<const option<Part>>& table,
          std::size_t... index>
constexpr auto forwards(std::index_sequence<index...>) {
  return std::array<option_store<Request>, sizeof...(index)>{forward<Request, Part, member, table, index>...};
}

// Room for the longest table forwarded.
inline constexpr std::size_t most_entries = 32;

}  // namespace option_forwarding

// Adds to `all` the entries of `table` named in `names` (every entry when
// `names` is empty), in the table's order.
template <class Request, class Part, Part Request::*member, const std::span<const option<Part>>& table>
void add_forwarded(std::vector<option<Request>>& all, std::span<const std::string_view> names) {
  using namespace option_forwarding;
  static constexpr auto stores = forwards<Request, Part, member, table>(std::make_index_sequence<most_entries>());
  for (std::size_t i = 0; i < table.size() && i < most_entries; ++i) {
    const option<Part>& entry = table[i];
    if (!names.empty() && std::find(names.begin(), names.end(), entry.name) == names.end()) continue;
    all.push_back({entry.name, entry.alias, entry.value, stores[i], entry.repeatable});
  }
}
