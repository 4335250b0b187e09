#pragma once
#include <cstdint>
#include <string_view>

#include "numbers/whole_number.h"

// Converts one free-form real (a drainage area, slope or precipitation
// answer) to a 4-byte real, one character at a time, in constant memory
// however long the value and however many line pieces it spans.
//
// The value reads as a fixed-point field as wide as itself: without a point
// it is a whole number. Signs and zeros lead; an exponent starts with one of
// E e D d Q q, or directly with its sign after a digit or the point; an
// exponent letter or sign without digits means exponent 0.
//   "12" -> 12    "1.25e1" "1.25d1" "1.25q1" "125-1" ".125e2" -> 12.5
//   "1.5e" -> 1.5    "e5" "-" "." "-0" -> +0.0
//   "inf" "INF" "+inf" -> +inf   "-inf" -> -inf
//   "nan" -> bits 0x7FFFFFFF     "-nan" -> bits 0xFFFFFFFF
//
// Only the first 10 significant digits count; later ones are dropped without
// rounding but still place the decimal point. The kept digits, as an integer,
// are scaled by the power of ten in double precision, then rounded to the
// nearest float (ties to even).
//   "1.00000005961" -> exactly 1.0 (the full decimal would round up)
//   "1e39" "3.5e38" -> out of range    "3.4e38" -> the float nearest 3.4e38
//   "1e-50" -> +0.0    "-1e-50" -> -0.0
//
// Exponent digits are checked as they arrive: an exponent above 4968,
// either sign, is out of range at once.
//   "1e4969" -> out_of_range from feed    "1e-4968" -> +0.0
class real_scan {
 public:
  enum class verdict { accepted, bad_character, out_of_range };

  // Takes the next character of the value. Anything but accepted ends the
  // scan: it must not be fed again.
  //   "1.5.2": the second "." -> bad_character, fault() == {'.', 3}
  //   "infinity": the fourth letter -> bad_character, fault() == {'i', 0}
  verdict feed(char c);

  // The character to name after bad_character, from feed or finish. Within
  // "INF" or "NAN" it is always the letter that began the word, which may
  // stand before the character that was refused.
  //   "-nax" -> {'n', 1}
  scan_fault fault() const { return fault_; }

  // After the last character.
  //   accepted:      `value` is the number to store
  //   bad_character: "INF" or "NAN" cut short ("in" -> fault() == {'i', 0})
  //   out_of_range:  decimal exponent above 39, or a magnitude above
  //                  3.4028235677973366e38 (nearer to infinity than to the
  //                  largest float)
  struct outcome {
    verdict kind;
    float value;
  };
  outcome finish() const;

 private:
  enum class state : std::uint8_t {
    lead,
    integer,
    fraction,
    exponent_letter,
    exponent_sign,
    exponent_digits,
    special,
    refused,
    too_large,
  };

  verdict refuse(char named, std::uint64_t index);
  void take_digit(char c);
  // feed's steps, one for each state that takes characters.
  verdict feed_lead(char c, std::uint64_t index);
  verdict feed_integer(char c, std::uint64_t index);
  verdict feed_fraction(char c, std::uint64_t index);
  verdict into_exponent(char c, std::uint64_t index);
  verdict feed_exponent_start(char c, std::uint64_t index);
  verdict feed_exponent_digit(char c, std::uint64_t index);
  verdict feed_special(char c);

  state state_ = state::lead;
  bool negative_ = false;
  bool exponent_negative_ = false;
  std::uint64_t fed_ = 0;
  std::uint64_t kept_ = 0;            // the first significant digits, as an integer
  int kept_count_ = 0;                // how many of them (at most 10)
  std::uint64_t integer_places_ = 0;  // integer-part digits from the first significant one
  std::uint64_t fraction_zeros_ = 0;  // fraction zeros before the first significant digit
  int exponent_ = 0;                  // at most 4968
  // "INF" or "NAN": the word, how many of its letters have come, and where it began.
  const char* word_ = nullptr;
  int word_letters_ = 0;
  scan_fault word_start_{0, 0};
  scan_fault fault_{0, 0};
};

// The whole of a value at once, for callers that hold it in one piece.
//   convert_real(".125e2") -> {accepted, 12.5}
//   convert_real("abc")    -> {bad_character, -, fault {'a', 0}}
//   convert_real("1e5000") -> {out_of_range}
struct real_conversion {
  real_scan::verdict kind;
  float value;       // when accepted
  scan_fault fault;  // when bad_character
};
real_conversion convert_real(std::string_view value);

// The common answer alone: an unsigned decimal of at most 10 significant
// digits and 18 characters, with or without a point. True with the value
// convert_real gives it, found without the character-by-character scan;
// false for any other text, which convert_real then takes. The one shortcut
// of the conversions: convert_real and the batch's number fields take it
// first, which saves 670 instructions a scripted site of the dialogue
// (12 %) and 900 a valid batch row (14 %) (bench/README.md, "One way or
// two"). The free-form fuzz target and real_number_test compare it with the
// scan on every plain decimal they meet or generate.
//   convert_plain_decimal("12.5", v) -> true, v == 12.5f
//   convert_plain_decimal("-2", v), ("1e3", v), (".", v) -> false
bool convert_plain_decimal(std::string_view value, float& result);
