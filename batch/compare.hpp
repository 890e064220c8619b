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

#include "batch/batch.hpp"
#include "batch/result.hpp"

namespace cbmsim {

/// The point with the highest (or lowest) finite value of an indicator, the
/// first on ties; kNoPoint when none is finite.
std::size_t best_point(const std::vector<PointEstimate>& points, double Indicators::*member, bool highest);

/// The gradient of an indicator with respect to the means of the outcome
/// vector at a point, by central differences on the indicator formulas as
/// the point's own interval takes it. An outcome that never varied has a
/// zero component (it is not perturbed, so no guard of the formulas flips).
OutcomeVector indicator_gradient(const PointEstimate& point, const STUDY& study, double Indicators::*member);

/// The quantile of the standard normal law at probability p, 0 < p < 1.
double normal_quantile(double p);

/// The two-sided point of the standard normal law for a family of
/// `comparisons` tests at 5% in all (Bonferroni): z at 1 - 0.05 / (2 m).
double bonferroni_z(int comparisons);

/// Count, mean and sum of squared deviations of one scalar per replication
/// for the two comparisons of a point, updated one replication at a time
/// (Welford) and merged block by block (Chan, Golub and LeVeque).
struct PairMoments {
  double n = 0;
  double mean[2] = {0, 0};  ///< KTI1, TREL
  double m2[2] = {0, 0};

  void add(double KTI1, double TREL);
  void merge(const PairMoments& other);
  /// Variance of the mean of comparison k (0: KTI1, 1: TREL); 0 below two replications.
  double variance_of_mean(int k) const;
};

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

/// Second pass over one block: replications first .. first + count - 1, at
/// the points first_point .. last_point - 1 (from 0) of a slice with
/// periodicities HT. The best points run once per replication; every other
/// point once. One PairMoments per point of the range.
std::vector<PairMoments> run_pair_block(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT,
                                        const PairSetup& setup, std::size_t first_point, std::size_t last_point,
                                        std::uint64_t seed, std::uint64_t first, std::uint64_t count);

/// The comparisons of every point of a slice with its best points, from
/// the first pass's estimates and the second pass's moments (one per point).
/// Fills decisions, best_KTI1 and best_TREL of the slice.
void decide(SliceResult& slice, const PairSetup& setup, const std::vector<PairMoments>& moments);

}  // namespace cbmsim
