#pragma once
#include <span>

// The log-Pearson type III distribution fitted by moments, and its
// quantiles. Every function is pure and total: an argument outside its
// domain gives NaN, never an exception.

// Mean, standard deviation (N − 1) and skew of a sample, the skew with the
// small-sample factor N/((N − 1)(N − 2)):
//   G = N·Σ(x − mean)³ / ((N − 1)(N − 2)·sd³).
// A sample without spread (sd 0) has skew 0; fewer than 3 values, NaN.
//   {1, 2, 3, 4, 10} -> mean 4, sd sqrt(12.5) = 3.5355, skew 1.7829
struct sample_moments {
  int n = 0;
  double mean = 0.0;
  double sd = 0.0;
  double skew = 0.0;
};
sample_moments moments_of(std::span<const double> values);

// The standard normal quantile at nonexceedance probability p.
//   normal_quantile(0.5) -> 0,  normal_quantile(0.95) -> 1.6448536269514722
double normal_quantile(double p);

// Below this size of skew, K comes from its expansion in the skew (see
// frequency_factor).
inline constexpr double small_skew = 1e-4;

// The frequency factor K(G, p): the quantile at nonexceedance probability p
// of the Pearson type III distribution with mean 0, standard deviation 1
// and skew G. For G > 0 with shape a = 4/G², K = (γ_p − a)/√a, γ_p the
// p-quantile of the gamma distribution of shape a and scale 1 (Boost.Math,
// exact to its precision); for G < 0, K(G, p) = −K(−G, 1 − p). Where
// |G| < small_skew, γ_p − a would cancel away the digits, and the
// Cornish–Fisher expansion z + G(z² − 1)/6 + G²(z³ − 7z)/144 (z the normal
// quantile) is exact to the precision of a double instead; at G = 0, z.
//   frequency_factor(0, 0.1) -> −1.2815515655446004
//   frequency_factor(1, 0.1) -> −1.1279...   frequency_factor(−1, 0.9) -> 1.1279...
double frequency_factor(double skew, double p);

// The 90 percent confidence factors of a quantile with frequency factor K
// from a sample of n: the log quantile's limits are mean + K_L·sd and
// mean + K_U·sd. The skew behind K is taken as known, as if it were the
// population's: the limits carry the sampling error of the mean and the
// standard deviation, not that of the skew.
struct confidence_factors {
  double lower;
  double upper;
};

// How the factors are found.
enum class limits_method {
  // From the noncentral t distribution itself: with δ = K·√n and t′ its
  // quantiles at 0.05 and 0.95 for n − 1 degrees of freedom (Boost.Math),
  //   K_L = t′(0.05; n − 1, δ)/√n,  K_U = t′(0.95; n − 1, δ)/√n.
  exact,
  // By the normal-theory approximation of those quantiles: with z the
  // normal quantile at 0.95, a = 1 − z²/(2(n − 1)), b = K² − z²/n,
  //   K_L = (K − √(K² − a·b))/a,  K_U = (K + √(K² − a·b))/a.
  // Narrower than the exact limits for short records (about 2.7 percent
  // at n = 10, K = 0); kept to reproduce figures published with it.
  approximate,
};

// n below 3 (where a is not positive) gives NaN, as does a K that is not
// finite.
//   confidence_factors_of(0, 10, exact)       -> ∓t(0.95; 9)/√10 = ∓0.57968120755045...
//   confidence_factors_of(0, 10, approximate) -> ∓0.56434...
//   confidence_factors_of(-1.5, 20, exact)    -> −2.2075861035610775, −1.0496285128101024
confidence_factors confidence_factors_of(double k, int n, limits_method method = limits_method::exact);

// The variance of a fitted log quantile, log10 units squared:
//   V = (sd²/n)·(1 + K·G + (K²/2)·(1 + 0.75·G²)).
double quantile_variance(const sample_moments& moments, double k);
