#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// A character a conversion refused: the character itself and its 0-based
// index within the value (not within the line).
struct scan_fault {
  char named;
  std::uint64_t index;
};

// Converts one free-form whole number (a region answer or a repeat factor),
// one character at a time, so that a value of any length, split over any
// number of line pieces, is scanned in constant memory.
//
// Until the first digit 1 to 9, "+" and "0" are skipped and "-" marks the
// number negative; after it only digits 0 to 9 may follow. Only signs and
// zeros make 0. More than 10 significant digits, or a magnitude above
// 2147483647 (2147483648 when negative), is out of range.
//   "+2" -> 2    "02" -> 2    "--3" -> -3    "0-3" -> -3    "-" -> 0
//   "-2147483648" -> -2147483648      "2147483648" -> out of range
//   "2.0" -> refuses "." at index 1   "two" -> refuses "t" at index 0
class whole_number_scan {
 public:
  // Takes the next character of the value. false: `c` cannot belong to a
  // whole number here; fault() names it, and the scan must not be fed again.
  //   feed '5' then feed '-' -> true, false with fault() == {'-', 1}
  bool feed(char c);

  // The refused character; meaningful only after feed returned false.
  scan_fault fault() const { return fault_; }

  // After the last character: the number, or nullopt when it is out of range.
  // Only meaningful when every feed was accepted.
  //   fed "2147483647" -> 2147483647;  fed "99999999999" -> nullopt
  std::optional<std::int32_t> finish() const;

 private:
  std::uint64_t fed_ = 0;          // characters taken so far
  std::uint64_t significant_ = 0;  // digits from the first 1 to 9 on
  std::uint64_t magnitude_ = 0;    // their value while there are at most 10
  bool negative_ = false;
  bool refused_ = false;
  scan_fault fault_{0, 0};
};

// The whole of a value at once, for callers that hold it in one piece.
//   convert_whole("-2")  -> {accepted, -2}
//   convert_whole("2e1") -> {bad_character, fault {'e', 1}}
//   convert_whole("99999999999") -> {out_of_range}
struct whole_conversion {
  enum class verdict { accepted, bad_character, out_of_range };
  verdict kind;
  std::int32_t number;  // when accepted
  scan_fault fault;     // when bad_character
};
whole_conversion convert_whole(std::string_view value);
