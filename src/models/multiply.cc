/*
 * Forms a matrix product one element at a time, storing each before the next sum starts, so c must
 * not overlap a or b, which later sums still read.
 */
#include "models/multiply.h"

#include <cstddef>

void multiply(float* c, const float* a, const float* b, const std::int32_t& l,
              const std::int32_t& m, const std::int32_t& n, const std::int32_t& ldc,
              const std::int32_t& lda, const std::int32_t& ldb) {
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
