// One replication of the batch run: the cycle on its own seeded stream and
// the outcome vector whose means make up every indicator. Both passes of the
// run (the estimates, and the comparison with the best point) go through
// here, so that a replication seen twice gives the same vector to the bit.
#pragma once

#include <cstdint>

#include "batch/batch.hpp"
#include "simulation/simulation.hpp"

namespace cbmsim {

/// Replication r (from 0) of the point at periodicity EF: its cycle, drawn
/// from the stream keyed by replication_key(seed, r), added to `sums`; the
/// outcome vector in the order of SumValues.
template <int VV, int Law>
inline OutcomeVector replicate(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t r,
                               RUNSTATE& state, POINTSUMS& sums) {
  UniformSource source(replication_key(seed, r));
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

}  // namespace cbmsim
