// The replications themselves: one cycle on its own seeded stream, and the
// loops over a block of them. The first pass adds each block's sums and
// moments and, when points are compared, the co-moments of every point with
// a few candidates for the best, whose outcomes it computes once per run of
// replications for all points. A second look at every replication compares
// the points with a best point that was no candidate. All go through
// `replicate`, so that a replication seen twice gives the same outcome
// vector to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "batch/stats/compare.hpp"
#include "batch/stats/moments.hpp"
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

/// One block's contribution: its sums, as RUNCYCLE adds them, and the moments.
struct BlockSums {
  POINTSUMS sums;
  Moments moments;
};

/// The cycle drawn from `source` at periodicity EF, added to `sums`; the
/// outcome vector in the order of SumValues.
template <int VV, int Law>
inline OutcomeVector cycle_outcome(const STUDY& study, const LAWPAR& lawpar, double EF, UniformSource& source,
                                   RUNSTATE& state, POINTSUMS& sums) {
  const std::int64_t maintained = sums.MAN;
  const CycleOutcome outcome = RUNCYCLE<VV, Law>(study, lawpar, EF, source, state, sums);
  // The maintenance flag is what RUNCYCLE counted in MAN; the parameter and
  // the time go with every arrival at planned maintenance, as XMAN and TTT
  // take them.
  const bool maintenance = sums.MAN != maintained;
  const bool failed = outcome.failed;
  return {outcome.KON,
          maintenance ? 1.0 : 0.0,
          failed ? 1.0 : 0.0,
          failed ? outcome.PRI : 0.0,
          failed ? outcome.PRAI : 0.0,
          failed ? 0.0 : outcome.X,
          failed ? 0.0 : outcome.DEL};
}

/// Replication r (from 0) of the point at periodicity EF: its cycle, drawn
/// from the stream keyed by replication_key(seed, r), added to `sums`.
template <int VV, int Law>
inline OutcomeVector replicate(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t r,
                               RUNSTATE& state, POINTSUMS& sums) {
  UniformSource source(replication_key(seed, r));
  return cycle_outcome<VV, Law>(study, lawpar, EF, source, state, sums);
}

/// Runs one block: replications first .. first + count - 1 of the point at
/// periodicity EF, each seeded with its replication key. The replications
/// run side by side in the lane kernel (lanes.hpp) where it is built in and
/// faster than the scalar loop; the block's sums and moments are the same
/// to the bit either way.
BlockSums run_block(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count);

/// Replications first .. first + count - 1 of the point at periodicity EF:
/// their outcome vectors into out[0] .. out[count - 1], and their cycles
/// added to `sums`, both as run_block forms them. The sums are RUNCYCLE's
/// own: they cannot be rebuilt from the vectors, since RUNCYCLE adds a
/// failure's time to XREP in two steps (the time since the last inspection,
/// then the time of that inspection), which rounds differently from adding
/// the time to failure at once.
void point_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count, OutcomeVector* out, POINTSUMS& sums);

/// A first-pass task's results: one block at a run of points of a slice.
struct ChunkSums {
  std::vector<BlockSums> points;  ///< per point of the run
  /// pairs[k * points + i]: point i's pair with the candidate in slot k
  /// (empty where the pairing keeps it elsewhere).
  std::vector<PairCoMoments> pairs;
};

/// First pass over one block: replications first .. first + count - 1 at
/// the points first_point .. last_point - 1 (from 0) of a slice with
/// periodicities HT. Each point's sums and moments are run_block's to the
/// bit (the same replications, added in the same order); beside them, the
/// pairs the pairing keeps. The candidates' outcomes are computed once per
/// run of kPairRun replications for all the points (once more for a
/// candidate outside the range), and nothing larger than such a run is held.
ChunkSums run_chunk(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT, const Pairing& pairing,
                    std::size_t first_point, std::size_t last_point, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count);

/// The block through the lane kernel on the instruction set in use: the
/// outcomes of the lanes, added up in replication order.
BlockSums run_block_lanes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                          std::uint64_t count);

/// The block one replication after another through `replicate`: the
/// reference that the lanes are held to.
BlockSums run_block_scalar(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                           std::uint64_t count);

/// The point's sums: the blocks' sums added in block order.
void add_sums(POINTSUMS& total, const POINTSUMS& block);

/// Second look at one block: replications first .. first + count - 1, at
/// the points first_point .. last_point - 1 (from 0) of a slice with
/// periodicities HT. The best points run once per replication; every other
/// point once. One PairMoments per point of the range.
std::vector<PairMoments> run_pair_block(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT,
                                        const PairSetup& setup, std::size_t first_point, std::size_t last_point,
                                        std::uint64_t seed, std::uint64_t first, std::uint64_t count);

}  // namespace cbmsim
