// The lane kernel against the scalar cycle, its reference: every outcome of
// every replication identical to the bit, on every instruction set the
// kernel was compiled for that this machine runs.
#include "batch/engine/lanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/engine/replications.hpp"
#include "batch/testing/sample_studies.hpp"
#include "simulation/runcycle.hpp"

namespace cbmsim {
namespace {

/// The widest deviation the generated studies take (under laws 3 and 4 the
/// entry checks may refuse it with the shortest periodicities, and the
/// study is drawn again).
constexpr double kLargestDeviation = 0.9;

/// Under the sanitizers the lanes run tens to hundreds of times slower
/// (unoptimised, each of Highway's operations is a call; ThreadSanitizer
/// watches every access): the same kinds of cases then run on fewer studies
/// and replications.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kFullSize = true;
#else
constexpr bool kFullSize = false;
#endif

/// The scalar reference: replicate's outcome vector for each replication,
/// and the last inspection's time of a failure, which RUNSTATE keeps.
std::vector<LaneOutcome> scalar_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed,
                                         std::uint64_t first, std::uint64_t count) {
  std::vector<LaneOutcome> outcomes(count);
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    POINTSUMS sums;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::int64_t stalled = sums.stalled;
      outcomes[i].y = replicate<VV, Law>(study, lawpar, EF, seed, first + i, state, sums);
      outcomes[i].DEL1 = outcomes[i].y[2] != 0 ? state.DEL1 : 0.0;
      outcomes[i].stalled = sums.stalled != stalled;
    }
  });
  return outcomes;
}

std::string bits(double value) {
  char text[64];
  std::uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  std::snprintf(text, sizeof text, "%.17g (%016llx)", value, static_cast<unsigned long long>(word));
  return text;
}

/// The first outcome that differs in any bit, both shown; empty if none.
std::string first_difference(const std::vector<LaneOutcome>& expected, const std::vector<LaneOutcome>& got) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::memcmp(&expected[i].y, &got[i].y, sizeof(OutcomeVector)) == 0 &&
        std::memcmp(&expected[i].DEL1, &got[i].DEL1, sizeof(double)) == 0 && expected[i].stalled == got[i].stalled) {
      continue;
    }
    std::string text = "replication " + std::to_string(i) + " of the run:";
    for (int j = 0; j <= kOutcomes; ++j) {
      const double e = j < kOutcomes ? expected[i].y[j] : expected[i].DEL1;
      const double g = j < kOutcomes ? got[i].y[j] : got[i].DEL1;
      text += "\n  " + (j < kOutcomes ? std::string(kSums[j].name) : std::string("DEL1")) + ": scalar " + bits(e) +
              ", lanes " + bits(g);
    }
    if (expected[i].stalled != got[i].stalled) text += "\n  stall rule: scalar " + std::to_string(expected[i].stalled);
    return text;
  }
  return "";
}

std::string describe(const STUDY& s, double EF) {
  std::string text = "EF=" + bits(EF);
  for (const EntryInfo& info : kEntries) {
    if (entry_asked(info.entry, s)) text += " " + std::string(info.name) + "=" + bits(get_entry(s, info.entry));
  }
  return text;
}

/// A study that the entry checks accept, drawn at random within their
/// ranges: each entry in dialog order, drawn again while check_entry
/// refuses it with the entries before it, as a user would type it again.
/// The draws favour the ends of the ranges and the thresholds' odd cases
/// (AP at or beyond 1, at or below 0, AP1 above AP).
STUDY accepted_study(std::mt19937_64& gen, std::int16_t VV, std::int16_t ZZZZ) {
  auto uniform = [&gen](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  auto log_uniform = [&](double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); };
  auto one_in = [&gen](int n) { return std::uniform_int_distribution<int>(1, n)(gen) == 1; };
  auto draw = [&](Entry entry, const STUDY& s) -> double {
    switch (entry) {
      case Entry::VV: return VV;
      case Entry::ZZZZ: return ZZZZ;
      case Entry::MM: return 1000;
      // Mostly periodicities of a few to a thousand intervals per cycle;
      // now and then the ends of the range.
      case Entry::NN:
      case Entry::DS:
        if (one_in(10)) return kMinPeriodicity;
        if (one_in(10)) return log_uniform(1, kMaxPeriodicity);
        return log_uniform(1e-3, 0.5);
      case Entry::NK: {
        const double most = ZZZZ == 3 ? kMaxWeibullVariation : kMaxVariation;
        if (one_in(8)) return most;
        if (one_in(8) && ZZZZ != 3) return 0;
        return one_in(2) ? uniform(0, most) : uniform(0, 0.5);
      }
      case Entry::LOMA: return one_in(4) ? log_uniform(1e-3, 1e3) : log_uniform(0.3, 3);
      case Entry::AP:
        if (one_in(8)) return 1;
        if (one_in(8)) return uniform(-0.5, 0);
        if (one_in(8)) return uniform(1, 3);
        return uniform(0.05, 1);
      case Entry::AP1:
        if (one_in(6)) return s.AP;
        if (one_in(3)) return uniform(-0.2, 1.2);
        return uniform(0, std::max(s.AP, 0.1));
      case Entry::UM:
        return one_in(4) ? 1 : std::round(log_uniform(1, one_in(2) ? 8 : std::numeric_limits<std::int16_t>::max()));
      case Entry::ZAW:
        if (one_in(6)) return 0;
        if (one_in(6)) return kLargestDeviation;
        return uniform(0, kLargestDeviation);
      case Entry::TKON: return 0.01;
      case Entry::TMN: return 0.05;
      case Entry::TVOS: return 0.2;
      case Entry::TRKON: return 1;
      case Entry::TRTO: return 2;
      case Entry::TRREM: return 10;
    }
    return 0;
  };
  // A whole study is drawn again when an entry finds no accepted value
  // (LOMA, say, when the periodicities span the whole range).
  for (int study_attempt = 0; study_attempt < 1000; ++study_attempt) {
    STUDY s;
    bool accepted = true;
    for (const EntryInfo& info : kEntries) {
      if (!entry_asked(info.entry, s)) continue;
      accepted = false;
      for (int attempt = 0; attempt < 100 && !accepted; ++attempt) {
        const double value = draw(info.entry, s);
        if (!check_entry(info.entry, value, s)) {
          set_entry(s, info.entry, value);
          accepted = true;
        }
      }
      if (!accepted) break;
    }
    if (accepted) return s;
  }
  throw std::runtime_error("no accepted study drawn");
}

/// Replications for a study: several thousand where cycles are short, fewer
/// where a cycle takes thousands of intervals, judged from a few scalar ones.
std::uint64_t replications_for(const STUDY& study, const LAWPAR& lawpar, double EF) {
  const std::vector<LaneOutcome> pilot = scalar_outcomes(study, lawpar, EF, 99, 0, 64);
  double intervals = 0;
  for (const LaneOutcome& o : pilot) intervals += o.y[0] + 1;
  const double per_cycle = intervals / static_cast<double>(pilot.size());
  if (!kFullSize) return static_cast<std::uint64_t>(std::clamp(4e4 / per_cycle, 20.0, 200.0));
  return static_cast<std::uint64_t>(std::clamp(4e6 / per_cycle, 300.0, 4000.0));
}

/// The block's sums and moments, every bit of them, one word per number.
std::vector<std::uint64_t> block_bits(const BlockSums& block) {
  static_assert(sizeof(BlockSums) % sizeof(std::uint64_t) == 0, "no padding to compare");
  std::vector<std::uint64_t> words(sizeof(BlockSums) / sizeof(std::uint64_t));
  std::memcpy(words.data(), &block, sizeof(BlockSums));
  return words;
}

class LanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lanes_available()) GTEST_SKIP() << "built without the lane kernel (Highway)";
  }

  /// The lanes' outcomes on every target against the scalar ones.
  static void expect_scalar_outcomes(const STUDY& study, double EF, std::uint64_t seed, std::uint64_t first,
                                     std::uint64_t count) {
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    const std::vector<LaneOutcome> expected = scalar_outcomes(study, lawpar, EF, seed, first, count);
    for (const LaneTarget& target : lane_targets()) {
      LaneTargetScope scope(target);
      std::vector<LaneOutcome> got(count);
      lane_outcomes(study, lawpar, EF, seed, first, count, got.data());
      EXPECT_EQ(first_difference(expected, got), "") << target.name;
    }
  }
};

TEST_F(LanesTest, TheKernelIsBuiltForThisMachine) {
  const std::vector<LaneTarget> targets = lane_targets();
  ASSERT_FALSE(targets.empty());
  for (const LaneTarget& target : targets) {
    LaneTargetScope scope(target);
    EXPECT_GE(lane_count(), 4) << target.name;
    EXPECT_LE(lane_count(), 16) << target.name;
  }
}

/// Random accepted studies of every variant and law, a point of each with
/// its own seed and first replication: the lanes' outcomes against
/// replicate's on every target, and the lanes' block against the scalar
/// block.
TEST_F(LanesTest, EveryOutcomeIsTheScalarOne) {
  std::mt19937_64 gen(20240611);
  for (std::int16_t VV = 1; VV <= 4; ++VV) {
    for (std::int16_t ZZZZ = 1; ZZZZ <= 4; ++ZZZZ) {
      for (int trial = 0; trial < (kFullSize ? 6 : 1); ++trial) {
        const STUDY study = accepted_study(gen, VV, ZZZZ);
        ASSERT_FALSE(check_study(study)) << describe(study, 0);
        LAWPAR lawpar;
        LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
        const int FI = std::uniform_int_distribution<int>(1, 6)(gen);
        const double EF = grid_periodicity(study.NN, study.DS, FI, 6);
        const std::uint64_t seed = gen();
        const std::uint64_t first = gen() % 100000;
        const std::uint64_t count = replications_for(study, lawpar, EF);
        SCOPED_TRACE(describe(study, EF) + " seed=" + std::to_string(seed) + " first=" + std::to_string(first) +
                     " count=" + std::to_string(count));
        expect_scalar_outcomes(study, EF, seed, first, count);
        EXPECT_EQ(block_bits(run_block_lanes(study, lawpar, EF, seed, first, count)),
                  block_bits(run_block_scalar(study, lawpar, EF, seed, first, count)));
      }
    }
  }
}

/// Ties between the parameter and a threshold decide the category. With
/// rates of exactly 1 (NK = 0 under laws 1, 2 and 4) and no deviation the
/// parameter steps by exact binary fractions onto AP1, AP and 1.
TEST_F(LanesTest, TiesWithTheThresholdsFallAsInTheScalarCycle) {
  struct Case {
    double EF, AP, AP1;
    std::int16_t UM;
  };
  const Case cases[] = {
      {0.25, 0.75, 0.5, 1},   // onto AP1, then AP
      {0.25, 1, 0.5, 2},      // onto AP1, then in reduced steps onto 1
      {0.125, 0.5, 0.25, 4},  // variant 4's margin to AP equals EF / UM
      {0.25, 0.5, 0.75, 1},   // AP1 above AP
      {0.5, 1, 1, 1},         // onto 1 with both thresholds there
      {0.25, 0.25, 0.25, 2},  // onto AP = AP1 at the first inspection
      {0.5, 1.5, 1.25, 1},    // onto 1 below both thresholds: a failure
  };
  for (const Case& c : cases) {
    for (std::int16_t VV = 1; VV <= 4; ++VV) {
      for (const std::int16_t ZZZZ : {1, 2, 4}) {
        STUDY study = heavy_study();
        study.VV = VV;
        study.ZZZZ = ZZZZ;
        study.NK = 0;
        study.ZAW = 0;
        study.AP = c.AP;
        study.AP1 = c.AP1;
        study.UM = c.UM;
        study.NN = study.DS = c.EF;
        ASSERT_FALSE(check_study(study)) << describe(study, c.EF);
        SCOPED_TRACE(describe(study, c.EF));
        expect_scalar_outcomes(study, c.EF, 7, 0, 40);
      }
    }
  }
}

/// The block through the lanes against the scalar block, for counts below
/// the lanes in flight, around a block and away from replication 0.
TEST_F(LanesTest, RunBlockIsTheScalarBlock) {
  struct Case {
    STUDY study;
    double EF;
    std::uint64_t first, count;
  };
  const Case cases[] = {
      {heavy_study(), 0.01, 0, kBlockSize}, {heavy_study(), 0.06, 3 * kBlockSize, kBlockSize + 5},
      {random_study(0.8), 0.1, 17, 3},      {random_study(0.8), 0.3, 0, 0},
      {random_study(0.7), 0.05, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.study, c.EF) + " first=" + std::to_string(c.first) + " count=" + std::to_string(c.count));
    LAWPAR lawpar;
    LAWSETUP(c.study.ZZZZ, c.study.NK, c.study.LOMA, lawpar);
    const std::vector<std::uint64_t> expected =
        block_bits(run_block_scalar(c.study, lawpar, c.EF, 5, c.first, c.count));
    for (const LaneTarget& target : lane_targets()) {
      LaneTargetScope scope(target);
      EXPECT_EQ(block_bits(run_block_lanes(c.study, lawpar, c.EF, 5, c.first, c.count)), expected) << target.name;
      EXPECT_EQ(block_bits(run_block(c.study, lawpar, c.EF, 5, c.first, c.count)), expected) << target.name;
    }
  }
}

/// Under law 3 a uniform of exactly 0 is drawn again (ln 0 is undefined).
/// A stream is made to give 0 as its second output, the first rate's
/// uniform: with a = s3 ^ s1 and s0 = (-rotl(a, 45)) ^ a, the state after
/// one step has s0 + s3 = 0.
TEST_F(LanesTest, AUniformOfZeroIsDrawnAgainUnderTheWeibullLaw) {
  auto zero_second = [](std::uint64_t key) {
    SplitMix64 mix(key);
    const std::uint64_t s1 = mix.next(), s2 = mix.next(), a = mix.next();
    const std::uint64_t rotated = (a << 45) | (a >> 19);
    return UniformSource(UniformSource::Words{(0 - rotated) ^ a, s1, s2, a ^ s1});
  };
  std::vector<UniformSource> streams;
  for (std::uint64_t r = 0; r < 40; ++r) {
    streams.push_back(r % 7 == 3 ? zero_second(r) : UniformSource(replication_key(11, r)));
  }
  UniformSource check = streams[3];
  check.uniform();
  ASSERT_EQ(check.uniform(), 0.0);

  for (std::int16_t VV = 1; VV <= 4; ++VV) {
    STUDY study = random_study(0.8);
    study.VV = VV;
    study.MM = 1000;
    study.ZZZZ = 3;
    study.LOMA = 1;
    ASSERT_FALSE(check_study(study)) << check_study(study)->second;
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    const double EF = 0.1;
    std::vector<LaneOutcome> expected(streams.size());
    with_variant_and_law(VV, 3, [&]<int V, int Law>() {
      RUNSTATE state;
      POINTSUMS sums;
      for (std::size_t i = 0; i < streams.size(); ++i) {
        UniformSource source = streams[i];
        const std::int64_t stalled = sums.stalled;
        expected[i].y = cycle_outcome<V, Law>(study, lawpar, EF, source, state, sums);
        expected[i].DEL1 = expected[i].y[2] != 0 ? state.DEL1 : 0.0;
        expected[i].stalled = sums.stalled != stalled;
      }
    });
    for (const LaneTarget& target : lane_targets()) {
      LaneTargetScope scope(target);
      std::vector<LaneOutcome> got(streams.size());
      lane_outcomes(study, lawpar, EF, streams.data(), streams.size(), got.data());
      EXPECT_EQ(first_difference(expected, got), "") << target.name << " variant " << VV;
    }
  }
}

/// The scalar loop's report of a cycle without end: the first replication
/// in order that does not end, and why.
std::optional<EndlessCycle::Cause> scalar_endless(const STUDY& study, const LAWPAR& lawpar, double EF,
                                                  std::uint64_t seed, std::uint64_t count) {
  try {
    scalar_outcomes(study, lawpar, EF, seed, 0, count);
  } catch (const EndlessCycle& endless) {
    return endless.cause;
  }
  return std::nullopt;
}

/// Studies past the entry checks, whose cycles do not end: the lanes throw
/// what the scalar loop throws, for the first endless replication in
/// replication order, although the lanes may meet a later one first.
TEST_F(LanesTest, CyclesWithoutEndAreReportedAsTheScalarLoopReportsThem) {
  using Cause = EndlessCycle::Cause;
  struct Case {
    const char* what;
    std::int16_t ZZZZ;
    double NK, EF;
    std::uint64_t seed, count;
    Cause cause;
  };
  const Case cases[] = {
      // Rates of exactly 1 at a periodicity of 1E-12: 10^12 intervals.
      {"every cycle reaches the bound", 4, 0, 1e-12, 3, 40, Cause::interval_bound},
      // Lognormal rates spread over hundreds of orders of magnitude: the
      // parameter soon stops moving under all but the largest rates.
      {"every cycle stalls", 2, 1e100, 1, 3, 40, Cause::stalled},
      // Replication 0 reaches the bound; replication 1 stalls long before.
      {"the first reaches the bound, the second stalls", 2, 1e50, 1, 1, 2, Cause::interval_bound},
  };
  for (const Case& c : cases) {
    // The bound takes ten million intervals per lane.
    if (!kFullSize && c.cause == Cause::interval_bound) continue;
    SCOPED_TRACE(c.what);
    STUDY study = heavy_study();
    study.ZZZZ = c.ZZZZ;
    study.NK = c.NK;
    study.ZAW = 0;
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    ASSERT_EQ(scalar_endless(study, lawpar, c.EF, c.seed, c.count), c.cause);
    for (const LaneTarget& target : lane_targets()) {
      LaneTargetScope scope(target);
      std::vector<LaneOutcome> got(c.count);
      try {
        lane_outcomes(study, lawpar, c.EF, c.seed, 0, c.count, got.data());
        ADD_FAILURE() << target.name << ": no EndlessCycle";
      } catch (const EndlessCycle& endless) {
        EXPECT_EQ(endless.cause, c.cause) << target.name;
        EXPECT_EQ(endless.EF, c.EF) << target.name;
      }
    }
  }
}

}  // namespace
}  // namespace cbmsim
