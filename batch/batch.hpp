// Batch studies: many replications of the same life-cycle model on all cores,
// each replication on its own seeded stream, with the Monte Carlo error of
// every indicator. The model itself (LAWSETUP, RUNCYCLE, point_indicators) is
// the core's; this module only decides which stream a replication draws
// from, in which order the sums are added, and how wide the intervals are.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// Replications per block. The sums of a point are formed per block, each
/// from zero in replication order, and the blocks added in block order: the
/// order of additions, hence every bit of the results, is then fixed by the
/// seed and the replication count alone, whatever thread ran which block.
inline constexpr std::uint64_t kBlockSize = 4096;

/// The key of replication r (from 0): output number r (from 0) of SplitMix64
/// started at the seed. The state after r outputs is seed + r * gamma, so a
/// block can start at any replication without stepping through the others.
inline std::uint64_t replication_key(std::uint64_t seed, std::uint64_t r) {
  SplitMix64 mix(seed + r * kSplitMixGamma);
  return mix.next();
}

/// The per-replication quantities whose means make up every indicator, in the
/// order of kSums: inspections counted, planned maintenance (0 or 1),
/// failure (0 or 1), time to failure, time from the last inspection to
/// failure (both 0 without failure), parameter and operating time at planned
/// maintenance (both 0 without it). Each sum of POINTSUMS is the sum of one
/// of them over the replications.
inline constexpr int kOutcomes = static_cast<int>(kSums.size());
using OutcomeVector = std::array<double, kOutcomes>;

/// Count, means, co-moment matrix (sum of products of deviations from the
/// means) and sums of cubed deviations of the outcome vectors seen so far,
/// updated one replication at a time (Welford, Terriberry) and merged block
/// by block (Chan, Golub and LeVeque); both stay accurate where raw power
/// sums would cancel. The cubes give the skewness an interval allows for;
/// the largest values tell how far a sample reached towards a bound known
/// from the model (0 before any replication).
struct Moments {
  double n = 0;
  OutcomeVector mean{};
  std::array<OutcomeVector, kOutcomes> comoment{};  ///< upper triangle used, j >= i
  OutcomeVector cubed{};                            ///< sum of (y_i - mean_i)^3
  OutcomeVector largest{};                          ///< the largest y_i seen

  void add(const OutcomeVector& y);
  void merge(const Moments& other);
  /// Sample covariance of outcomes i and j (0 below two replications).
  double covariance(int i, int j) const;
};

/// One block's contribution: its sums, as RUNCYCLE adds them, and the moments.
struct BlockSums {
  POINTSUMS sums;
  Moments moments;
};

/// A 95% confidence interval.
struct Interval {
  double lo = 0;
  double hi = 0;
};

/// Everything known of one periodicity point after the run. An indicator
/// whose value rests on nothing that happened (TOT and TRE without a
/// failure; TBB, TBE, KTI, GOT and KTI1 without planned maintenance) is NaN
/// in value, lo and hi; an interval resting on fewer than two events of what
/// the indicator divides by is NaN in lo and hi, the value being given.
struct PointEstimate {
  int point = 0;      ///< 1 to the number of points
  Indicators value;   ///< point_indicators of the point's sums (NaN where undefined)
  Indicators lo, hi;  ///< interval bounds of each indicator (HT: the point's HT)
  POINTSUMS sums;     ///< the point's sums over all its replications
  Moments moments;
};

/// What a batch run needs besides the study.
struct BatchPlan {
  std::uint64_t seed = 0;
  std::uint64_t replications = 1;  ///< per point
  int points = 6;                  ///< spread from NN to DS
  int threads = 1;
};

/// Runs one block: replications first .. first + count - 1 of the point at
/// periodicity EF, each seeded with its replication key.
BlockSums run_block(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count);

/// The point's sums: the blocks' sums added in block order.
void add_sums(POINTSUMS& total, const POINTSUMS& block);

/// The indicators of a point and their intervals from its sums and moments.
PointEstimate estimate_point(int point, double HT, const POINTSUMS& sums, const Moments& moments, const STUDY& study);

/// Wilson's 95% score interval for a probability of k successes in n trials.
Interval wilson_interval(double k, double n);

/// The 95% interval the batch reports for a probability of k in n: Wilson's,
/// except that with 1 to 3 successes (failures) the lower (upper) bound is
/// the Poisson limit of that count over n where it lies further out.
Interval proportion_interval(double k, double n);

/// The p-quantile of Student's t law with dof >= 1 degrees of freedom, for
/// 0 < p < 1; accurate to 1e-8 for p up to 0.9995.
double t_quantile(double p, std::int64_t dof);

/// The whole run: every point of the grid, its blocks shared among the
/// threads. The result does not depend on the number of threads.
std::vector<PointEstimate> run_batch(const STUDY& study, const BatchPlan& plan);

}  // namespace cbmsim
