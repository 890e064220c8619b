// Paired comparison of every periodicity point with the best one. All points
// draw replication r from the same stream (common random numbers), so the
// outcomes of two points in the same replication are strongly correlated,
// and their difference is known far better than either figure alone. The
// comparison needs a second look at every replication, once the first pass
// has found the best points; this module holds what that pass computes and
// how its sums become intervals and the set of points that may be best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/stats/intervals.hpp"
#include "batch/stats/moments.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// The point with the highest (or lowest) finite value of an indicator, the
/// first on ties; kNoPoint when none is finite.
std::size_t best_point(const std::vector<PointEstimate>& points, double Indicators::*member, bool highest);

/// The gradient of an indicator with respect to the means of the outcome
/// vector at a point, by central differences on the indicator formulas as
/// the point's own interval takes it. An outcome that never varied has a
/// zero component (it is not perturbed, so no guard of the formulas flips).
OutcomeVector indicator_gradient(const PointEstimate& point, const STUDY& study, double Indicators::*member);

/// What the second pass needs of the first at one slice: the best points
/// and, at every point, the gradients of KTI1 and TREL. The difference
/// value(point) - value(best) is a smooth function of the joint means of
/// both points' outcome vectors (14 in all); its gradient is the point's
/// gradient beside minus the best point's. The delta method's variance,
/// gradient' * (joint covariance) * gradient / n, is the variance of the mean
/// of the scalar gradient' * (joint outcome) per replication; the second pass
/// accumulates that scalar, which is the same quadratic form without the
/// 105 co-moments per point.
struct PairSetup {
  std::size_t best_KTI1 = kNoPoint;
  std::size_t best_TREL = kNoPoint;
  std::vector<OutcomeVector> gradient_KTI1;  ///< per point
  std::vector<OutcomeVector> gradient_TREL;
};

/// The setup of a slice from its first-pass estimates.
PairSetup pair_setup(const std::vector<PointEstimate>& points, const STUDY& study);

/// The comparisons of every point of a slice with its best points, from
/// the first pass's estimates and the second pass's moments (one per point).
/// Fills decisions, best_KTI1 and best_TREL of the slice.
void decide(SliceResult& slice, const PairSetup& setup, const std::vector<PairMoments>& moments);

}  // namespace cbmsim
