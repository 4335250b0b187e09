#include "numbers/real_number.h"

#include <bit>
#include <limits>

namespace {

constexpr int most_kept_digits = 10;
constexpr int largest_exponent = 4968;
constexpr std::int64_t largest_decimal_exponent = 39;
constexpr std::int64_t smallest_decimal_exponent = -45;
// Halfway between the largest float and 2^128: anything above rounds to infinity.
constexpr double largest_magnitude = 3.4028235677973366e38;
// 2^-149 - 2^-177, a hair below the smallest float subnormal; at most this stores zero.
constexpr double smallest_magnitude = 1.4012984591045735e-45;

// 10^0 to 10^22 are exact doubles (5^22 < 2^53); the rest are the compiler's
// correctly rounded literals. Kept digits span 10 places and the decimal
// exponent -45 to 39, so scales run from 10^-55 to 10^38.
constexpr double powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18,
    1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37,
    1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55,
};
constexpr int largest_exact_power = 22;
constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// digits * 10^scale in double precision, for digits below 10^10.
// Within 10^-22 .. 10^22 the power is exact and the product or quotient is the
// one rounding. Above 10^22, as many tens as keep the integer exact below 2^53
// move into it first, so that the rest is exactly 10^22: again one rounding.
// Otherwise (and below 10^-22) the correctly rounded power costs a second
// rounding: the result stays within about one double unit of the exact value,
// so the float it rounds to can differ from the correctly rounded float only
// when the exact value lies that close to a midpoint between two floats.
double scaled(std::uint64_t digits, int scale) {
  if (scale < 0) return static_cast<double>(digits) / powers_of_ten[-scale];
  if (scale <= largest_exact_power) return static_cast<double>(digits) * powers_of_ten[scale];
  std::uint64_t widened = digits;
  int rest = scale;
  while (rest > largest_exact_power && widened < exact_integer_limit / 10) {
    widened *= 10;
    --rest;
  }
  if (rest == largest_exact_power) return static_cast<double>(widened) * powers_of_ten[largest_exact_power];
  return static_cast<double>(digits) * powers_of_ten[scale];
}

bool exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_sign(char c) { return c == '+' || c == '-'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

real_scan::verdict real_scan::refuse(char named, std::uint64_t index) {
  state_ = state::refused;
  fault_ = {named, index};
  return verdict::bad_character;
}

void real_scan::take_digit(char c) {
  if (kept_count_ < most_kept_digits) {
    kept_ = kept_ * 10 + static_cast<std::uint64_t>(c - '0');
    ++kept_count_;
  }
}

real_scan::verdict real_scan::feed(char c) {
  const std::uint64_t index = fed_++;
  switch (state_) {
    case state::lead: return feed_lead(c, index);
    case state::integer: return feed_integer(c, index);
    case state::fraction: return feed_fraction(c, index);
    case state::exponent_letter:
    case state::exponent_sign: return feed_exponent_start(c, index);
    case state::exponent_digits: return feed_exponent_digit(c, index);
    case state::special: return feed_special(c);
    case state::refused: return verdict::bad_character;
    case state::too_large: return verdict::out_of_range;
  }
  return verdict::bad_character;
}

// Signs and zeros before anything else; then a digit, the point, an
// exponent letter, or the first letter of INF or NAN.
real_scan::verdict real_scan::feed_lead(char c, std::uint64_t index) {
  if (c == '+' || c == '0') return verdict::accepted;
  if (c == '-') {
    negative_ = true;
    return verdict::accepted;
  }
  if (c == '.') {
    state_ = state::fraction;
    return verdict::accepted;
  }
  if (is_digit(c)) {
    state_ = state::integer;
    take_digit(c);
    integer_places_ = 1;
    return verdict::accepted;
  }
  if (exponent_letter(c)) {
    state_ = state::exponent_letter;
    return verdict::accepted;
  }
  if (upper(c) == 'I' || upper(c) == 'N') {
    state_ = state::special;
    word_ = upper(c) == 'I' ? "INF" : "NAN";
    word_letters_ = 1;
    word_start_ = {c, index};
    // Whatever goes wrong from here, even at the end, names this letter.
    fault_ = word_start_;
    return verdict::accepted;
  }
  return refuse(c, index);
}

real_scan::verdict real_scan::feed_integer(char c, std::uint64_t index) {
  if (is_digit(c)) {
    take_digit(c);
    ++integer_places_;
    return verdict::accepted;
  }
  if (c == '.') {
    state_ = state::fraction;
    return verdict::accepted;
  }
  return into_exponent(c, index);
}

real_scan::verdict real_scan::feed_fraction(char c, std::uint64_t index) {
  if (!is_digit(c)) return into_exponent(c, index);
  // Zeros ahead of the first significant digit only shift the point.
  if (kept_count_ == 0 && c == '0') {
    ++fraction_zeros_;
  } else {
    take_digit(c);
  }
  return verdict::accepted;
}

// Integer and fraction share their way into the exponent: a sign directly,
// or a letter.
real_scan::verdict real_scan::into_exponent(char c, std::uint64_t index) {
  if (is_sign(c)) {
    state_ = state::exponent_sign;
    exponent_negative_ = c == '-';
    return verdict::accepted;
  }
  if (exponent_letter(c)) {
    state_ = state::exponent_letter;
    return verdict::accepted;
  }
  return refuse(c, index);
}

// After the exponent's letter (a sign may follow) or its sign: leading
// zeros, then the first digit that counts.
real_scan::verdict real_scan::feed_exponent_start(char c, std::uint64_t index) {
  if (c == '0') return verdict::accepted;
  if (is_sign(c) && state_ == state::exponent_letter) {
    state_ = state::exponent_sign;
    exponent_negative_ = c == '-';
    return verdict::accepted;
  }
  if (is_digit(c)) {
    state_ = state::exponent_digits;
    exponent_ = c - '0';
    return verdict::accepted;
  }
  return refuse(c, index);
}

real_scan::verdict real_scan::feed_exponent_digit(char c, std::uint64_t index) {
  if (!is_digit(c)) return refuse(c, index);
  exponent_ = exponent_ * 10 + (c - '0');
  if (exponent_ > largest_exponent) {
    state_ = state::too_large;
    fault_ = {c, index};
    return verdict::out_of_range;
  }
  return verdict::accepted;
}

// The rest of INF or NAN, any case; a wrong letter names the word's first.
real_scan::verdict real_scan::feed_special(char c) {
  if (word_letters_ < 3 && upper(c) == word_[word_letters_]) {
    ++word_letters_;
    return verdict::accepted;
  }
  return refuse(word_start_.named, word_start_.index);
}

real_scan::outcome real_scan::finish() const {
  if (state_ == state::refused) return {verdict::bad_character, 0.0f};
  if (state_ == state::too_large) return {verdict::out_of_range, 0.0f};
  if (state_ == state::special) {
    if (word_letters_ < 3) return {verdict::bad_character, 0.0f};
    if (word_[0] == 'I') {
      constexpr float infinity = std::numeric_limits<float>::infinity();
      return {verdict::accepted, negative_ ? -infinity : infinity};
    }
    return {verdict::accepted, std::bit_cast<float>(negative_ ? 0xFFFFFFFFu : 0x7FFFFFFFu)};
  }
  if (kept_count_ == 0) return {verdict::accepted, 0.0f};

  // Zero keeps the sign typed: leaving the target as it was would silently
  // reuse an earlier site's value for an answer the user did type.
  const float signed_zero = negative_ ? -0.0f : 0.0f;

  // The decimal exponent of 0.d1d2...d10. Counts of millions of places cannot
  // overflow 64 bits, and only a few dozen around zero matter.
  const auto exponent = static_cast<std::int64_t>(exponent_negative_ ? -exponent_ : exponent_);
  const std::int64_t decimal_exponent =
      static_cast<std::int64_t>(integer_places_) - static_cast<std::int64_t>(fraction_zeros_) + exponent;
  if (decimal_exponent > largest_decimal_exponent) return {verdict::out_of_range, 0.0f};
  if (decimal_exponent < smallest_decimal_exponent) return {verdict::accepted, signed_zero};

  // Trailing zeros of the kept digits shorten the scale, which keeps more
  // cases within the exact powers.
  std::uint64_t digits = kept_;
  int scale = static_cast<int>(decimal_exponent) - kept_count_;
  while (digits % 10 == 0) {
    digits /= 10;
    ++scale;
  }
  const double magnitude = scaled(digits, scale);
  if (magnitude > largest_magnitude) return {verdict::out_of_range, 0.0f};
  if (magnitude <= smallest_magnitude) return {verdict::accepted, signed_zero};
  return {verdict::accepted, static_cast<float>(negative_ ? -magnitude : magnitude)};
}

namespace {

// The same kept digits and scale as real_scan, through `scaled`, without
// going through the scan a character at a time.
[[gnu::always_inline]] inline bool plain_decimal(std::string_view value, float& result) {
  if (value.empty() || value.size() > 18) return false;
  const char* p = value.data();
  const char* const end = p + value.size();
  // At most 18 digits: no overflow, and the digits from the first non-zero
  // one on, the significant ones, are as many as the integer's.
  std::uint64_t digits = 0;
  const auto take_digits = [&] {
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      digits = digits * 10 + static_cast<unsigned char>(*p - '0');
    }
  };
  take_digits();
  int fraction = 0;  // fraction digits
  if (p != end) {
    if (*p != '.' || value.size() == 1) return false;  // "." alone has no digit
    const char* const first = ++p;
    take_digits();
    if (p != end) return false;
    fraction = static_cast<int>(p - first);
  }
  if (digits >= 10000000000u) return false;  // more than 10 significant digits
  if (digits == 0) {
    result = 0.0f;
    return true;
  }
  int scale = -fraction;
  while (digits % 10 == 0) {
    digits /= 10;
    ++scale;
  }
  result = static_cast<float>(scaled(digits, scale));
  return true;
}

}  // namespace

bool convert_plain_decimal(std::string_view value, float& result) { return plain_decimal(value, result); }

real_conversion convert_real(std::string_view value) {
  if (float plain = 0.0f; plain_decimal(value, plain)) return {real_scan::verdict::accepted, plain, {0, 0}};
  real_scan scan;
  for (const char c : value) {
    const real_scan::verdict kind = scan.feed(c);
    if (kind != real_scan::verdict::accepted) return {kind, 0.0f, scan.fault()};
  }
  const real_scan::outcome result = scan.finish();
  return {result.kind, result.value, scan.fault()};
}
