#pragma once
#include <array>
#include <cstdint>

#include "models/multiply.h"

// The prediction interval shared by the three region routines. An estimate e
// gets the interval factor T = 10^y, y = t·S, S = sqrt(v + q), where
// q = x·U·xᵀ is the quadratic form of the site vector x with the statistic's
// matrix U, v the variance term and t the t value. The limits lie a factor T
// below and above e (region 1) or k·e (regions 2 and 3).

// The spread of one interval, each value rounded to 32 bits as it is stored.
struct interval_spread {
  float s;       // S = float(sqrt(v + q)), standard error of prediction, log10 units
  float y;       // y = float(t·S), half the width of the interval, log10 units
  float factor;  // T = power(10, y)
  float t;       // the statistic's t value that y was formed with
};

// Spread of the interval for quadratic form q, variance term v, t value t.
//   spread_of(0, 0.09876563f, 1.78f) -> s 0.314270, y 0.559401, factor 3.62577
//   spread_of(0.0015856f, 0.10046364f, 1.67f)
//                                    -> s 0.319451, y 0.533484, factor 3.41573
// y >= 128·log10(2) (about 38.53) gives factor +inf.
interval_spread spread_of(float q, float v, float t);

// q = x·U·xᵀ for a site vector x of n elements and an n×n matrix U stored by
// columns, by two calls of multiply: w = x·U (a row, rounded to 32 bits),
// then q = w·x_column, where x_column is first filled with a copy of x.
// Every element of U is used as stored; U need not be symmetric.
//   x = {1, 2}, U = {1, 2, 3, 4}: w = {5, 11}, q = 27
// Inline with multiply: n is the routine's constant.
inline void quadratic_form(const float* x, const float* u, std::int32_t n, float* w, float* x_column, float& q) {
  for (std::int32_t i = 0; i < n; ++i) x_column[i] = x[i];
  const std::int32_t one = 1;
  multiply(w, x, u, one, n, n, one, one, n);
  multiply(&q, w, x_column, one, n, one, one, one, n);
}

// Work storage of one statistic of a region routine, local to the call. The
// routine sets x; interval_factor fills the rest before reading it.
template <std::int32_t n>
struct interval_work {
  std::array<float, n> x;         // site vector, x[0] = 1
  std::array<float, n> w;         // row x·U
  std::array<float, n> x_column;  // column copy of x, right factor of w·xᵀ
  float q;                        // quadratic form x·U·xᵀ
  interval_spread spread;         // S, y and T of this call
};

// Fills work from work.x and the matrix u (stored by columns): w, x_column
// and q by quadratic_form, then spread = spread_of(q, v, t). Returns T.
//   work.x = {1, 2}, u = {1, 2, 3, 4}: w = {5, 11}, q = 27,
//   and with v = 0.04, t = 0.1: s = float(sqrt(27.04)), y = float(0.1·s)
template <std::int32_t n>
float interval_factor(interval_work<n>& work, const std::array<float, n * n>& u, float v, float t) {
  quadratic_form(work.x.data(), u.data(), n, work.w.data(), work.x_column.data(), work.q);
  work.spread = spread_of(work.q, v, t);
  return work.spread.factor;
}

// Copies the figures of `work` into `trace`.
template <std::int32_t n, class statistic_trace>
void record_figures(const interval_work<n>& work, statistic_trace& trace) {
  for (std::int32_t i = 0; i < n; ++i) {
    trace.x[i] = work.x[i];
    trace.w[i] = work.w[i];
  }
  trace.size = n;
  trace.q = work.q;
  trace.spread = work.spread;
}

// Limits about c = k·e (regions 2 and 3), c formed at double precision and
// not rounded: upper = float(c·T), then lower = float(c/T).
//   e = 10, k = 0.97087383f, T = 3.41573f -> lower 2.84236, upper 33.1625
//   T = +inf, c > 0                        -> lower 0, upper +inf
void scaled_limits(float e, float k, float factor, float& lower, float& upper);

// Limits about the estimate itself (region 1): lower = float(e/T), then
// upper = float(T·e).
//   e = 2, T = 3.62577f -> lower 0.551607, upper 7.25154
void plain_limits(float e, float factor, float& lower, float& upper);
