// Paired comparison of every periodicity point with the best one. All points
// draw replication r from the same stream (common random numbers), so the
// outcomes of two points in the same replication are strongly correlated,
// and their difference is known far better than either figure alone.
//
// The difference value(point) - value(best) is a smooth function of the
// joint means of both points' outcome vectors; its delta-method variance is
// gradient' * (joint covariance) * gradient / n, the gradients being known
// only once the run is over. The first pass therefore keeps, beside each
// point's own moments, the co-moments of its outcome vector with those of a
// few candidates for the best (PairCoMoments), and the variance is formed
// from them at the end. Where the best point was no candidate, a second
// look at every replication accumulates each point's scalar difference to
// it (PairMoments); that second look is also the reference the pairs are
// tested against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

/// What the comparison needs of the first pass's estimates at one slice: the
/// best points and, at every point, the gradients of KTI1 and TREL.
struct PairSetup {
  std::size_t best_KTI1 = kNoPoint;
  std::size_t best_TREL = kNoPoint;
  std::vector<OutcomeVector> gradient_KTI1;  ///< per point
  std::vector<OutcomeVector> gradient_TREL;
};

/// The setup of a slice from its first-pass estimates.
PairSetup pair_setup(const std::vector<PointEstimate>& points, const STUDY& study);

/// The points of a slice that every point is paired with, and where each
/// pair is kept: a point with a candidate in the candidate's slot, two
/// candidates once, at the later one in the slot of the earlier. A pair
/// therefore stays where it is when more candidates are added.
struct Pairing {
  std::vector<std::size_t> candidates;  ///< in the order they were added: slot k holds candidates[k]

  /// The slot of a point among the candidates; kNoPoint when it is none.
  std::size_t slot_of(std::size_t point) const;
  /// Whether `point` keeps its pair with the candidate in `slot`.
  bool keeps(std::size_t point, std::size_t slot) const;
  /// Whether the pairs kept compare every point with `best` (kNoPoint: there
  /// is nothing to compare with).
  bool covers(std::size_t best) const { return best == kNoPoint || slot_of(best) != kNoPoint; }
};

/// The candidates a pilot leaves, from its estimates, the best points it
/// found (setup.best_KTI1, best_TREL) and each point's variance of its paired
/// difference to them: for each of KTI1 and TREL the best and every point
/// not worse than it by more than z standard errors of that difference (a
/// point whose variance is unknown counts as one). In ascending order; none
/// when either indicator has no best or leaves more than `most` points,
/// where a few candidates could not be trusted to hold the run's best.
std::vector<std::size_t> screened_candidates(const std::vector<PointEstimate>& pilot, const PairSetup& setup,
                                             const std::vector<std::array<double, 2>>& variances, double z,
                                             std::size_t most);

/// Replications whose pair products are formed at once: a run of them is
/// centred on its own means and then merged into the pair (Chan, Golub and
/// LeVeque), so that the products stay accurate and vectorise.
inline constexpr std::size_t kPairRun = 64;

/// The outcome vectors of a run of replications at one point, as they are
/// and less the run's mean, in lanes of 8 (the last one 0).
struct CentredOutcomes {
  using Lanes = std::array<double, 8>;
  std::size_t count = 0;
  OutcomeVector mean{};
  alignas(16) std::array<Lanes, kPairRun> value{};
  alignas(16) std::array<Lanes, kPairRun> deviation{};

  /// Replications y[0] .. y[count - 1], count at most kPairRun.
  void assign(const OutcomeVector* y, std::size_t count);
};

/// Co-moments of the outcome vectors of two points u < v over the same
/// replications, as sums of products of deviations from the means of
/// D = y_u - y_v and C = y_v. Taking D rather than y_u keeps the variance of
/// a close neighbour's difference, far below that of either point, accurate:
/// it is never formed by cancelling large terms. Each block's are formed from
/// zero, run by run from the block's first replication, and the blocks merged
/// in block order, as Moments are: every bit depends on the two points and
/// the replications alone.
struct PairCoMoments {
  double n = 0;
  OutcomeVector mean_D{};
  OutcomeVector mean_C{};
  std::array<double, kOutcomes*(kOutcomes + 1) / 2> DD{};  ///< upper triangle, row by row
  std::array<OutcomeVector, kOutcomes> DC{};               ///< DC[i][j]: D_i with C_j

  /// A run of replications: the same ones at u and at v, in lanes of four
  /// where the processor has them (AVX2), else of two.
  void add(const CentredOutcomes& u, const CentredOutcomes& v);
  /// The same in lanes of `lanes`, 2 or 4 (4 only where the processor has
  /// AVX2): the same bits.
  void add(const CentredOutcomes& u, const CentredOutcomes& v, int lanes);
  void merge(const PairCoMoments& other);
  /// Co-moment of D_i and D_j.
  double comoment_DD(int i, int j) const;
};

/// The variance of the mean of a.D + h.C per replication, from the pair and
/// the moments of its second point v (those of C, over the same
/// replications).
double pair_variance_of_mean(const PairCoMoments& pair, const Moments& second, const OutcomeVector& a,
                             const OutcomeVector& h);

/// Per point, the variance of the mean of its paired difference to `best` in
/// the indicator whose gradients are given (0 at the best itself), from
/// pairs that cover the best: by_slot[k][p] is the pair point p keeps with
/// the candidate in slot k.
std::vector<double> pair_variances(const std::vector<PointEstimate>& points, std::size_t best,
                                   const std::vector<OutcomeVector>& gradients, const Pairing& pairing,
                                   const std::vector<std::span<const PairCoMoments>>& by_slot);

/// Per point, the variance of the mean of the paired difference to the best
/// point: KTI1, then TREL (0 at the best point itself and where there is no
/// best).
using PairVariances = std::vector<std::array<double, 2>>;

/// The variances from the second pass's moments of the scalar differences,
/// one per point.
PairVariances second_pass_variances(const std::vector<PairMoments>& moments);

/// The comparisons of every point of a slice with its best points. Fills
/// decisions, best_KTI1 and best_TREL of the slice.
void decide(SliceResult& slice, const PairSetup& setup, const PairVariances& variances);

}  // namespace cbmsim
