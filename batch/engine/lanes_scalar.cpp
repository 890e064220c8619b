// The lane entries without the lane kernel (built without Highway): the
// scalar cycle, one replication after another, with the same outcomes.
#include "batch/engine/lanes.hpp"
#include "batch/engine/replications.hpp"
#include "simulation/runcycle.hpp"

namespace cbmsim {

namespace {

/// The cycles drawn from source(i) for i = 0 .. count - 1.
template <class Sources>
void scalar_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t count, LaneOutcome* out,
                     Sources source) {
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    POINTSUMS sums;
    for (std::uint64_t i = 0; i < count; ++i) {
      UniformSource stream = source(i);
      out[i].y = cycle_outcome<VV, Law>(study, lawpar, EF, stream, state, sums);
      out[i].DEL1 = out[i].y[2] != 0 ? state.DEL1 : 0.0;
    }
  });
}

}  // namespace

bool lanes_available() { return false; }

void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                   std::uint64_t count, LaneOutcome* out) {
  scalar_outcomes(study, lawpar, EF, count, out,
                  [&](std::uint64_t i) { return UniformSource(replication_key(seed, first + i)); });
}

void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, const UniformSource* streams,
                   std::uint64_t count, LaneOutcome* out) {
  scalar_outcomes(study, lawpar, EF, count, out, [&](std::uint64_t i) { return streams[i]; });
}

std::vector<LaneTarget> lane_targets() { return {}; }

int lane_count() { return 1; }

bool lanes_faster() { return false; }

LaneTargetScope::LaneTargetScope(const LaneTarget&) {}

LaneTargetScope::~LaneTargetScope() = default;

}  // namespace cbmsim
