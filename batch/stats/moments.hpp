// Streaming moments of the per-replication outcomes: one pass, merged block
// by block in block order, so that the result depends on the replications
// and their order alone, not on which thread saw which block.
#pragma once

#include <array>

#include "simulation/simulation.hpp"

namespace cbmsim {

/// The per-replication quantities whose means make up every indicator, in the
/// order of kSums: inspections counted, planned maintenance (0 or 1),
/// failure (0 or 1), time to failure, time from the last inspection to
/// failure (both 0 without failure), parameter and operating time at planned
/// maintenance (both 0 without it). Each sum of POINTSUMS is the sum of one
/// of them over the replications.
inline constexpr int kOutcomes = static_cast<int>(kSums.size());
using OutcomeVector = std::array<double, kOutcomes>;

/// Count, means, co-moment matrix (sum of products of deviations from the
/// means) and sums of cubed deviations of the N-vectors seen so far,
/// updated one replication at a time (Welford, Terriberry) and merged block
/// by block (Chan, Golub and LeVeque); both stay accurate where raw power
/// sums would cancel. The cubes give the skewness an interval allows for;
/// the largest values tell how far a sample reached towards a bound known
/// from the model (0 before any replication).
template <int N>
struct MomentsOf {
  using Values = std::array<double, N>;
  double n = 0;
  Values mean{};
  std::array<Values, N> comoment{};  ///< upper triangle used, j >= i
  Values cubed{};                    ///< sum of (y_i - mean_i)^3
  Values largest{};                  ///< the largest y_i seen

  void add(const Values& y);
  void merge(const MomentsOf& other);
  /// Sample covariance of components i and j (0 below two replications).
  double covariance(int i, int j) const;
  /// Variance of the mean of component i (0 below two replications).
  double variance_of_mean(int i) const;
};

extern template struct MomentsOf<kOutcomes>;
extern template struct MomentsOf<2>;

/// The moments of the outcome vectors of a point.
using Moments = MomentsOf<kOutcomes>;

/// The moments of the two paired differences of a point to the best points
/// (component 0: KTI1, 1: TREL), one scalar each per replication.
using PairMoments = MomentsOf<2>;

}  // namespace cbmsim
