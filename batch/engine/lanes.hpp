// The lane kernel: the replications of one point run side by side, one per
// SIMD lane, each on its own stream, each taking its uniforms and rates in
// the order of the scalar cycle (RUNCYCLE), so that every outcome is the
// scalar one to the bit. A lane whose cycle ends takes up the next
// replication at once, so that long cycles do not leave the vector idle.
//
// The kernel is built with Google Highway, once for each instruction set
// (AVX-512, AVX2, SSE4, ... and a portable one), and runs the best one the
// machine has. Without Highway it is not built: lanes_available() is false
// and the lane entries run the scalar cycle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/stats/moments.hpp"
#include "model/model.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// One replication's cycle as the lanes give it back.
struct LaneOutcome {
  /// The outcome vector that `replicate` returns for the same replication.
  OutcomeVector y;
  /// After a failure, the operating time of the last inspection (0 without
  /// failure). RUNCYCLE adds a failure to XREP as ((PRAI + XREP) + DEL1),
  /// which XREP + PRI, PRI being PRAI + DEL1, does not give to the bit.
  double DEL1;
  /// The stall rule took the parameter to a threshold (POINTSUMS::stalled).
  bool stalled;
};

/// Whether the lane kernel is built in.
bool lanes_available();

/// Whether the lanes run faster than the scalar loop on the instruction set
/// in use, as they do with vectors of four doubles or more (AVX2, AVX-512);
/// run_block takes them then. On narrower vectors they give the same
/// outcomes, more slowly.
bool lanes_faster();

/// Replications first .. first + count - 1 of the point at periodicity EF,
/// each drawn from the stream keyed by replication_key(seed, r): out[i] is
/// replication first + i's. Throws EndlessCycle for the first replication,
/// in replication order, whose cycle does not end, as the scalar loop does.
void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                   std::uint64_t count, LaneOutcome* out);

/// The same for `count` cycles drawn from the given streams: out[i] is the
/// cycle drawn from streams[i].
void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, const UniformSource* streams,
                   std::uint64_t count, LaneOutcome* out);

/// One instruction set the lane kernel was compiled for.
struct LaneTarget {
  std::int64_t bits;  ///< Highway's bit of the target
  std::string name;   ///< Highway's name of it (AVX3 is AVX-512)
};

/// The instruction sets the kernel was compiled for that this machine runs,
/// best first; empty without the kernel.
std::vector<LaneTarget> lane_targets();

/// Replications run side by side by the instruction set in use.
int lane_count();

/// While it lives, the lane kernel runs on the given instruction set; then
/// on the best one again. For tests and benchmarks: the choice is the
/// process's, so no other thread may run lanes meanwhile.
class LaneTargetScope {
 public:
  explicit LaneTargetScope(const LaneTarget& target);
  ~LaneTargetScope();
  LaneTargetScope(const LaneTargetScope&) = delete;
  LaneTargetScope& operator=(const LaneTargetScope&) = delete;
};

}  // namespace cbmsim
