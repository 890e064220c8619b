// The quantiles every interval of the batch tool is made from: the standard
// normal law's and Student's t law's, and the normal point of a family of
// tests.
#pragma once

#include <cstdint>

namespace cbmsim {

/// The two-sided 95% point of the standard normal law.
inline constexpr double kZ95 = 1.959963984540054;

/// The quantile of the standard normal law at probability p, 0 < p < 1.
double normal_quantile(double p);

/// The p-quantile of Student's t law with dof >= 1 degrees of freedom, for
/// 0 < p < 1; accurate to 1e-8 for p up to 0.9995.
double t_quantile(double p, std::int64_t dof);

/// The two-sided point of the standard normal law for a family of
/// `comparisons` tests at 5% in all (Bonferroni): z at 1 - 0.05 / (2 m).
double bonferroni_z(int comparisons);

}  // namespace cbmsim
