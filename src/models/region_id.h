#pragma once
#include <cstdint>
#include <optional>

// The three hydrologic regions of the state, each with its own equations,
// characteristics and applicable ranges.
enum class region_id : std::uint8_t { one = 1, two = 2, three = 3 };

// The region a number names, or nothing for any other number. The one place
// where a region number becomes a region.
//   region_of(3) -> region_id::three    region_of(0), region_of(4) -> nullopt
constexpr std::optional<region_id> region_of(std::int64_t number) {
  switch (number) {
    case 1: return region_id::one;
    case 2: return region_id::two;
    case 3: return region_id::three;
    default: return std::nullopt;
  }
}

//   number_of(region_id::two) -> 2
constexpr int number_of(region_id region) { return static_cast<int>(region); }
