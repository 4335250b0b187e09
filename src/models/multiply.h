#pragma once
#include <cstddef>
#include <cstdint>

// C = A·B for matrices of 32-bit floats stored by columns: element (i, j),
// counted from 1, of a matrix with leading dimension ld is at
// (i - 1) + ld·(j - 1). A is l×m, B is m×n, C is l×n; the summation count m
// comes before the column count n.
//
// Each C(i, j) is a sum over k = 1..m in ascending order of A(i,k)·B(k,j),
// every product and partial sum at double precision (the product of two
// floats is exact there), rounded to 32 bits once, after the last term.
// Rows are the outer loop, columns the inner one.
//
//   x = {1, 2} (1×2, ld 1), U = {1, 2, 3, 4} (2×2, ld 2):
//     multiply(w, x, U, 1, 2, 2, 1, 1, 2) -> w = {5, 11}
//     multiply(q, w, x, 1, 2, 1, 1, 1, 2) -> q = {27}
//   m <= 0: every C(i, j) of the l×n block is set to 0.
//   l <= 0 or n <= 0: nothing is written.
//
// Reads nothing but its arguments and writes nothing but C. Inline, so that
// the region routines' small fixed sizes unroll.
inline void multiply(float* c, const float* a, const float* b, const std::int32_t& l, const std::int32_t& m,
                     const std::int32_t& n, const std::int32_t& ldc, const std::int32_t& lda, const std::int32_t& ldb) {
  for (std::ptrdiff_t i = 0; i < l; ++i) {
    for (std::ptrdiff_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (std::ptrdiff_t k = 0; k < m; ++k) {
        sum += double(a[i + lda * k]) * double(b[k + ldb * j]);
      }
      c[i + ldc * j] = float(sum);
    }
  }
}
