#include "simulation/simulation.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "model/scripted_source.hpp"

namespace cbmsim {
namespace {

/// The same uniform for ever.
struct ConstantSource {
  double value;
  std::int64_t budget;  // uniforms left before the test gives up on a cycle that does not end
  double uniform() {
    if (--budget < 0) throw std::runtime_error("the replication does not end");
    return value;
  }
};

/// A real stream with a budget, so that a cycle that never ends fails the
/// test instead of hanging it.
struct BudgetSource {
  UniformSource source;
  std::int64_t budget;
  double uniform() {
    if (--budget < 0) throw std::runtime_error("the replications do not end");
    return source.uniform();
  }
};

/// Twelve uniforms whose centred sum is F (a multiple of 0.25 up to 3 in size).
std::vector<double> twelve_with_sum(double F) {
  std::vector<double> u(12, 0.5);
  for (int i = 0; F != 0 && i < 12; ++i) {
    const double step = F > 0 ? 0.25 : -0.25;
    u[i] = 0.5 + step;
    F -= step;
  }
  return u;
}

STUDY base_study(int VV, int ZZZZ, double NK, double ZAW) {
  STUDY study;
  study.VV = static_cast<std::int16_t>(VV);
  study.ZZZZ = static_cast<std::int16_t>(ZZZZ);
  study.NK = NK;
  study.ZAW = ZAW;
  study.MM = 1;
  study.LOMA = 1;
  study.AP = 0.9;
  study.AP1 = 0.5;
  study.UM = 2;
  study.TKON = 0.01;
  study.TMN = 0.05;
  study.TVOS = 0.2;
  study.TRKON = 2;
  study.TRTO = 10;
  study.TRREM = 50;
  return study;
}

template <class Source>
POINTSUMS one_cycle(const STUDY& study, double EF, Source& source, CycleOutcome* outcome = nullptr) {
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  RUNSTATE runstate;
  POINTSUMS sums;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    const CycleOutcome o = RUNCYCLE<VV, Law>(study, lawpar, EF, source, runstate, sums);
    if (outcome) *outcome = o;
  });
  EXPECT_EQ(runstate.KUU, 0);
  return sums;
}

struct WorkedCase {
  const char* name;
  int VV;
  double EF, AP, AP1;
  POINTSUMS expected;  // KON, MAN, REP, XREP, PRA, XMAN, TTT
};

TEST(CycleTest, WorkedCasesWithEveryRateOneAndNoDeviation) {
  const WorkedCase cases[] = {
      {"variant 1: good, good, planned at X = AP", 1, 0.25, 0.75, 0, {2, 1, 0, 0, 0, 0.75, 0.75}},
      {"variant 2: same path, a good inspection counts 2", 2, 0.25, 0.75, 0, {4, 1, 0, 0, 0, 0.75, 0.75}},
      {"variant 1: unsatisfactory passed inside one interval", 1, 0.75, 0.9, 0, {1, 0, 1, 1, 0.25, 0, 0}},
      {"variant 1: X exactly 1 is a failure", 1, 0.5, 0.9, 0, {1, 0, 1, 1, 0.5, 0, 0}},
      {"variant 3: X = AP1 is satisfactory, then EF / 2", 3, 0.25, 0.75, 0.5, {3, 1, 0, 0, 0, 0.75, 0.75}},
      {"variant 4: residual margin to AP", 4, 0.5, 0.7, 0.5, {1, 1, 0, 0, 0, 0.7, 0.7}},
      {"variant 2: failure in the first interval", 2, 1.25, 0.9, 0, {0, 0, 1, 1, 1, 0, 0}},
      {"variant 1: AP 1, every cycle fails", 1, 0.25, 1.0, 0, {3, 0, 1, 1, 0.25, 0, 0}},
      {"variant 3: AP1 above AP, no satisfactory state", 3, 0.25, 0.5, 0.75, {2, 1, 0, 0, 0, 0.75, 0.75}},
  };
  for (const WorkedCase& c : cases) {
    for (int law : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", law " << law);
      STUDY study = base_study(c.VV, law, 0, 0);
      study.AP = c.AP;
      study.AP1 = c.AP1;
      UniformSource source(7);
      CycleOutcome outcome;
      const POINTSUMS s = one_cycle(study, c.EF, source, &outcome);
      EXPECT_EQ(s.KON, c.expected.KON);
      EXPECT_EQ(s.MAN, c.expected.MAN);
      EXPECT_EQ(s.REP, c.expected.REP);
      EXPECT_DOUBLE_EQ(s.XREP, c.expected.XREP);
      EXPECT_DOUBLE_EQ(s.PRA, c.expected.PRA);
      EXPECT_DOUBLE_EQ(s.XMAN, c.expected.XMAN);
      EXPECT_DOUBLE_EQ(s.TTT, c.expected.TTT);
      EXPECT_EQ(outcome.KON, c.expected.KON);
      EXPECT_EQ(outcome.failed, c.expected.REP == 1);
    }
  }
}

TEST(CycleTest, FailureInTheFirstIntervalIsInterpolatedFromZero) {
  // Law 1, NK 0.5, F = 11 x 0.25 + 0.125 = 2.875: ALFA = 2.4375, X = 1.95.
  STUDY study = base_study(1, 1, 0.5, 0);
  ScriptedSource source{{0.3}};
  for (int i = 0; i < 11; ++i) source.values.push_back(0.75);
  source.values.push_back(0.625);
  const POINTSUMS s = one_cycle(study, 0.8, source);
  EXPECT_EQ(source.taken, 13u);
  EXPECT_EQ(s.REP, 1);
  EXPECT_EQ(s.KON, 0);
  EXPECT_NEAR(s.PRA, 0.41025641025641024, 1e-15);  // 0.8 / 1.95, and PRI = PRAI
  EXPECT_NEAR(s.XREP, 0.41025641025641024, 1e-15);
}

TEST(CycleTest, UniformLawKeepsTheStartDeviationForTheWholeCycle) {
  // ZAW 0.5 and a start draw of 0.75: factor 1.25, so EF 0.2 gives intervals
  // of 0.25. The later uniforms (0, factor 0.5) set only the rates (NK 0: 1).
  STUDY study = base_study(1, 4, 0, 0.5);
  ScriptedSource source{{0.75, 0, 0, 0, 0}};
  const POINTSUMS s = one_cycle(study, 0.2, source);
  EXPECT_EQ(source.taken, 5u);  // the start draw and one per interval
  EXPECT_EQ(s.KON, 3);
  EXPECT_EQ(s.REP, 1);
  EXPECT_DOUBLE_EQ(s.XREP, 1.0);
  EXPECT_DOUBLE_EQ(s.PRA, 0.25);
}

TEST(CycleTest, NormalLawDeviatesByTheTwelfthUniformOfThePreviousDraw) {
  // Start draw 0.75: the first interval is 1.25 x 0.2 = 0.25. The first rate
  // ends on 0.25, factor 0.75: the second interval is 0.15, and X = 0.4 >= AP.
  STUDY study = base_study(1, 1, 0, 0.5);
  study.AP = 0.35;
  ScriptedSource source{{0.75}};
  for (int draw = 0; draw < 2; ++draw) {
    for (int i = 0; i < 11; ++i) source.values.push_back(0.9);  // factor 1.4 if it were used
    source.values.push_back(draw == 0 ? 0.25 : 0.0);
  }
  const POINTSUMS s = one_cycle(study, 0.2, source);
  EXPECT_EQ(source.taken, 25u);  // 1 + 12 per interval
  EXPECT_EQ(s.KON, 1);
  EXPECT_EQ(s.MAN, 1);
  EXPECT_DOUBLE_EQ(s.XMAN, 0.4);
  EXPECT_DOUBLE_EQ(s.TTT, 0.4);
}

TEST(CycleTest, VariantThreeAfterTheReductionAdvancesTheClockByTheReducedInterval) {
  // Law 1 with NK 1, so the rate is F + 1, scripted; ZAW 0.
  // 0.25 good, 0.5 satisfactory (intervals now 0.125), a rate of -1 falls back
  // to 0.375 (good), and a rate of 3 reaches 0.75 = AP: planned maintenance.
  STUDY study = base_study(3, 1, 1, 0);
  study.AP = 0.75;
  study.AP1 = 0.5;
  ScriptedSource source{{0.5}};
  for (double F : {0.0, 0.0, -2.0, 2.0}) {
    const std::vector<double> draw = twelve_with_sum(F);
    source.values.insert(source.values.end(), draw.begin(), draw.end());
  }
  const POINTSUMS s = one_cycle(study, 0.25, source);
  EXPECT_EQ(source.taken, 49u);
  EXPECT_EQ(s.KON, 3);
  EXPECT_EQ(s.MAN, 1);
  EXPECT_DOUBLE_EQ(s.XMAN, 0.75);
  // 0.25 + 0.25 + 0.125 + 0.125: the clock agrees with the parameter's intervals.
  EXPECT_DOUBLE_EQ(s.TTT, 0.75);
}

TEST(CycleTest, StalledResidualMarginReachesTheThreshold) {
  // Every uniform 0 with ZAW 0.9: factor 0.1, rate 1 (law 4, NK 0). Each
  // residual interval covers a tenth of the margin, until X stops moving.
  STUDY v2 = base_study(2, 4, 0, 0.9);
  v2.AP = 0.8;
  ConstantSource source2{0.0, 100000};
  const POINTSUMS s2 = one_cycle(v2, 0.1, source2);
  EXPECT_EQ(s2.MAN, 1);
  EXPECT_EQ(s2.XMAN, 0.8);   // exactly GF: not good, so planned maintenance
  EXPECT_EQ(s2.stalled, 1);  // the rule, not the model, ended it

  // Variant 4: stalls below AP1 (reached: satisfactory), then below AP.
  STUDY v4 = base_study(4, 4, 0, 0.9);
  v4.AP1 = 0.5;
  v4.AP = 0.8;
  ConstantSource source4{0.0, 100000};
  const POINTSUMS s4 = one_cycle(v4, 0.1, source4);
  EXPECT_EQ(s4.MAN, 1);
  EXPECT_EQ(s4.XMAN, 0.8);
  EXPECT_EQ(s4.stalled, 1);  // a cycle, counted once however often the rule acted

  // A margin that the rate covers in one step never stalls: ZAW 0, rate 1.
  STUDY plain = base_study(2, 4, 0, 0);
  plain.AP = 0.8;
  ConstantSource source0{0.5, 100000};
  EXPECT_EQ(one_cycle(plain, 0.1, source0).stalled, 0);
}

struct StallCase {
  int VV;
  double NK, ZAW, AP, AP1;
};

TEST(CycleTest, StallingStudiesFinish) {
  const StallCase cases[] = {
      {2, 0.7, 0.9, 0.8, 0.5},
      {2, 0.1, 0.6, 0.8, 0.5},
      {4, 0.1, 0.7, 0.8, 0.5},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.VV << ", NK " << c.NK << ", ZAW " << c.ZAW);
    STUDY study = base_study(c.VV, 4, c.NK, c.ZAW);
    study.AP = c.AP;
    study.AP1 = c.AP1;
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    RUNSTATE runstate;
    POINTSUMS sums;
    BudgetSource source{UniformSource(2024), 50'000'000};
    const int replications = 500;
    EXPECT_NO_THROW(with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
      for (int i = 0; i < replications; ++i) RUNCYCLE<VV, Law>(study, lawpar, 0.1, source, runstate, sums);
    }));
    EXPECT_EQ(sums.MAN + sums.REP, replications);
  }
}

// The guard against a cycle without end, on studies the entry checks refuse.
// Rates of exactly 1 (law 4, NK 0) at a periodicity of 1E-8: reaching AP =
// 0.9 would take 9·10^7 intervals, so the bound of 10^7 is reached first,
// after exactly 10^7 interval draws (one uniform each) and the start draw.
TEST(CycleGuardTest, IntervalBoundEndsTheCycleWithTheNamedPeriodicity) {
  const STUDY study = base_study(1, 4, 0, 0);
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  RUNSTATE runstate;
  POINTSUMS sums;
  BudgetSource source{UniformSource(7), 10'000'001};
  try {
    RUNCYCLE<1, 4>(study, lawpar, 1e-8, source, runstate, sums);
    FAIL() << "the cycle ended";
  } catch (const EndlessCycle& endless) {
    EXPECT_EQ(endless.cause, EndlessCycle::Cause::interval_bound);
    EXPECT_EQ(endless.EF, 1e-8);
    EXPECT_STREQ(endless.what(), "при периодичности 1E-08 цикл не закончился за 10000000 интервалов");
  }
  EXPECT_EQ(source.budget, 0);  // 1 + 10^7 uniforms drawn
  EXPECT_EQ(sums.MAN + sums.REP, 0);
}

// ZAW = 1 with a start uniform of 0 gives a deviation factor of exactly 0:
// every interval has length 0, the rate is 1, and the parameter never moves.
TEST(CycleGuardTest, ParameterThatStopsMovingEndsTheCycle) {
  /// 0 for the start draw, then 0.5 for every rate: positive under both laws.
  struct ZeroThenHalf {
    std::int64_t drawn = 0;
    double uniform() { return drawn++ == 0 ? 0.0 : 0.5; }
  };
  for (const int law : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "law " << law);
    const STUDY study = base_study(1, law, 0.5, 1);
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    RUNSTATE runstate;
    POINTSUMS sums;
    ZeroThenHalf source;
    try {
      with_variant_and_law(1, law,
                           [&]<int VV, int Law>() { RUNCYCLE<VV, Law>(study, lawpar, 0.1, source, runstate, sums); });
      FAIL() << "the cycle ended";
    } catch (const EndlessCycle& endless) {
      EXPECT_EQ(endless.cause, EndlessCycle::Cause::stalled);
      EXPECT_STREQ(endless.what(),
                   "при периодичности 0.1 параметр перестал расти при положительной скорости (шаг меньше "
                   "точности числа)");
    }
    EXPECT_EQ(source.drawn, 1 + kStalledIntervals);
  }
}

// Through the sweep the guard ends the run: nothing is added to RESULTS.
TEST(CycleGuardTest, SweepPassesTheEndlessCycleOn) {
  STUDY study = base_study(1, 4, 0, 0);
  study.NN = 1e-8;
  study.DS = 1e-8;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  Sweep sweep;
  RESULTS results;
  EXPECT_THROW(RUNSWEEP(study, lawpar, sweep, results, [] { return std::uint64_t{1}; }), EndlessCycle);
  EXPECT_EQ(results.HT[1], 0);
}

TEST(IndicatorsTest, PointWithoutFailure) {
  const STUDY study = base_study(1, 1, 0, 0);
  const SumValues sums{30, 10, 0, 0, 0, 8, 6};
  const Indicators c = point_indicators(sums, 10, 0.1, study);
  EXPECT_EQ(c.HT, 0.1);
  EXPECT_EQ(c.TOT, 0);
  EXPECT_EQ(c.TRE, 0);
  EXPECT_EQ(c.RE, 0);
  EXPECT_EQ(c.TRSREM, 0);
  EXPECT_DOUBLE_EQ(c.TBB, 0.6);
  EXPECT_DOUBLE_EQ(c.TBE, 0.8);
  EXPECT_DOUBLE_EQ(c.KO, 3);
  EXPECT_DOUBLE_EQ(c.MA, 1);
  EXPECT_DOUBLE_EQ(c.KTI, 0.6 / 0.65);
  EXPECT_DOUBLE_EQ(c.GOT, 1);
  EXPECT_DOUBLE_EQ(c.KTI1, 0.6 / 0.68);
  EXPECT_DOUBLE_EQ(c.TRSTO, 10);
  EXPECT_DOUBLE_EQ(c.TRSKON, 6);
  EXPECT_DOUBLE_EQ(c.TRSUM, 16);
  EXPECT_DOUBLE_EQ(c.CIKL, 0.68);  // (TBB + TMN) x MA + KO x TKON
  EXPECT_DOUBLE_EQ(c.TREL, 16 / 0.68);
}

TEST(IndicatorsTest, PointWithOnlyFailures) {
  const STUDY study = base_study(1, 1, 0, 0);
  const SumValues sums{20, 0, 10, 7, 1.5, 0, 0};
  const Indicators c = point_indicators(sums, 10, 0.2, study);
  EXPECT_DOUBLE_EQ(c.TOT, 0.7);
  EXPECT_DOUBLE_EQ(c.TRE, 0.15);
  EXPECT_EQ(c.TBB, 0);
  EXPECT_EQ(c.TBE, 0);
  EXPECT_EQ(c.MA, 0);
  EXPECT_EQ(c.TRSTO, 0);
  EXPECT_DOUBLE_EQ(c.RE, 1);
  // The coefficients have TBB as numerator, also where failures dominate.
  EXPECT_EQ(c.KTI, 0);
  EXPECT_EQ(c.GOT, 0);
  EXPECT_EQ(c.KTI1, 0);
  EXPECT_DOUBLE_EQ(c.TRSREM, 50);
  EXPECT_DOUBLE_EQ(c.TRSKON, 4);
  EXPECT_DOUBLE_EQ(c.TRSUM, 54);
  EXPECT_DOUBLE_EQ(c.CIKL, 0.92);  // (TOT + TVOS) x RE + KO x TKON
  EXPECT_DOUBLE_EQ(c.TREL, 54 / 0.92);
}

TEST(CatalogueTest, NamesInTheDeclaredOrderOfResults) {
  const char* const names[] = {"KO",  "MA",  "RE",  "KTI1", "HT",    "TOT",    "TBE",   "TREL",  "CIKL",
                               "KTI", "TBB", "TRE", "GOT",  "TRSUM", "TRSKON", "TRSTO", "TRSREM"};
  ASSERT_EQ(kIndicators.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(kIndicators[i].name, names[i]) << i;
  const char* const sums[] = {"KON", "MAN", "REP", "XREP", "PRA", "XMAN", "TTT"};
  ASSERT_EQ(kSums.size(), std::size(sums));
  for (std::size_t i = 0; i < std::size(sums); ++i) EXPECT_EQ(kSums[i].name, sums[i]) << i;
}

TEST(CatalogueTest, ColumnGoesToTheRowsOfTheSameNames) {
  Indicators c;
  c.KO = 1, c.MA = 2, c.RE = 3, c.KTI1 = 4, c.HT = 5, c.TOT = 6, c.TBE = 7, c.TREL = 8, c.CIKL = 9;
  c.KTI = 10, c.TBB = 11, c.TRE = 12, c.GOT = 13, c.TRSUM = 14, c.TRSKON = 15, c.TRSTO = 16, c.TRSREM = 17;
  RESULTS r;
  put_column(r, 4, c);
  EXPECT_EQ(r.KO[4], 1);
  EXPECT_EQ(r.MA[4], 2);
  EXPECT_EQ(r.RE[4], 3);
  EXPECT_EQ(r.KTI1[4], 4);
  EXPECT_EQ(r.HT[4], 5);
  EXPECT_EQ(r.TOT[4], 6);
  EXPECT_EQ(r.TBE[4], 7);
  EXPECT_EQ(r.TREL[4], 8);
  EXPECT_EQ(r.CIKL[4], 9);
  EXPECT_EQ(r.KTI[4], 10);
  EXPECT_EQ(r.TBB[4], 11);
  EXPECT_EQ(r.TRE[4], 12);
  EXPECT_EQ(r.GOT[4], 13);
  EXPECT_EQ(r.TRSUM[4], 14);
  EXPECT_EQ(r.TRSKON[4], 15);
  EXPECT_EQ(r.TRSTO[4], 16);
  EXPECT_EQ(r.TRSREM[4], 17);
  // The other columns are untouched.
  for (int j : {1, 2, 3, 5, 6}) EXPECT_EQ(r.KO[j] + r.HT[j] + r.TRSREM[j], 0) << j;
}

TEST(CatalogueTest, SumValuesTakeEverySumAndTheCountsAsReals) {
  POINTSUMS sums;
  sums.KON = 1.5, sums.MAN = 2, sums.REP = 3, sums.XREP = 4.5, sums.PRA = 5.5, sums.XMAN = 6.5, sums.TTT = 7.5;
  const SumValues v = sum_values(sums);
  EXPECT_EQ(v.KON, 1.5);
  EXPECT_EQ(v.MAN, 2);
  EXPECT_EQ(v.REP, 3);
  EXPECT_EQ(v.XREP, 4.5);
  EXPECT_EQ(v.PRA, 5.5);
  EXPECT_EQ(v.XMAN, 6.5);
  EXPECT_EQ(v.TTT, 7.5);
  // A count beyond 2^53 is rounded to the nearest real, as any conversion would.
  sums.REP = (std::int64_t{1} << 53) + 1;
  EXPECT_EQ(sum_values(sums).REP, 9007199254740992.0);
}

TEST(IndicatorsTest, PartsWorkedByHandAndTheCycleBothWays) {
  // TKON 0.01, TMN 0.05, TVOS 0.2, TRKON 2, TRTO 10, TRREM 50.
  const STUDY study = base_study(1, 1, 0, 0);
  PartValues parts;
  parts.RE = 0.25;
  parts.MA = 0.75;
  parts.KO = 10;
  parts.TOT = 0.8;
  parts.TRE = 0.1;
  parts.TBB = 0.9;
  parts.TBE = 0.95;
  const Indicators pages = indicators_of_parts(parts, 0.3, study);
  EXPECT_EQ(pages.HT, 0.3);
  EXPECT_DOUBLE_EQ(pages.KTI, 0.9 / 0.9875);
  EXPECT_DOUBLE_EQ(pages.GOT, 0.9 / 0.95);
  EXPECT_DOUBLE_EQ(pages.KTI1, 0.9 / 1.0875);
  EXPECT_DOUBLE_EQ(pages.TRSUM, 40);     // 10 x 0.75 + 50 x 0.25 + 2 x 10
  EXPECT_DOUBLE_EQ(pages.CIKL, 1.0625);  // (0.8 + 0.2) 0.25 + (0.9 + 0.05) 0.75 + 0.1
  EXPECT_DOUBLE_EQ(pages.TREL, 40 / 1.0625);
  // The same cycle from its mean operating time, 0.8 x 0.25 + 0.9 x 0.75.
  parts.life = 0.875;
  const Indicators from_life = indicators_of_parts(parts, 0.3, study);
  EXPECT_DOUBLE_EQ(from_life.CIKL, 1.0625);
  EXPECT_DOUBLE_EQ(from_life.TREL, 40 / 1.0625);
  // Given the life, TOT and TBB no longer enter the cycle.
  parts.TOT = 5;
  EXPECT_DOUBLE_EQ(indicators_of_parts(parts, 0.3, study).CIKL, 1.0625);
}

TEST(CatalogueTest, EachIndicatorMovesWithThePartsItIsMadeOf) {
  // Moving one part (MA with RE, as 1 - RE) changes exactly the indicators
  // whose column names it: what an interval combines is what the formula uses.
  const STUDY study = base_study(1, 1, 0, 0);
  const auto at = [&](Part moved) {
    PartValues p;
    p.RE = 0.25;
    p.KO = 10;
    p.TOT = 0.8;
    p.TRE = 0.1;
    p.TBB = 0.9;
    p.TBE = 0.95;
    double life = 0.875;
    switch (moved) {
      case Part::RE: p.RE = 0.3; break;
      case Part::KO: p.KO = 11; break;
      case Part::life: life = 0.9; break;
      case Part::TOT: p.TOT = 0.7; break;
      case Part::TRE: p.TRE = 0.2; break;
      case Part::TBB: p.TBB = 0.85; break;
      case Part::TBE: p.TBE = 0.9; break;
    }
    p.MA = 1 - p.RE;
    p.life = life;
    return indicators_of_parts(p, 0.3, study);
  };
  const Indicators base = at(static_cast<Part>(kPartCount));
  for (int i = 0; i < kPartCount; ++i) {
    const Part part = static_cast<Part>(i);
    const Indicators moved = at(part);
    for (const IndicatorInfo& info : kIndicators) {
      EXPECT_EQ(moved.*info.member != base.*info.member, (info.parts & bit(part)) != 0)
          << info.name << " and part " << i;
    }
  }
}

TEST(CatalogueTest, WhatEachIndicatorRestsOn) {
  // Typed by hand from the guards of the formulas: TOT and TRE divide by
  // REP; TBB and TBE by MAN, and the three coefficients have TBB above.
  for (const IndicatorInfo& info : kIndicators) {
    const std::string_view n = info.name;
    const RestsOn expected = n == "TOT" || n == "TRE" ? RestsOn::failures
                             : n == "TBB" || n == "TBE" || n == "KTI" || n == "GOT" || n == "KTI1"
                                 ? RestsOn::maintenance
                                 : RestsOn::replications;
    EXPECT_EQ(info.rests_on, expected) << n;
  }
  // And as the formulas show it: without failures the indicators that rest
  // on failures are 0, without maintenance those that rest on it; each is
  // above 0 at the other point.
  const STUDY study = base_study(1, 1, 0, 0);
  const Indicators no_failure = point_indicators(SumValues{30, 10, 0, 0, 0, 8, 6}, 10, 0.1, study);
  const Indicators no_maintenance = point_indicators(SumValues{20, 0, 10, 7, 1.5, 0, 0}, 10, 0.2, study);
  for (const IndicatorInfo& info : kIndicators) {
    if (info.rests_on == RestsOn::failures) {
      EXPECT_EQ(no_failure.*info.member, 0) << info.name;
      EXPECT_GT(no_maintenance.*info.member, 0) << info.name;
    }
    if (info.rests_on == RestsOn::maintenance) {
      EXPECT_EQ(no_maintenance.*info.member, 0) << info.name;
      EXPECT_GT(no_failure.*info.member, 0) << info.name;
    }
  }
}

TEST(SweepTest, OneReplicationPerPointIsThatReplication) {
  // Every point is the first worked case: good, good, planned at 0.75.
  STUDY study = base_study(1, 1, 0, 0);
  study.AP = 0.75;
  study.NN = 0.25;
  study.DS = 0.25;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  Sweep sweep;
  RESULTS results;
  RUNSWEEP(study, lawpar, sweep, results, [] { return std::uint64_t{5}; });
  for (int j = 1; j <= 6; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(results.HT[j], 0.25);
    EXPECT_EQ(results.KO[j], 2);
    EXPECT_EQ(results.MA[j], 1);
    EXPECT_EQ(results.RE[j], 0);
    EXPECT_EQ(results.TBB[j], 0.75);
    EXPECT_EQ(results.TBE[j], 0.75);
    EXPECT_EQ(results.TOT[j], 0);
    EXPECT_DOUBLE_EQ(results.CIKL[j], 0.82);  // 0.75 + 0.05 + 2 x 0.01
    EXPECT_DOUBLE_EQ(results.KTI[j], 0.75 / 0.8);
  }
}

TEST(GridTest, PeriodicityPoints) {
  EXPECT_EQ(grid_periodicity(0.01, 0.06, 1, 6), 0.01);
  EXPECT_NEAR(grid_periodicity(0.01, 0.06, 6, 6), 0.06, 1e-15);
  EXPECT_NEAR(grid_periodicity(0.01, 0.06, 3, 6), 0.03, 1e-15);

  STUDY study = base_study(1, 4, 0, 0);
  study.NN = 0.3;
  study.DS = 0.1;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  Sweep sweep;
  RESULTS results;
  RUNSWEEP(study, lawpar, sweep, results, [] { return std::uint64_t{5}; });
  EXPECT_EQ(results.HT[1], 0.3);
  for (int j = 2; j <= 6; ++j) EXPECT_LT(results.HT[j], results.HT[j - 1]);
  EXPECT_NEAR(results.HT[6], 0.1, 1e-15);
}

bool same_results(const RESULTS& a, const RESULTS& b) {
  for (const IndicatorInfo& info : kIndicators)
    for (int j = 1; j <= 6; ++j)
      if (!((a.*info.row)[j] == (b.*info.row)[j])) return false;
  return true;
}

TEST(SweepTest, FixedClockGivesTheSameResultsAndLeavesTheCounters) {
  STUDY study = base_study(1, 1, 0.3, 0.2);
  study.MM = 200;
  study.NN = 0.05;
  study.DS = 0.3;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);

  RESULTS first, second, other;
  Sweep sweep1, sweep2, sweep3;
  RUNSWEEP(study, lawpar, sweep1, first, [] { return std::uint64_t{123456789}; });
  RUNSWEEP(study, lawpar, sweep2, second, [] { return std::uint64_t{123456789}; });
  RUNSWEEP(study, lawpar, sweep3, other, [] { return std::uint64_t{987654321}; });
  EXPECT_TRUE(same_results(first, second));
  EXPECT_FALSE(same_results(first, other));

  EXPECT_EQ(sweep1.FI, 6);
  EXPECT_EQ(sweep1.IO, 6);
  EXPECT_EQ(sweep1.MI, 1);
  // The counts are cleared once the probabilities are formed.
  EXPECT_EQ(sweep1.sums.MAN, 0);
  EXPECT_EQ(sweep1.sums.REP, 0);
  EXPECT_EQ(sweep1.sums.KON, 0);
  for (int j = 1; j <= 6; ++j) EXPECT_DOUBLE_EQ(first.MA[j] + first.RE[j], 1) << j;
}

}  // namespace
}  // namespace cbmsim
