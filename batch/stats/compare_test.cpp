#include "batch/stats/compare.hpp"

#include <gtest/gtest.h>

#include "batch/engine/engine.hpp"
#include "batch/stats/quantiles.hpp"

namespace cbmsim {
namespace {

TEST(NormalQuantile, PublishedValues) {
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-13);
  EXPECT_NEAR(normal_quantile(0.995), 2.5758293035489004, 1e-13);
  EXPECT_NEAR(normal_quantile(0.9995), 3.2905267314918945, 1e-12);
  EXPECT_NEAR(normal_quantile(0.01), -2.3263478740408408, 1e-13);
  EXPECT_EQ(normal_quantile(0.5), 0);
}

TEST(BonferroniZ, SharesTheFivePercentAmongTheComparisons) {
  EXPECT_NEAR(bonferroni_z(1), 1.959963984540054, 1e-13);
  EXPECT_NEAR(bonferroni_z(5), 2.5758293035489004, 1e-13);   // six points: 1 - 0.005
  EXPECT_NEAR(bonferroni_z(10), 2.8070337683438042, 1e-12);  // eleven points: 1 - 0.0025
}

TEST(PairMoments, MergedBlocksGiveTheMomentsOfTheWhole) {
  // KTI1 differences 1, 2, 3, 4 (mean 2.5, variance 5/3); TREL 0, 0, 0, 8
  // (mean 2, variance 16).
  PairMoments first, second;
  first.add({1, 0});
  first.add({2, 0});
  second.add({3, 0});
  second.add({4, 8});
  first.merge(second);
  EXPECT_EQ(first.n, 4);
  EXPECT_DOUBLE_EQ(first.mean[0], 2.5);
  EXPECT_DOUBLE_EQ(first.variance_of_mean(0), 5.0 / 3 / 4);
  EXPECT_DOUBLE_EQ(first.variance_of_mean(1), 16.0 / 4);
  PairMoments one;
  one.add({7, 7});
  EXPECT_EQ(one.variance_of_mean(0), 0);
}

TEST(BestPoint, HighestOrLowestFiniteFigureFirstOnTies) {
  std::vector<PointEstimate> points(4);
  const double values[] = {0.5, std::nan(""), 0.7, 0.7};
  for (int i = 0; i < 4; ++i) points[i].value.KTI1 = values[i];
  EXPECT_EQ(best_point(points, &Indicators::KTI1, true), 2u);
  EXPECT_EQ(best_point(points, &Indicators::KTI1, false), 0u);
  for (PointEstimate& p : points) p.value.KTI1 = HUGE_VAL;
  EXPECT_EQ(best_point(points, &Indicators::KTI1, true), kNoPoint);
}

/// Variant 1, normal rates; periodicities from NN to DS.
STUDY variant1(double NN, double DS, double AP) {
  STUDY s;
  s.VV = 1;
  s.NN = NN;
  s.DS = DS;
  s.NK = 0.2;
  s.ZZZZ = 1;
  s.AP = AP;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.ZAW = 0.3;
  return s;
}

SliceResult compared(const STUDY& study, int points, std::uint64_t replications, std::uint64_t seed) {
  EngineRequest request;
  request.slices = {study};
  request.points = points;
  request.seed = seed;
  request.replications = replications;
  RunControl control;
  control.threads = 4;
  ThreadRunner runner(control);
  return run_engine(request, runner).slices.front();
}

TEST(Comparison, CloseNeighboursWhoseIntervalsOverlapDifferClearlyWhenPaired) {
  // Periodicities 0.05, 0.0501, 0.0502 with many inspections per cycle:
  // KTI1 rises by about 0.00026 a step, less than the width of either
  // point's own interval, but the same replications at both points move
  // together, and their difference is known some ten times better.
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const SliceResult slice = compared(variant1(0.05, 0.0502, 0.9), 3, 4000, seed);
    ASSERT_EQ(slice.best_KTI1, 2u) << seed;
    const PointEstimate& best = slice.points[2];
    const PointEstimate& next = slice.points[1];
    EXPECT_LT(best.lo.KTI1, next.hi.KTI1) << "the separate intervals overlap";
    const Comparison& c = slice.decisions[1].KTI1;
    EXPECT_EQ(c.diff, next.value.KTI1 - best.value.KTI1);
    EXPECT_LT(c.hi, 0) << seed;
    EXPECT_LT(c.hi - c.lo, 0.2 * (next.hi.KTI1 - next.lo.KTI1)) << seed;
    EXPECT_LT(c.hi - c.lo, 0.2 * (best.hi.KTI1 - best.lo.KTI1)) << seed;
    EXPECT_FALSE(c.maybe_best);
    EXPECT_FALSE(slice.decisions[0].KTI1.maybe_best);
    // At the best point itself: 0 with bounds 0, in the set.
    const Comparison& self = slice.decisions[2].KTI1;
    EXPECT_EQ(self.diff, 0);
    EXPECT_EQ(self.lo, 0);
    EXPECT_EQ(self.hi, 0);
    EXPECT_TRUE(self.maybe_best);
  }
}

TEST(Comparison, AFlatGridLeavesEveryPointInTheSet) {
  // Six periodicities within 0.1 % of each other and a high threshold: no
  // point can be told from the best, at a 5 % error for the whole grid.
  const int seeds = 40;
  int all_in = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    const SliceResult slice = compared(variant1(0.1, 0.1001, 0.95), 6, 2000, static_cast<std::uint64_t>(seed));
    bool every = true;
    for (const PointDecision& d : slice.decisions) every = every && d.KTI1.maybe_best && d.TREL.maybe_best;
    all_in += every;
    EXPECT_TRUE(slice.decisions[slice.best_KTI1].KTI1.maybe_best);
    EXPECT_TRUE(slice.decisions[slice.best_TREL].TREL.maybe_best);
  }
  EXPECT_GE(all_in, 32);
}

TEST(Comparison, PairedIntervalsCoverTheDifferenceOfAVeryLargeRunAboutNineteenTimesInTwenty) {
  STUDY study = variant1(0.2, 0.25, 0.8);
  study.NK = 0.3;
  study.ZAW = 0.2;
  const SliceResult truth = compared(study, 2, 250000, 1000000007);
  const double KTI1 = truth.points[0].value.KTI1 - truth.points[1].value.KTI1;
  const double TREL = truth.points[0].value.TREL - truth.points[1].value.TREL;
  // point 1 minus point 2, from whichever point is the best.
  auto interval = [](const Comparison& first, const Comparison& second, std::size_t best) {
    return best == 0 ? std::pair(-second.hi, -second.lo) : std::pair(first.lo, first.hi);
  };
  const int runs = 400;
  int covered[2] = {};
  for (int run = 0; run < runs; ++run) {
    const SliceResult small = compared(study, 2, 400, static_cast<std::uint64_t>(run));
    const auto [Klo, Khi] = interval(small.decisions[0].KTI1, small.decisions[1].KTI1, small.best_KTI1);
    const auto [Tlo, Thi] = interval(small.decisions[0].TREL, small.decisions[1].TREL, small.best_TREL);
    covered[0] += Klo <= KTI1 && KTI1 <= Khi;
    covered[1] += Tlo <= TREL && TREL <= Thi;
  }
  for (int k = 0; k < 2; ++k) {
    const double share = static_cast<double>(covered[k]) / runs;
    EXPECT_GE(share, 0.91) << k;
    EXPECT_LE(share, 0.99) << k;
  }
}

}  // namespace
}  // namespace cbmsim
