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
