/*
 * Judges how far each grid point of a slice lies from the best one and which points could still be
 * the best. pair_setup takes the first pass's estimates, picks the best points and linearises the
 * two indicators through indicator_gradient. run_pair_block repeats replications and reduces each
 * outcome vector to two scalar differences, held in one PairMoments per point. Once the blocks are
 * merged, decide takes the differences from the first-pass estimates and just their variance from
 * the moments, so both passes must describe the same points in the same order.
 */
#include "batch/compare.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "batch/replication.hpp"

namespace cbmsim {

namespace {

/// The two-sided 95% point of the standard normal law.
constexpr double kZ95 = 1.959963984540054;

/// The sums in the order of the outcome vector, and the relative step of
/// the central differences: the same as the points' own intervals take.
constexpr std::array<double SumValues::*, kOutcomes> kSumFields = [] {
  std::array<double SumValues::*, kOutcomes> fields{};
  for (int j = 0; j < kOutcomes; ++j) fields[j] = kSums[j].value;
  return fields;
}();
constexpr double kDifferenceStep = 1e-6;

double dot(const OutcomeVector& a, const OutcomeVector& b) {
  double sum = 0;
  for (int j = 0; j < kOutcomes; ++j) sum = sum + a[j] * b[j];
  return sum;
}

bool finite(const OutcomeVector& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

/// Not estimated.
Comparison unknown() {
  // The false keeps a point without an estimate out of the set that may be best.
  const double nan = std::nan("");
  return {nan, nan, nan, false};
}

}  // namespace

std::size_t best_point(const std::vector<PointEstimate>& points, double Indicators::*member, bool highest) {
  std::size_t best = kNoPoint;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double value = points[i].value.*member;
    // A NaN held as best would never be replaced, since comparisons with it are false.
    if (!std::isfinite(value)) continue;
    if (best == kNoPoint) {
      best = i;
      continue;
    }
    const double held = points[best].value.*member;
    if (highest ? value > held : value < held) best = i;
  }
  return best;
}

OutcomeVector indicator_gradient(const PointEstimate& point, const STUDY& study, double Indicators::*member) {
  OutcomeVector gradient{};
  const SumValues base = sum_values(point.sums);
  const double n = point.moments.n;
  const double HT = point.value.HT;
  for (int j = 0; j < kOutcomes; ++j) {
    const double variance = point.moments.covariance(j, j);
    // Written as a negation so that a NaN variance is skipped too.
    if (!(variance > 0)) continue;
    const double sum = base.*kSumFields[j];
    // A relative step on a sum of 0 would be 0 and the quotient 0 / 0, so the outcome's spread
    // sets the scale there. With n = 1000 and a sum of 500, delta is 0.0005, a step of 0.0000005
    // in the mean.
    const double delta = sum != 0 ? kDifferenceStep * std::fabs(sum) : kDifferenceStep * n * std::sqrt(variance);
    SumValues up = base;
    SumValues down = base;
    up.*kSumFields[j] = sum + delta;
    down.*kSumFields[j] = sum - delta;
    const double above = point_indicators(up, n, HT, study).*member;
    const double below = point_indicators(down, n, HT, study).*member;
    // The step in the mean is delta / n.
    gradient[j] = (above - below) / ((2 * delta) / n);
  }
  return gradient;
}

double normal_quantile(double p) {
  // Rational approximations in three regions (relative error below 1.2e-9),
  // then one step of Halley's method on the exact law brings the result to
  // full double precision.
  constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                          1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02, 6.680131188771972e+01,
                          -1.328068155288572e+01};
  constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                          -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double low = 0.02425;
  double x = 0;
  // The two tails share c and d: the upper one puts 1 - p in place of p and flips the sign. p =
  // 0.975 falls in the middle region, since 1 - low is 0.97575.
  if (p < low) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p <= 1 - low) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  } else {
    const double q = std::sqrt(-2 * std::log(1 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  // e is how far the law's probability at x misses p, and u is that miss divided by the density at
  // x, the Newton step; the return line adds the second-order correction.
  const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp((x * x) / 2);
  return x - u / (1 + (x * u) / 2);
}

double bonferroni_z(int comparisons) {
  // The floor of 1 covers a grid of one point, where m would be 0. m = 1 gives z at 0.975, about
  // 1.96; m = 10 gives z at 0.9975, about 2.81.
  return normal_quantile(1 - 0.05 / (2 * static_cast<double>(std::max(1, comparisons))));
}

void PairMoments::add(double KTI1, double TREL) {
  n = n + 1;
  const double weight = 1 / n;
  const double y[2] = {KTI1, TREL};
  for (int k = 0; k < 2; ++k) {
    // The deviation is taken before the mean moves and again after it, and the product needs both.
    // Values 1 then 3: before = 2, the mean becomes 2, m2 = 2 * 1 = 2.
    const double before = y[k] - mean[k];
    mean[k] = mean[k] + before * weight;
    m2[k] = m2[k] + before * (y[k] - mean[k]);
  }
}

void PairMoments::merge(const PairMoments& other) {
  if (other.n == 0) return;
  if (n == 0) {
    *this = other;
    return;
  }
  const double total = n + other.n;
  const double weight = (n * other.n) / total;
  for (int k = 0; k < 2; ++k) {
    const double delta = other.mean[k] - mean[k];
    // One value 1 merged with one value 3: delta = 2, weight = 0.5, so m2 = 4 * 0.5 = 2 and the
    // mean becomes 2, the same as add gives for the two in turn.
    m2[k] = (m2[k] + other.m2[k]) + (delta * delta) * weight;
    mean[k] = mean[k] + delta * (other.n / total);
  }
  n = total;
}

double PairMoments::variance_of_mean(int k) const {
  if (n < 2) return 0;
  return (m2[k] / (n - 1)) / n;
}

PairSetup pair_setup(const std::vector<PointEstimate>& points, const STUDY& study) {
  PairSetup setup;
  setup.best_KTI1 = best_point(points, &Indicators::KTI1, true);
  setup.best_TREL = best_point(points, &Indicators::TREL, false);
  setup.gradient_KTI1.reserve(points.size());
  setup.gradient_TREL.reserve(points.size());
  for (const PointEstimate& point : points) {
    setup.gradient_KTI1.push_back(indicator_gradient(point, study, &Indicators::KTI1));
    setup.gradient_TREL.push_back(indicator_gradient(point, study, &Indicators::TREL));
  }
  return setup;
}

std::vector<PairMoments> run_pair_block(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT,
                                        const PairSetup& setup, std::size_t first_point, std::size_t last_point,
                                        std::uint64_t seed, std::uint64_t first, std::uint64_t count) {
  std::vector<PairMoments> moments(last_point - first_point);
  const std::size_t bK = setup.best_KTI1;
  const std::size_t bT = setup.best_TREL;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    POINTSUMS scratch;
    for (std::uint64_t r = first; r < first + count; ++r) {
      // The best points first, once: their outcomes serve every point.
      OutcomeVector yK{}, yT{};
      // The best points may lie outside first_point .. last_point - 1 and are still run, since the
      // points of the range are measured against them.
      if (bK != kNoPoint) yK = replicate<VV, Law>(study, lawpar, HT[bK], seed, r, state, scratch);
      if (bT != kNoPoint) {
        yT = bT == bK ? yK : replicate<VV, Law>(study, lawpar, HT[bT], seed, r, state, scratch);
      }
      // Without a best point the subtracted term is 0; decide then returns unknown without looking
      // at these moments.
      const double cK = bK != kNoPoint ? dot(setup.gradient_KTI1[bK], yK) : 0.0;
      const double cT = bT != kNoPoint ? dot(setup.gradient_TREL[bT], yT) : 0.0;
      for (std::size_t p = first_point; p < last_point; ++p) {
        const OutcomeVector y = p == bK   ? yK
                                : p == bT ? yT
                                          : replicate<VV, Law>(study, lawpar, HT[p], seed, r, state, scratch);
        moments[p - first_point].add(dot(setup.gradient_KTI1[p], y) - cK, dot(setup.gradient_TREL[p], y) - cT);
      }
    }
  });
  return moments;
}

void decide(SliceResult& slice, const PairSetup& setup, const std::vector<PairMoments>& moments) {
  const std::vector<PointEstimate>& points = slice.points;
  slice.best_KTI1 = setup.best_KTI1;
  slice.best_TREL = setup.best_TREL;
  slice.decisions.assign(points.size(), PointDecision{unknown(), unknown()});
  // The set of points that may be best: each point's difference tested
  // against every other point of the grid at once.
  const double z_set = bonferroni_z(static_cast<int>(points.size()) - 1);
  auto compare = [&](std::size_t p, std::size_t best, double Indicators::*member,
                     const std::vector<OutcomeVector>& gradients, int k) -> Comparison {
    if (best == kNoPoint) return unknown();
    // This stands before the finiteness checks, so the best point is in its own set even when its
    // gradient is not finite.
    if (p == best) return {0, 0, 0, true};
    const double diff = points[p].value.*member - points[best].value.*member;
    const double variance = moments[p].variance_of_mean(k);
    if (!std::isfinite(diff) || !std::isfinite(variance) || !finite(gradients[p]) || !finite(gradients[best])) {
      return unknown();
    }
    const double se = std::sqrt(std::max(0.0, variance));
    const double half = kZ95 * se;
    // The interval is for one comparison, the flag for the whole family, so they can disagree.
    // With 11 points, diff = -3 and se = 1.2 the interval is -5.35 to -0.65, without 0, yet 3 <=
    // 2.81 * 1.2 = 3.37 keeps the point in the set.
    return {diff, diff - half, diff + half, std::fabs(diff) <= z_set * se};
  };
  for (std::size_t p = 0; p < points.size(); ++p) {
    slice.decisions[p].KTI1 = compare(p, setup.best_KTI1, &Indicators::KTI1, setup.gradient_KTI1, 0);
    slice.decisions[p].TREL = compare(p, setup.best_TREL, &Indicators::TREL, setup.gradient_TREL, 1);
  }
}

}  // namespace cbmsim
