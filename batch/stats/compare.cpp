#include "batch/stats/compare.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "batch/stats/quantiles.hpp"

namespace cbmsim {

namespace {

/// The sums in the order of the outcome vector, and the relative step of
/// the central differences: the same as the points' own intervals take.
constexpr std::array<double SumValues::*, kOutcomes> kSumFields = [] {
  std::array<double SumValues::*, kOutcomes> fields{};
  for (int j = 0; j < kOutcomes; ++j) fields[j] = kSums[j].value;
  return fields;
}();
constexpr double kDifferenceStep = 1e-6;

bool finite(const OutcomeVector& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

/// Not estimated.
Comparison unknown() {
  const double nan = std::nan("");
  return {nan, nan, nan, false};
}

}  // namespace

std::size_t best_point(const std::vector<PointEstimate>& points, double Indicators::*member, bool highest) {
  std::size_t best = kNoPoint;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double value = points[i].value.*member;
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
    if (!(variance > 0)) continue;
    const double sum = base.*kSumFields[j];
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
    if (p == best) return {0, 0, 0, true};
    const double diff = points[p].value.*member - points[best].value.*member;
    const double variance = moments[p].variance_of_mean(k);
    if (!std::isfinite(diff) || !std::isfinite(variance) || !finite(gradients[p]) || !finite(gradients[best])) {
      return unknown();
    }
    const double se = std::sqrt(std::max(0.0, variance));
    const double half = kZ95 * se;
    return {diff, diff - half, diff + half, std::fabs(diff) <= z_set * se};
  };
  for (std::size_t p = 0; p < points.size(); ++p) {
    slice.decisions[p].KTI1 = compare(p, setup.best_KTI1, &Indicators::KTI1, setup.gradient_KTI1, 0);
    slice.decisions[p].TREL = compare(p, setup.best_TREL, &Indicators::TREL, setup.gradient_TREL, 1);
  }
}

}  // namespace cbmsim
