#pragma once

// a raised to the power b, a 32-bit result; never reports an error.
//
//   b = 0                    -> 1, whatever a is (NaN and infinities too)
//   b whole, 1 to 7          -> r = a, then b - 1 times r = float(r·a)
//                               power(10, 2) == 100, power(10, 7) == 10000000
//   a > 0, any other b       -> float(2^(b·log2 a)) at double precision;
//                               0 when b·log2 a <= -127, +inf when >= 128
//                               power(10, 39) == +inf, power(2, -127) == 0
//   a = 0, b > 0             -> 0              power(0, 0.63) == 0
//   a = 0, b < 0             -> +inf
//   a < 0, b whole           -> (-a)^b, negated when b is odd
//                               power(-2, 9) == -512, power(-2, -2) == 0.25
//   a < 0, b not whole       -> NaN            power(-2, 0.5) is NaN
//
// An infinite b counts as not whole; a NaN a or b (with b != 0) gives NaN.
float power(float a, float b);

// Powers of one base: powers_of(a)(b) == power(a, b) for every b, log2(a)
// taken once for all the powers asked of the same object, and power(10, b)
// with log2(10) taken while compiling. Both go through power's own steps
// (power.cc) with the logarithm given; regions 2 and 3 take two powers of
// each base. Together they save 212 instructions a scripted site of the
// dialogue (4.1 %) and as many a valid batch row (3.8 %) (bench/README.md,
// "One way or two"). Power.PowersOfOneBase
// checks every such power against power(a, b), bit for bit.
//   powers_of area(100); area(0.83f) == power(100, 0.83f), area(1.11f) == power(100, 1.11f)
class powers_of {
 public:
  explicit powers_of(float a) : a_(a) {}
  float operator()(float b);

 private:
  float a_;
  bool have_log2_ = false;
  double log2_ = 0;  // log2(double(a_)), once taken
};

// power(10, b).
float power_of_ten(float b);
