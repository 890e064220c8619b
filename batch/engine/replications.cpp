#include "batch/engine/replications.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "batch/engine/lanes.hpp"

namespace cbmsim {

namespace {

double dot(const OutcomeVector& a, const OutcomeVector& b) {
  double sum = 0;
  for (int j = 0; j < kOutcomes; ++j) sum = sum + a[j] * b[j];
  return sum;
}

/// Adds one replication to the sums as RUNCYCLE adds it at the end of the
/// cycle: the replication's inspections to KON at once (a whole number, so
/// that one addition gives what adding each inspection gives), a failure to
/// REP, PRA and XREP, every other end to XMAN and TTT, and to MAN when
/// RUNCYCLE counted it there.
void add_outcome(POINTSUMS& sums, const LaneOutcome& outcome) {
  // In the order of kSums: KON, the maintenance and failure flags, PRI,
  // PRAI, and X and DEL at planned maintenance.
  const OutcomeVector& y = outcome.y;
  sums.KON = sums.KON + y[0];
  if (y[2] != 0) {
    sums.PRA = sums.PRA + y[4];
    sums.REP = sums.REP + 1;
    sums.XREP = (y[4] + sums.XREP) + outcome.DEL1;
  } else {
    if (y[1] != 0) sums.MAN = sums.MAN + 1;
    sums.XMAN = sums.XMAN + y[5];
    sums.TTT = sums.TTT + y[6];
  }
  sums.stalled = sums.stalled + (outcome.stalled ? 1 : 0);
}

}  // namespace

BlockSums run_block(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count) {
  if (lanes_faster()) return run_block_lanes(study, lawpar, EF, seed, first, count);
  return run_block_scalar(study, lawpar, EF, seed, first, count);
}

BlockSums run_block_lanes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                          std::uint64_t count) {
  // The lanes finish their replications out of order; the outcomes are
  // kept, and the sums and moments formed from them in replication order.
  const std::unique_ptr<LaneOutcome[]> outcomes = std::make_unique_for_overwrite<LaneOutcome[]>(count);
  lane_outcomes(study, lawpar, EF, seed, first, count, outcomes.get());
  BlockSums block;
  for (std::uint64_t i = 0; i < count; ++i) {
    add_outcome(block.sums, outcomes[i]);
    block.moments.add(outcomes[i].y);
  }
  return block;
}

BlockSums run_block_scalar(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                           std::uint64_t count) {
  BlockSums block;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    for (std::uint64_t r = first; r < first + count; ++r) {
      block.moments.add(replicate<VV, Law>(study, lawpar, EF, seed, r, state, block.sums));
    }
  });
  return block;
}

void point_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count, OutcomeVector* out, POINTSUMS& sums) {
  if (lanes_faster()) {
    // Through the lanes, a run at a time; the sums formed from the outcomes
    // in replication order, RUNCYCLE's to the bit.
    constexpr std::uint64_t kRun = 256;
    LaneOutcome outcomes[kRun];
    for (std::uint64_t done = 0; done < count;) {
      const std::uint64_t n = std::min(kRun, count - done);
      lane_outcomes(study, lawpar, EF, seed, first + done, n, outcomes);
      for (std::uint64_t i = 0; i < n; ++i) {
        add_outcome(sums, outcomes[i]);
        out[done + i] = outcomes[i].y;
      }
      done += n;
    }
    return;
  }
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    for (std::uint64_t i = 0; i < count; ++i)
      out[i] = replicate<VV, Law>(study, lawpar, EF, seed, first + i, state, sums);
  });
}

ChunkSums run_chunk(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT, const Pairing& pairing,
                    std::size_t first_point, std::size_t last_point, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count) {
  const std::size_t points = last_point - first_point;
  const std::vector<std::size_t>& candidates = pairing.candidates;
  ChunkSums chunk;
  chunk.points.resize(points);
  chunk.pairs.resize(candidates.size() * points);
  if (candidates.empty()) {
    for (std::size_t p = first_point; p < last_point; ++p) {
      chunk.points[p - first_point] = run_block(study, lawpar, HT[p], seed, first, count);
    }
    return chunk;
  }
  auto in_range = [&](std::size_t p) { return p >= first_point && p < last_point; };
  using Run = std::array<OutcomeVector, kPairRun>;
  std::vector<Run> candidate_outcomes(candidates.size());
  std::vector<CentredOutcomes> centred(candidates.size());
  Run outcomes;
  CentredOutcomes own;
  POINTSUMS elsewhere;  // a candidate outside the range: its sums are another task's
  // A point's outcomes of the run, added to its own moments in replication
  // order, as run_block adds them.
  auto compute = [&](std::size_t p, std::uint64_t r, std::size_t n, Run& out) {
    if (!in_range(p)) {
      point_outcomes(study, lawpar, HT[p], seed, r, n, out.data(), elsewhere);
      return;
    }
    BlockSums& block = chunk.points[p - first_point];
    point_outcomes(study, lawpar, HT[p], seed, r, n, out.data(), block.sums);
    for (std::size_t i = 0; i < n; ++i) block.moments.add(out[i]);
  };
  for (std::uint64_t r = first; r < first + count; r += kPairRun) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPairRun, first + count - r));
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      compute(candidates[k], r, n, candidate_outcomes[k]);
      centred[k].assign(candidate_outcomes[k].data(), n);
    }
    for (std::size_t p = first_point; p < last_point; ++p) {
      const std::size_t slot = pairing.slot_of(p);
      const CentredOutcomes* mine = &own;
      if (slot != kNoPoint) {
        mine = &centred[slot];
      } else {
        compute(p, r, n, outcomes);
        own.assign(outcomes.data(), n);
      }
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!pairing.keeps(p, k)) continue;
        // The lower point first, whichever is the candidate: the pair's bits
        // are then the same wherever it is formed.
        PairCoMoments& pair = chunk.pairs[k * points + (p - first_point)];
        if (p < candidates[k]) {
          pair.add(*mine, centred[k]);
        } else {
          pair.add(centred[k], *mine);
        }
      }
    }
  }
  return chunk;
}

void add_sums(POINTSUMS& total, const POINTSUMS& block) {
  for (const SumInfo& sum : kSums) {
    if (sum.real != nullptr) {
      total.*sum.real = total.*sum.real + block.*sum.real;
    } else {
      total.*sum.count = total.*sum.count + block.*sum.count;
    }
  }
  total.stalled = total.stalled + block.stalled;
}

std::vector<PairMoments> run_pair_block(const STUDY& study, const LAWPAR& lawpar, const std::vector<double>& HT,
                                        const PairSetup& setup, std::size_t first_point, std::size_t last_point,
                                        std::uint64_t seed, std::uint64_t first, std::uint64_t count) {
  std::vector<PairMoments> moments(last_point - first_point);
  const std::size_t bK = setup.best_KTI1;
  const std::size_t bT = setup.best_TREL;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    POINTSUMS scratch;
    for (std::uint64_t r = first; r < first + count; ++r) {
      // The best points first, once: their outcomes serve every point.
      OutcomeVector yK{}, yT{};
      if (bK != kNoPoint) yK = replicate<VV, Law>(study, lawpar, HT[bK], seed, r, state, scratch);
      if (bT != kNoPoint) {
        yT = bT == bK ? yK : replicate<VV, Law>(study, lawpar, HT[bT], seed, r, state, scratch);
      }
      const double cK = bK != kNoPoint ? dot(setup.gradient_KTI1[bK], yK) : 0.0;
      const double cT = bT != kNoPoint ? dot(setup.gradient_TREL[bT], yT) : 0.0;
      for (std::size_t p = first_point; p < last_point; ++p) {
        const OutcomeVector y = p == bK   ? yK
                                : p == bT ? yT
                                          : replicate<VV, Law>(study, lawpar, HT[p], seed, r, state, scratch);
        moments[p - first_point].add({dot(setup.gradient_KTI1[p], y) - cK, dot(setup.gradient_TREL[p], y) - cT});
      }
    }
  });
  return moments;
}

}  // namespace cbmsim
