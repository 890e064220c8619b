#include "batch/batch.hpp"

#include <algorithm>
#include <cmath>

#include "batch/replication.hpp"

namespace cbmsim {

namespace {

/// The two-sided 95% point of the standard normal law.
constexpr double kZ95 = 1.959963984540054;

/// The sums in the order of the outcome vector.
constexpr std::array<double SumValues::*, kOutcomes> kSumFields = [] {
  std::array<double SumValues::*, kOutcomes> fields{};
  for (int j = 0; j < kOutcomes; ++j) fields[j] = kSums[j].value;
  return fields;
}();

/// Relative step of the central differences: small enough that a count
/// above zero stays above zero (no guard of the indicators flips), large
/// enough that rounding stays far below the statistical error.
constexpr double kDifferenceStep = 1e-6;

}  // namespace

void Moments::add(const OutcomeVector& y) {
  n = n + 1;
  // One division per replication instead of one per outcome.
  const double weight = 1 / n;
  OutcomeVector before;
  for (int i = 0; i < kOutcomes; ++i) {
    before[i] = y[i] - mean[i];
    mean[i] = mean[i] + before[i] * weight;
  }
  for (int i = 0; i < kOutcomes; ++i) {
    const double after = y[i] - mean[i];
    for (int j = i; j < kOutcomes; ++j) comoment[i][j] = comoment[i][j] + before[j] * after;
  }
}

void Moments::merge(const Moments& other) {
  if (other.n == 0) return;
  if (n == 0) {
    *this = other;
    return;
  }
  const double total = n + other.n;
  const double weight = (n * other.n) / total;
  OutcomeVector delta;
  for (int i = 0; i < kOutcomes; ++i) delta[i] = other.mean[i] - mean[i];
  for (int i = 0; i < kOutcomes; ++i) {
    for (int j = i; j < kOutcomes; ++j) {
      comoment[i][j] = (comoment[i][j] + other.comoment[i][j]) + (delta[i] * delta[j]) * weight;
    }
  }
  for (int i = 0; i < kOutcomes; ++i) mean[i] = mean[i] + delta[i] * (other.n / total);
  n = total;
}

double Moments::covariance(int i, int j) const {
  if (n < 2) return 0;
  const int a = std::min(i, j);
  const int b = std::max(i, j);
  return comoment[a][b] / (n - 1);
}

BlockSums run_block(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed,
                    std::uint64_t first, std::uint64_t count) {
  BlockSums block;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    for (std::uint64_t r = first; r < first + count; ++r) {
      block.moments.add(replicate<VV, Law>(study, lawpar, EF, seed, r, state, block.sums));
    }
  });
  return block;
}

void add_sums(POINTSUMS& total, const POINTSUMS& block) {
  for (const SumInfo& sum : kSums) {
    if (sum.real != nullptr) {
      total.*sum.real = total.*sum.real + block.*sum.real;
    } else {
      total.*sum.count = total.*sum.count + block.*sum.count;
    }
  }
}

Interval wilson_interval(double k, double n) {
  const double p = k / n;
  const double z2 = kZ95 * kZ95;
  const double scale = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / scale;
  const double half = (kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n))) / scale;
  // At k = 0 (or n) the bound is 0 (or 1) exactly; the formula would leave
  // a rounding residue.
  const double lo = k == 0 ? 0.0 : std::max(0.0, centre - half);
  const double hi = k == n ? 1.0 : std::min(1.0, centre + half);
  return {lo, hi};
}

PointEstimate estimate_point(int point, double HT, const POINTSUMS& sums, const Moments& moments,
                             const STUDY& study) {
  PointEstimate estimate;
  estimate.point = point;
  estimate.sums = sums;
  estimate.moments = moments;
  const SumValues base = sum_values(sums);
  const double n = moments.n;
  estimate.value = point_indicators(base, n, HT, study);

  // Every indicator is a smooth function g of the means of the outcome
  // vector. Its gradient comes from the indicator formulas themselves, by
  // central differences on the sums; the variance of g is then
  // grad' * covariance * grad / n (the delta method). An outcome that never
  // varied contributes nothing and is not perturbed, so a guard that found
  // no failure or no maintenance stays closed and its indicator keeps a
  // degenerate interval.
  std::array<Indicators, kOutcomes> gradient{};
  for (int j = 0; j < kOutcomes; ++j) {
    if (!(moments.covariance(j, j) > 0)) continue;
    const double sum = base.*kSumFields[j];
    const double delta = sum != 0 ? kDifferenceStep * std::fabs(sum) : kDifferenceStep * n * std::sqrt(moments.covariance(j, j));
    SumValues up = base;
    SumValues down = base;
    up.*kSumFields[j] = sum + delta;
    down.*kSumFields[j] = sum - delta;
    const Indicators above = point_indicators(up, n, HT, study);
    const Indicators below = point_indicators(down, n, HT, study);
    // The step in the mean is delta / n.
    const double step = (2 * delta) / n;
    for (const IndicatorInfo& field : kIndicators) {
      gradient[j].*field.member = (above.*field.member - below.*field.member) / step;
    }
  }
  for (const IndicatorInfo& field : kIndicators) {
    double variance = 0;
    for (int i = 0; i < kOutcomes; ++i) {
      for (int j = 0; j < kOutcomes; ++j) {
        variance = variance + (gradient[i].*field.member * moments.covariance(i, j)) * gradient[j].*field.member;
      }
    }
    variance = std::max(0.0, variance / std::max(n, 1.0));
    const double half = kZ95 * std::sqrt(variance);
    const double value = estimate.value.*field.member;
    estimate.lo.*field.member = value - half;
    estimate.hi.*field.member = value + half;
  }
  estimate.lo.HT = HT;
  estimate.hi.HT = HT;

  // The two probabilities are binomial: Wilson's interval stays inside
  // [0, 1] and is not degenerate when nothing, or everything, was seen.
  const Interval MA = wilson_interval(base.MAN, n);
  const Interval RE = wilson_interval(base.REP, n);
  estimate.lo.MA = MA.lo;
  estimate.hi.MA = MA.hi;
  estimate.lo.RE = RE.lo;
  estimate.hi.RE = RE.hi;
  return estimate;
}

}  // namespace cbmsim
