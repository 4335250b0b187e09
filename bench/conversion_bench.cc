// Nanoseconds per conversion of one typed value: convert_real and
// convert_whole on what users type, and on values that take the long ways
// (many digits, far exponents, refused characters, range errors).

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "numbers/real_number.h"
#include "numbers/whole_number.h"

namespace {

void BM_convert_real(benchmark::State& state, std::string_view value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    const real_conversion result = convert_real(value);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

// What the characteristic prompts get.
BENCHMARK_CAPTURE(BM_convert_real, area_hundredths, std::string_view("123.45"));
BENCHMARK_CAPTURE(BM_convert_real, whole, std::string_view("57"));
BENCHMARK_CAPTURE(BM_convert_real, one_decimal, std::string_view("12.5"));
BENCHMARK_CAPTURE(BM_convert_real, slope_99, std::string_view("99"));
BENCHMARK_CAPTURE(BM_convert_real, exponent, std::string_view(".125e2"));
// The long ways.
BENCHMARK_CAPTURE(BM_convert_real, forty_digits, std::string_view("3.141592653589793238462643383279502884197"));
BENCHMARK_CAPTURE(BM_convert_real, fraction_zeros, std::string_view("0.00000000000000000000000000000000001234"));
BENCHMARK_CAPTURE(BM_convert_real, large_scale, std::string_view("3.402823e38"));
BENCHMARK_CAPTURE(BM_convert_real, far_exponent, std::string_view("1e-4968"));
BENCHMARK_CAPTURE(BM_convert_real, subnormal, std::string_view("1.4e-45"));
BENCHMARK_CAPTURE(BM_convert_real, infinity, std::string_view("-inf"));
BENCHMARK_CAPTURE(BM_convert_real, not_a_number, std::string_view("NaN"));
BENCHMARK_CAPTURE(BM_convert_real, bad_character, std::string_view("12.5.2"));
BENCHMARK_CAPTURE(BM_convert_real, out_of_range, std::string_view("1e39"));

void BM_convert_real_long(benchmark::State& state) {
  // A value filling a whole line piece: every digit is fed, only ten count.
  const std::string value = "1." + std::string(8189, '7');
  BM_convert_real(state, value);
}
BENCHMARK(BM_convert_real_long);

// The same value arriving in two pieces, the way a long line is read.
void BM_real_scan_two_pieces(benchmark::State& state) {
  constexpr std::string_view first = "1234.5";
  constexpr std::string_view second = "678e-2";
  for (auto _ : state) {
    real_scan scan;
    for (char c : first) benchmark::DoNotOptimize(scan.feed(c));
    for (char c : second) benchmark::DoNotOptimize(scan.feed(c));
    benchmark::DoNotOptimize(scan.finish());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_real_scan_two_pieces);

void BM_convert_whole(benchmark::State& state, std::string_view value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    const whole_conversion result = convert_whole(value);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

// What the region prompt gets.
BENCHMARK_CAPTURE(BM_convert_whole, region, std::string_view("2"));
BENCHMARK_CAPTURE(BM_convert_whole, quit, std::string_view("99"));
BENCHMARK_CAPTURE(BM_convert_whole, signed_region, std::string_view("+3"));
// The long ways.
BENCHMARK_CAPTURE(BM_convert_whole, smallest, std::string_view("-2147483648"));
BENCHMARK_CAPTURE(BM_convert_whole, leading_zeros, std::string_view("-000000000000000000000000000000001"));
BENCHMARK_CAPTURE(BM_convert_whole, out_of_range, std::string_view("99999999999"));
BENCHMARK_CAPTURE(BM_convert_whole, bad_character, std::string_view("2.0"));

}  // namespace
