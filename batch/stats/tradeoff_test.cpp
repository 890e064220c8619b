#include "batch/stats/tradeoff.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "batch/engine/engine.hpp"
#include "batch/stats/quantiles.hpp"

namespace cbmsim {
namespace {

constexpr double kNaN = NAN;

/// A comparison with the best point: the difference and its standard error.
Comparison compared(double diff, double se) { return {diff, diff - kZ95 * se, diff + kZ95 * se, false}; }

/// Five points: the highest KTI1 at point 3 (index 2), the lowest TREL at
/// point 5 (index 4). Point 1 and 2 are beaten by point 3 on both; point 4
/// is below point 3 in KTI1 clearly (0.004 against 1.96 × 0.002), but not
/// above it in TREL clearly (0.2 against 1.96 × 0.1 × 2).
SliceResult five_points() {
  SliceResult slice;
  slice.points.resize(5);
  const double KTI1[5][2] = {{-0.050, 0.002}, {-0.010, 0.002}, {0, 0}, {-0.004, 0.002}, {-0.030, 0.004}};
  const double TREL[5][2] = {{8.0, 0.1}, {2.0, 0.1}, {1.0, 0.1}, {1.2, 0.1}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    slice.points[i].point = i + 1;
    slice.decisions.push_back({compared(KTI1[i][0], KTI1[i][1]), compared(TREL[i][0], TREL[i][1])});
  }
  slice.best_KTI1 = 2;
  slice.best_TREL = 4;
  return slice;
}

TEST(PairedSe, FromTheSymmetricIntervalOfTheDifference) {
  EXPECT_DOUBLE_EQ(paired_se(compared(-0.3, 0.05)), 0.05);
  EXPECT_EQ(paired_se({0, 0, 0, true}), 0);
  EXPECT_TRUE(std::isnan(paired_se({kNaN, kNaN, kNaN, false})));
}

TEST(Beats, BothFiguresBeyondTheBoundOfThePairedInterval) {
  struct CASE {
    std::size_t p, q;
    bool beats;
  };
  const CASE cases[] = {
      {2, 0, true},                 // against the best KTI1 point the interval is the paired one
      {2, 1, true},  {1, 0, true},  // KTI1 0.040 > 1.96 × 0.004, TREL 6 > 1.96 × 0.2
      {2, 3, false},                // TREL 0.2 < 1.96 × 0.2
      {3, 2, false},                // KTI1 the other way
      {4, 3, false},                // TREL smaller, KTI1 not larger
      {2, 2, false},                // not itself
      {0, 2, false},
  };
  const SliceResult slice = five_points();
  for (const CASE& c : cases) EXPECT_EQ(beats(slice, c.p, c.q), c.beats) << c.p << " over " << c.q;

  // Two points that are not the best: a KTI1 gap of 0.006 exceeds 1.96 ×
  // 0.002 × √2, the half-width were the two independent, but not 1.96 ×
  // (0.002 + 0.002), the bound for any correlation: not clear.
  SliceResult two = five_points();
  two.decisions[0].KTI1 = compared(-0.016, 0.002);
  EXPECT_FALSE(beats(two, 1, 0));
  two.decisions[0].KTI1 = compared(-0.018, 0.002);  // 0.008 > 0.00784
  EXPECT_TRUE(beats(two, 1, 0));
  // A comparison not estimated decides nothing.
  two.decisions[0].TREL = {kNaN, kNaN, kNaN, false};
  EXPECT_FALSE(beats(two, 1, 0));
}

TEST(TradeoffPoints, ThoseNoOtherBeatsClearlyAndOnlyThoseThatArePlaced) {
  SliceResult slice = five_points();
  EXPECT_EQ(tradeoff_points(slice), (std::vector<std::size_t>{2, 3, 4}));
  // Point 4 with its TREL 0.5 above point 3's: beaten.
  slice.decisions[3].TREL = compared(1.5, 0.1);
  EXPECT_EQ(tradeoff_points(slice), (std::vector<std::size_t>{2, 4}));
  // A point whose KTI1 was not estimated is not placed, and beats nothing.
  slice.decisions[2].KTI1 = {kNaN, kNaN, kNaN, false};
  EXPECT_EQ(tradeoff_points(slice), (std::vector<std::size_t>{1, 3, 4}));
  // Without comparisons nothing is placed.
  slice.decisions.clear();
  EXPECT_TRUE(tradeoff_points(slice).empty());
}

TEST(ParseConstraint, NameBoundAndRealOfTheDialogsGrammar) {
  struct CASE {
    const char* text;
    bool ok;
    double Indicators::*member;
    bool at_most;
    double bound;
  };
  const CASE cases[] = {
      {"TREL<=9", true, &Indicators::TREL, true, 9},
      {"KTI1>=0.85", true, &Indicators::KTI1, false, 0.85},
      {"HT<=.2", true, &Indicators::HT, true, 0.2},
      {"RE<=1E-2", true, &Indicators::RE, true, 0.01},
      {"TRSUM>=-3", true, &Indicators::TRSUM, false, -3},
      {"TREL<9", false, nullptr, true, 0},
      {"TREL=<9", false, nullptr, true, 0},
      {"TREL <= 9", false, nullptr, true, 0},
      {"TREL<=9 ", false, nullptr, true, 0},
      {"trel<=9", false, nullptr, true, 0},
      {"XYZ<=1", false, nullptr, true, 0},
      {"<=9", false, nullptr, true, 0},
      {"TREL<=", false, nullptr, true, 0},
      {"TREL<=9,5", false, nullptr, true, 0},
      {"TREL<=>=9", false, nullptr, true, 0},
      {"TREL<=1e999", false, nullptr, true, 0},
  };
  for (const CASE& c : cases) {
    const std::optional<Constraint> read = parse_constraint(c.text);
    ASSERT_EQ(read.has_value(), c.ok) << c.text;
    if (!read) continue;
    EXPECT_EQ(read->text, c.text);
    EXPECT_EQ(read->member, c.member) << c.text;
    EXPECT_EQ(read->at_most, c.at_most) << c.text;
    EXPECT_EQ(read->bound, c.bound) << c.text;
  }
}

/// A point with TREL in [lo, hi] around value.
PointEstimate trel_point(double value, double lo, double hi, double KTI1 = 0.8) {
  PointEstimate p;
  p.value.TREL = value, p.lo.TREL = lo, p.hi.TREL = hi;
  p.value.KTI1 = p.lo.KTI1 = p.hi.KTI1 = KTI1;
  return p;
}

TEST(Holds, ByTheBoundsOfThePointsInterval) {
  const Constraint at_most = *parse_constraint("TREL<=9");
  const Constraint at_least = *parse_constraint("TREL>=9");
  struct CASE {
    PointEstimate point;
    Holds at_most, at_least;
  };
  const CASE cases[] = {
      {trel_point(8.5, 8.0, 9.0), Holds::yes, Holds::maybe},  // the bound itself counts
      {trel_point(8.9, 8.5, 9.3), Holds::maybe, Holds::maybe},
      {trel_point(9.5, 9.0, 10.0), Holds::maybe, Holds::yes},
      {trel_point(9.5, 9.1, 10.0), Holds::no, Holds::yes},
      {trel_point(8.5, 8.0, 8.9), Holds::yes, Holds::no},
      {trel_point(8.0, kNaN, kNaN), Holds::maybe, Holds::maybe},  // bounds not estimated
      {trel_point(kNaN, kNaN, kNaN), Holds::maybe, Holds::maybe},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(holds(c.point, at_most), c.at_most) << c.point.value.TREL;
    EXPECT_EQ(holds(c.point, at_least), c.at_least) << c.point.value.TREL;
  }
  const PointEstimate p = trel_point(8.5, 8.0, 9.0);
  EXPECT_EQ(holds_all(p, {}), Holds::yes);
  EXPECT_EQ(holds_all(p, {at_most, *parse_constraint("TREL<=8.9")}), Holds::maybe);
  EXPECT_EQ(holds_all(p, {*parse_constraint("TREL<=8.9"), *parse_constraint("TREL>=9.5")}), Holds::no);
}

TEST(ConstrainedBest, TheBestFigureAmongThePointsWhereTheConstraintsHold) {
  SliceResult slice;
  // TREL intervals and KTI1 of five points; TREL <= 9.
  slice.points = {trel_point(8.0, 7.6, 8.4, 0.80), trel_point(8.6, 8.2, 9.0, 0.84), trel_point(9.0, 8.6, 9.4, 0.86),
                  trel_point(9.6, 9.2, 10.0, 0.87), trel_point(8.7, 8.3, 9.0, 0.84)};
  const std::vector<Constraint> constraints = {*parse_constraint("TREL<=9")};
  const ConstrainedBest found = constrained_best(slice, constraints, &Indicators::KTI1, true);
  EXPECT_EQ(found.best, 1u);  // 0.84 at points 2 and 5: the first
  EXPECT_EQ(found.feasible, (std::vector<std::size_t>{0, 1, 4}));
  EXPECT_EQ(found.may_be_feasible, (std::vector<std::size_t>{2}));
  EXPECT_EQ(constrained_best(slice, constraints, &Indicators::TREL, false).best, 0u);
  // None feasible.
  const ConstrainedBest none = constrained_best(slice, {*parse_constraint("TREL<=7.8")}, &Indicators::KTI1, true);
  EXPECT_EQ(none.best, kNoPoint);
  EXPECT_TRUE(none.feasible.empty());
  EXPECT_EQ(none.may_be_feasible, (std::vector<std::size_t>{0}));
}

TEST(ConstrainedBest, OptimisesKTI1UnlessOnlyKTI1IsBound) {
  const auto read = [](std::initializer_list<const char*> texts) {
    std::vector<Constraint> list;
    for (const char* text : texts) list.push_back(*parse_constraint(text));
    return list;
  };
  EXPECT_TRUE(constrained_optimises_KTI1(read({"TREL<=9"})));
  EXPECT_TRUE(constrained_optimises_KTI1(read({"RE<=0.1"})));
  EXPECT_FALSE(constrained_optimises_KTI1(read({"KTI1>=0.85"})));
  EXPECT_FALSE(constrained_optimises_KTI1(read({"KTI1>=0.85", "RE<=0.1"})));
  EXPECT_TRUE(constrained_optimises_KTI1(read({"KTI1>=0.85", "TREL<=9"})));
}

/// Variant 1, normal rates of NK 0.3, a deviating periodicity: three points
/// at 0.15, 0.2 and 0.25, near both optima.
SliceResult run_three(std::uint64_t replications, std::uint64_t seed) {
  STUDY s;
  s.VV = 1;
  s.NN = 0.15;
  s.DS = 0.25;
  s.NK = 0.3;
  s.ZZZZ = 1;
  s.AP = 0.8;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.ZAW = 0.2;
  EngineRequest request;
  request.slices = {s};
  request.points = 3;
  request.seed = seed;
  request.replications = replications;
  RunControl control;
  control.threads = 4;
  ThreadRunner runner(control);
  return run_engine(request, runner).slices.front();
}

TEST(Beats, TheBoundOfTwoPointsDifferenceCoversThatOfAVeryLargeRunAtLeastNineteenTimesInTwenty) {
  // The interval the rule takes, d(p) - d(q) ± 1.96 (s(p) + s(q)), must
  // cover the difference of a run 600 times larger at least as often as a
  // 95% interval does. Against the best point it is the paired interval
  // itself (about 95%); between two points neither of which is the best the
  // bound is loose, and it covers far more (all 400 here).
  const SliceResult truth = run_three(240000, 1000000007);
  const int runs = 400;
  struct Count {
    int pairs = 0, covered = 0;
  };
  Count all[2], apart[2];
  for (int run = 0; run < runs; ++run) {
    const SliceResult small = run_three(400, static_cast<std::uint64_t>(run));
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t q = p + 1; q < 3; ++q) {
        for (int k = 0; k < 2; ++k) {
          const auto comparison = k == 0 ? &PointDecision::KTI1 : &PointDecision::TREL;
          const auto member = k == 0 ? &Indicators::KTI1 : &Indicators::TREL;
          const std::size_t best = k == 0 ? small.best_KTI1 : small.best_TREL;
          const Comparison& a = small.decisions[p].*comparison;
          const Comparison& b = small.decisions[q].*comparison;
          const double exact = truth.points[p].value.*member - truth.points[q].value.*member;
          const bool in = std::fabs(a.diff - b.diff - exact) <= kZ95 * (paired_se(a) + paired_se(b));
          ++all[k].pairs, all[k].covered += in;
          if (p != best && q != best) ++apart[k].pairs, apart[k].covered += in;
        }
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(static_cast<double>(all[k].covered) / all[k].pairs, 0.94) << k;
    ASSERT_GE(apart[k].pairs, 100) << k;
    EXPECT_GE(static_cast<double>(apart[k].covered) / apart[k].pairs, 0.97) << k;
  }
}

}  // namespace
}  // namespace cbmsim
