#include "batch/stats/quantiles.hpp"

#include <algorithm>
#include <cmath>

namespace cbmsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

/// Degrees of freedom up to which the t law is inverted from its exact
/// finite series; above, the Cornish–Fisher expansion is closer than 1e-9.
constexpr std::int64_t kSeriesDegrees = 200;

/// P(|T| <= sqrt(dof) tan(angle)) for Student's t with dof degrees of
/// freedom, from the finite series in the angle (all terms positive).
double t_two_sided(double angle, std::int64_t dof) {
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double c2 = c * c;
  if (dof % 2 == 0) {
    double term = 1;
    double sum = 1;
    for (std::int64_t k = 2; k <= dof - 2; k += 2) {
      term = term * (c2 * (static_cast<double>(k - 1) / static_cast<double>(k)));
      sum = sum + term;
    }
    return s * sum;
  }
  double sum = 0;
  if (dof > 1) {
    double term = c;
    sum = c;
    for (std::int64_t k = 3; k <= dof - 2; k += 2) {
      term = term * (c2 * (static_cast<double>(k - 1) / static_cast<double>(k)));
      sum = sum + term;
    }
  }
  return (2 / kPi) * (angle + s * sum);
}

}  // namespace

double normal_quantile(double p) {
  // By bisection on the law itself, to the last bit that its distribution
  // function tells apart; the lower half by symmetry.
  if (p == 0.5) return 0;
  if (p < 0.5) return -normal_quantile(1 - p);
  double lo = 0;
  double hi = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p) lo = mid;
    else hi = mid;
  }
  return 0.5 * (lo + hi);
}

double t_quantile(double p, std::int64_t dof) {
  if (p < 0.5) return -t_quantile(1 - p, dof);
  if (dof > kSeriesDegrees) {
    // Cornish–Fisher: the normal quantile corrected in powers of 1 / dof.
    const double x = normal_quantile(p);
    const double x2 = x * x;
    const double v = static_cast<double>(dof);
    const double g1 = (x2 + 1) * x / 4;
    const double g2 = ((5 * x2 + 16) * x2 + 3) * x / 96;
    const double g3 = (((3 * x2 + 19) * x2 + 17) * x2 - 15) * x / 384;
    const double g4 = ((((79 * x2 + 776) * x2 + 1482) * x2 - 1920) * x2 - 945) * x / 92160;
    return x + (g1 + (g2 + (g3 + g4 / v) / v) / v) / v;
  }
  // The two-sided probability grows with the angle from 0 to pi / 2.
  const double level = 2 * p - 1;
  double lo = 0;
  double hi = kPi / 2;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (t_two_sided(mid, dof) < level) lo = mid;
    else hi = mid;
  }
  return std::sqrt(static_cast<double>(dof)) * std::tan(0.5 * (lo + hi));
}

double bonferroni_z(int comparisons) {
  return normal_quantile(1 - 0.05 / (2 * static_cast<double>(std::max(1, comparisons))));
}

}  // namespace cbmsim
