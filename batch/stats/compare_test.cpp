#include "batch/stats/compare.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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

/// Outcome vectors of a candidate and of a close neighbour: large offsets,
/// small spread, the neighbour differing by far less than either spreads
/// (as KON, a time and a flag of neighbouring periodicities do).
struct NeighbourSample {
  std::vector<OutcomeVector> point, candidate;
};

NeighbourSample neighbour_sample(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  std::bernoulli_distribution flag(0.3);
  NeighbourSample sample;
  for (std::size_t r = 0; r < count; ++r) {
    OutcomeVector c, p;
    for (int j = 0; j < kOutcomes; ++j) c[j] = 1000.0 * (j + 1) + normal(random);
    c[2] = flag(random) ? 1 : 0;
    for (int j = 0; j < kOutcomes; ++j) p[j] = c[j] + 1e-3 * normal(random);
    p[2] = c[2];
    sample.candidate.push_back(c);
    sample.point.push_back(p);
  }
  return sample;
}

/// The pair's co-moments of replications first .. first + count - 1, in
/// runs, the point taken as u and the candidate as v.
PairCoMoments pair_of(const NeighbourSample& s, std::size_t first, std::size_t count) {
  PairCoMoments pair;
  for (std::size_t r = first; r < first + count; r += kPairRun) {
    const std::size_t n = std::min(kPairRun, first + count - r);
    CentredOutcomes point, candidate;
    point.assign(&s.point[r], n);
    candidate.assign(&s.candidate[r], n);
    pair.add(point, candidate);
  }
  return pair;
}

TEST(PairCoMoments, BlocksMergedGiveTheCoMomentsOfTheWholeSample) {
  // 1000 replications, in blocks of 300 (runs of 64 and a partial one),
  // against the two-pass sums of the whole sample in long double.
  const NeighbourSample s = neighbour_sample(1000, 5);
  PairCoMoments merged;
  for (std::size_t first = 0; first < 1000; first += 300)
    merged.merge(pair_of(s, first, std::min<std::size_t>(300, 1000 - first)));
  const std::size_t n = s.point.size();
  std::array<long double, kOutcomes> mean_D{}, mean_C{};
  for (std::size_t r = 0; r < n; ++r) {
    for (int j = 0; j < kOutcomes; ++j) {
      mean_D[j] += static_cast<long double>(s.point[r][j]) - s.candidate[r][j];
      mean_C[j] += s.candidate[r][j];
    }
  }
  for (int j = 0; j < kOutcomes; ++j) mean_D[j] /= n, mean_C[j] /= n;
  ASSERT_EQ(merged.n, 1000);
  for (int i = 0; i < kOutcomes; ++i) {
    EXPECT_NEAR(merged.mean_D[i], static_cast<double>(mean_D[i]), 1e-15 * 1000 * (i + 1)) << i;
    EXPECT_NEAR(merged.mean_C[i], static_cast<double>(mean_C[i]), 1e-15 * 1000 * (i + 1)) << i;
    for (int j = 0; j < kOutcomes; ++j) {
      long double DD = 0, DC = 0;
      for (std::size_t r = 0; r < n; ++r) {
        const long double Di = static_cast<long double>(s.point[r][i]) - s.candidate[r][i] - mean_D[i];
        const long double Dj = static_cast<long double>(s.point[r][j]) - s.candidate[r][j] - mean_D[j];
        DD += Di * Dj;
        DC += Di * (s.candidate[r][j] - mean_C[j]);
      }
      // Relative to the scale of the products: D's spread times C's.
      const double scale_DD = 1e-6 * n, scale_DC = 1e-3 * n;
      EXPECT_NEAR(merged.comoment_DD(i, j), static_cast<double>(DD), 1e-12 * scale_DD) << i << ' ' << j;
      EXPECT_NEAR(merged.DC[i][j], static_cast<double>(DC), 1e-12 * scale_DC) << i << ' ' << j;
    }
  }
}

TEST(PairCoMoments, TwoAndFourLanesGiveTheSameBits) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  const NeighbourSample s = neighbour_sample(300, 7);
  PairCoMoments two, four;
  for (std::size_t r = 0; r < 300; r += kPairRun) {
    const std::size_t n = std::min<std::size_t>(kPairRun, 300 - r);
    CentredOutcomes u, v;
    u.assign(&s.point[r], n);
    v.assign(&s.candidate[r], n);
    two.add(u, v, 2);
    four.add(u, v, 4);
  }
  EXPECT_EQ(std::memcmp(&two, &four, sizeof two), 0);
}

TEST(PairCoMoments, VarianceOfACloseNeighboursDifferenceIsAccurate) {
  // z = g_p.y_p - g_b.y_b, with gradients that differ a little: its spread
  // is some 10^-3 of either term's, and the two-pass variance of z itself
  // in long double is the reference.
  const NeighbourSample s = neighbour_sample(3000, 9);
  const OutcomeVector g_best = {0.5, -2, 3, 0.25, -1, 0.125, 2};
  OutcomeVector g_point = g_best;
  for (int j = 0; j < kOutcomes; ++j) g_point[j] = g_best[j] * (1 + 1e-4 * (j - 3));
  const std::size_t n = s.point.size();
  std::vector<long double> z(n);
  long double mean = 0;
  for (std::size_t r = 0; r < n; ++r) {
    for (int j = 0; j < kOutcomes; ++j) {
      z[r] += static_cast<long double>(g_point[j]) * s.point[r][j] -
              static_cast<long double>(g_best[j]) * s.candidate[r][j];
    }
    mean += z[r];
  }
  mean /= n;
  long double comoment = 0;
  for (long double v : z) comoment += (v - mean) * (v - mean);
  const double expected = static_cast<double>(comoment / (n - 1) / n);

  Moments candidate;
  for (const OutcomeVector& y : s.candidate) candidate.add(y);
  OutcomeVector a = g_point, h;
  for (int j = 0; j < kOutcomes; ++j) h[j] = g_point[j] - g_best[j];
  const double variance = pair_variance_of_mean(pair_of(s, 0, n), candidate, a, h);
  EXPECT_NEAR(variance, expected, 1e-10 * expected);
}

TEST(Pairing, EachPointWithEachCandidateAndTwoCandidatesOnceAtTheLaterOne) {
  // Candidates added in the order 4, 1, 6.
  const Pairing pairing{{4, 1, 6}};
  struct CASE {
    std::size_t point, slot;
    bool kept;
  };
  const CASE cases[] = {
      {0, 0, true},  {0, 1, true},  {0, 2, true},   // a point that is no candidate: every one
      {4, 0, false}, {1, 1, false}, {6, 2, false},  // a candidate with itself: never
      {1, 0, true},  {4, 1, false},                 // two candidates: at the later one
      {6, 0, true},  {6, 1, true},  {4, 2, false}, {1, 2, false},
  };
  for (const CASE& c : cases) EXPECT_EQ(pairing.keeps(c.point, c.slot), c.kept) << c.point << ' ' << c.slot;
  EXPECT_EQ(pairing.slot_of(1), 1u);
  EXPECT_EQ(pairing.slot_of(5), kNoPoint);
  EXPECT_TRUE(pairing.covers(6));
  EXPECT_TRUE(pairing.covers(kNoPoint));
  EXPECT_FALSE(pairing.covers(0));
  // A candidate added later leaves every pair kept where it was.
  const Pairing more{{4, 1, 6, 0}};
  for (std::size_t point = 0; point < 8; ++point) {
    for (std::size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(more.keeps(point, slot), pairing.keeps(point, slot));
  }
}

TEST(ScreenedCandidates, TheBestAndThePointsNotClearlyWorseThanIt) {
  // KTI1 highest at point 2, TREL lowest at point 4; each point's standard
  // error of its difference to them 0.1 (KTI1) and 1 (TREL), z = 3.
  std::vector<PointEstimate> points(6);
  const double KTI1[] = {0.1, 0.45, 0.7, 0.65, 0.39, std::nan("")};
  const double TREL[] = {20, 9, 8, 4, 3, 5};
  for (int i = 0; i < 6; ++i) points[i].value.KTI1 = KTI1[i], points[i].value.TREL = TREL[i];
  PairSetup setup;
  setup.best_KTI1 = 2;
  setup.best_TREL = 4;
  std::vector<std::array<double, 2>> variances(6, {0.01, 1.0});
  // KTI1: 0.7 - 0.45 = 0.25 <= 0.3 keeps 1, 0.7 - 0.39 = 0.31 drops 4, and
  // 5 has no figure; TREL: 5 - 3 = 2 keeps 5, 8 - 3 = 5 drops 2.
  EXPECT_EQ(screened_candidates(points, setup, variances, 3, 4), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  // Three of each: too many for two candidates per indicator.
  EXPECT_EQ(screened_candidates(points, setup, variances, 3, 2), std::vector<std::size_t>{});
  // An unknown spread keeps its point.
  variances[0][0] = std::nan("");
  EXPECT_EQ(screened_candidates(points, setup, variances, 3, 4), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // No best: nothing to pair with.
  setup.best_TREL = kNoPoint;
  EXPECT_EQ(screened_candidates(points, setup, variances, 3, 4), std::vector<std::size_t>{});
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
