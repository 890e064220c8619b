#include "batch/stats/intervals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "batch/engine/engine.hpp"
#include "batch/outputs/output.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

TEST(ReplicationKey, JumpsToTheSameOutputAsIterating) {
  for (std::uint64_t seed : {0ULL, 42ULL, 0xffffffffffffffffULL}) {
    SplitMix64 mix(seed);
    for (std::uint64_t r = 0; r < 10000; ++r) {
      const std::uint64_t key = mix.next();
      if (r < 3 || r == 4095 || r == 4096 || r == 9999) {
        EXPECT_EQ(replication_key(seed, r), key) << seed << " " << r;
      }
    }
  }
}

TEST(ReplicationKey, FirstKeyOfSeedZeroIsTheFirstSplitMixOutput) {
  // The first SplitMix64 output from state 0, as published with the generator.
  EXPECT_EQ(replication_key(0, 0), 0xe220a8397b1dcdafULL);
}

TEST(Moments, MergedBlocksGiveTheMomentsOfTheWhole) {
  // Outcome 0 takes 1, 2, 3, 4 (mean 2.5, variance 5/3); outcome 1 takes
  // 2, 4, 6, 9 (covariance with outcome 0: 11.5 / 3).
  Moments first, second;
  first.add({1, 2, 0, 0, 0, 0, 0});
  first.add({2, 4, 0, 0, 0, 0, 0});
  second.add({3, 6, 0, 0, 0, 0, 0});
  second.add({4, 9, 0, 0, 0, 0, 0});
  first.merge(second);
  EXPECT_EQ(first.n, 4);
  EXPECT_DOUBLE_EQ(first.mean[0], 2.5);
  EXPECT_DOUBLE_EQ(first.mean[1], 5.25);
  EXPECT_DOUBLE_EQ(first.covariance(0, 0), 5.0 / 3);
  EXPECT_DOUBLE_EQ(first.covariance(0, 1), 11.5 / 3);
  EXPECT_DOUBLE_EQ(first.covariance(1, 0), 11.5 / 3);
  EXPECT_EQ(first.covariance(2, 2), 0);
  // Cubed deviations: 0 for the symmetric 1..4; for 2, 4, 6, 9 (deviations
  // -3.25, -1.25, 0.75, 3.75) 16.875.
  EXPECT_NEAR(first.cubed[0], 0, 1e-12);
  EXPECT_DOUBLE_EQ(first.cubed[1], 16.875);
  // The largest values, whichever block saw them.
  EXPECT_EQ(first.largest[0], 4);
  EXPECT_EQ(first.largest[1], 9);
  EXPECT_EQ(first.largest[2], 0);
}

TEST(Wilson, PublishedIntervals) {
  struct CASE {
    double k, n, lo, hi;
  };
  // Wilson score intervals at 95% as tabulated in the literature.
  const CASE cases[] = {
      {0, 10, 0, 0.27753},
      {5, 10, 0.23659, 0.76341},
      {1, 20, 0.00888, 0.23613},
      {3, 3, 0.43850, 1},
  };
  for (const CASE& c : cases) {
    const Interval interval = wilson_interval(c.k, c.n);
    EXPECT_NEAR(interval.lo, c.lo, 1e-5) << c.k << "/" << c.n;
    EXPECT_NEAR(interval.hi, c.hi, 1e-5) << c.k << "/" << c.n;
  }
  EXPECT_EQ(wilson_interval(0, 10).lo, 0);
  EXPECT_EQ(wilson_interval(3, 3).hi, 1);
}

/// A study with every source of randomness at work: normal rates, a
/// deviating periodicity, the residual margins and the extra category.
STUDY random_study() {
  STUDY s = cbmsim::random_study(0.85);
  s.MM = 100;
  return s;
}

std::string csv_of(const STUDY& study, std::uint64_t seed, std::uint64_t replications, int threads) {
  EngineRequest request;
  request.slices = {study};
  request.points = 3;
  request.seed = seed;
  request.replications = replications;
  RunControl control;
  control.threads = threads;
  ThreadRunner runner(control);
  StudyResult result = run_engine(request, runner);
  result.study = study;
  result.seed = seed;
  std::ostringstream out;
  write_csv(out, result);
  return out.str();
}

TEST(RunBatch, SameSeedSameBytesOnAnyNumberOfThreads) {
  // 10000 replications make three blocks per point, the last one partial.
  const std::string one = csv_of(random_study(), 42, 10000, 1);
  EXPECT_EQ(csv_of(random_study(), 42, 10000, 3), one);
  EXPECT_EQ(csv_of(random_study(), 42, 10000, 8), one);
}

TEST(RunBatch, EveryReplicationOfEverySeedHasAStreamOfItsOwn) {
  // The duration of a cycle (to failure or to planned maintenance) is
  // continuous: two replications on different streams never end at the same
  // time to the bit. A key that left out the seed or the replication, or
  // whose seed s + 1 ran the streams of seed s shifted by a replication,
  // would repeat cycles at neighbouring seeds. And each run at a seed is
  // made of the cycles of that seed's streams.
  const STUDY study = random_study();
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  BatchPlan plan;
  plan.replications = 1000;
  plan.points = 2;
  std::vector<std::vector<double>> durations(2);  // per point, over the seeds
  for (std::uint64_t seed : {1, 2, 3}) {
    plan.seed = seed;
    const std::vector<PointEstimate> run = run_batch(study, plan);
    for (std::size_t p = 0; p < 2; ++p) {
      std::int64_t maintained = 0;
      double time = 0;
      for (std::uint64_t r = 0; r < plan.replications; ++r) {
        const POINTSUMS one = run_block(study, lawpar, run[p].value.HT, seed, r, 1).sums;
        durations[p].push_back(one.XREP + one.TTT);
        maintained += one.MAN;
        time += one.XREP + one.TTT;
      }
      EXPECT_EQ(run[p].sums.MAN, maintained) << "seed " << seed << " point " << p + 1;
      EXPECT_NEAR(run[p].sums.XREP + run[p].sums.TTT, time, 1e-9 * time) << "seed " << seed << " point " << p + 1;
    }
  }
  for (std::size_t p = 0; p < 2; ++p) {
    std::vector<double>& d = durations[p];
    std::sort(d.begin(), d.end());
    const std::size_t distinct = static_cast<std::size_t>(std::unique(d.begin(), d.end()) - d.begin());
    EXPECT_EQ(distinct, 3 * plan.replications) << "point " << p + 1 << ": cycles that repeat another";
  }
}

TEST(RunBatch, BlocksAddUpToOneRunOfTheSameReplications) {
  // A point's sums are those of its replications in order, block by block:
  // the first block of a longer run is exactly a run of 4096.
  const STUDY study = random_study();
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  const BlockSums whole = run_block(study, lawpar, 0.1, 9, 0, kBlockSize + 100);
  const BlockSums first = run_block(study, lawpar, 0.1, 9, 0, kBlockSize);
  const BlockSums rest = run_block(study, lawpar, 0.1, 9, kBlockSize, 100);
  EXPECT_EQ(first.sums.MAN + rest.sums.MAN, whole.sums.MAN);
  EXPECT_EQ(first.sums.REP + rest.sums.REP, whole.sums.REP);
  EXPECT_EQ(first.sums.KON + rest.sums.KON, whole.sums.KON);
  EXPECT_EQ(whole.moments.n, kBlockSize + 100);
  EXPECT_EQ(first.sums.MAN + first.sums.REP, static_cast<std::int64_t>(kBlockSize));
}

/// A point made by hand from its replications' outcome vectors (inspections,
/// maintenance, failure, time to failure, time after inspection, parameter,
/// time to maintenance), summed as RUNCYCLE sums them.
PointEstimate point_of(const std::vector<OutcomeVector>& outcomes, const STUDY& study) {
  POINTSUMS sums;
  Moments moments;
  for (const OutcomeVector& y : outcomes) {
    sums.KON += y[0];
    sums.MAN += static_cast<std::int64_t>(y[1]);
    sums.REP += static_cast<std::int64_t>(y[2]);
    sums.XREP += y[3];
    sums.PRA += y[4];
    sums.XMAN += y[5];
    sums.TTT += y[6];
    moments.add(y);
  }
  return estimate_point(1, 0.1, sums, moments, study);
}

OutcomeVector failure(double time, double after_inspection) { return {3, 0, 1, time, after_inspection, 0, 0}; }
OutcomeVector maintenance(double parameter, double time) { return {2, 1, 0, 0, 0, parameter, time}; }

TEST(EstimatePoint, APointWithoutFailuresHasNoTOTNorTRE) {
  const PointEstimate e =
      point_of({maintenance(0.9, 0.5), maintenance(0.95, 0.6), maintenance(0.85, 0.4)}, random_study());
  for (double Indicators::*member : {&Indicators::TOT, &Indicators::TRE}) {
    EXPECT_TRUE(std::isnan(e.value.*member));
    EXPECT_TRUE(std::isnan(e.lo.*member));
    EXPECT_TRUE(std::isnan(e.hi.*member));
  }
  // No failure in three is no failure probability of 0: RE's interval
  // reaches up, and KTI1 and KTI, which fall as RE grows, reach down.
  EXPECT_EQ(e.value.RE, 0);
  EXPECT_EQ(e.lo.RE, 0);
  EXPECT_GT(e.hi.RE, 0.3);
  EXPECT_LT(e.lo.KTI1, e.value.KTI1);
  EXPECT_LT(e.lo.KTI, e.value.KTI);
  EXPECT_DOUBLE_EQ(e.value.TBB, 0.5);
}

TEST(EstimatePoint, APointWithoutMaintenanceHasNoneOfWhatRestsOnIt) {
  const PointEstimate e = point_of({failure(1, 0.1), failure(2, 0.2), failure(1.5, 0.3)}, random_study());
  for (double Indicators::*member :
       {&Indicators::TBB, &Indicators::TBE, &Indicators::KTI, &Indicators::GOT, &Indicators::KTI1}) {
    EXPECT_TRUE(std::isnan(e.value.*member));
    EXPECT_TRUE(std::isnan(e.lo.*member));
    EXPECT_TRUE(std::isnan(e.hi.*member));
  }
  EXPECT_DOUBLE_EQ(e.value.TOT, 1.5);
}

TEST(EstimatePoint, OneFailureGivesTheValueWithoutBounds) {
  const PointEstimate e = point_of(
      {failure(1.25, 0.125), maintenance(0.9, 0.5), maintenance(0.95, 0.6), maintenance(0.85, 0.4)}, random_study());
  EXPECT_EQ(e.value.TOT, 1.25);
  EXPECT_EQ(e.value.TRE, 0.125);
  for (double Indicators::*member : {&Indicators::TOT, &Indicators::TRE}) {
    EXPECT_TRUE(std::isnan(e.lo.*member));
    EXPECT_TRUE(std::isnan(e.hi.*member));
  }
  // What rests on all four replications or on the three maintenances is estimated.
  EXPECT_LT(e.lo.RE, 0.25);
  EXPECT_GT(e.hi.RE, 0.25);
  EXPECT_LT(e.lo.TBB, 0.5);
  EXPECT_GT(e.hi.TBB, 0.5);
}

TEST(EstimatePoint, ASymmetricSampleGetsStudentsIntervalOnEventsLessOneDegrees) {
  // Failure times 1, 2, 3: mean 2, s 1; t(0.975, 2) = 4.302653, over sqrt 3.
  const PointEstimate e =
      point_of({failure(1, 0.5), failure(2, 0.5), failure(3, 0.5), maintenance(0.9, 1)}, random_study());
  EXPECT_NEAR(e.lo.TOT, 2 - 2.484138, 1e-6);
  EXPECT_NEAR(e.hi.TOT, 2 + 2.484138, 1e-6);
}

TEST(EstimatePoint, ASkewedSampleMovesItsIntervalTowardsTheLongTail) {
  // Failure times 1, 1, 1, 4: mean 1.75, s 1.5; Student's interval would be
  // 1.75 -+ 3.182446 * 1.5 / 2 = [-0.636834, 4.136834].
  const PointEstimate e = point_of(
      {failure(1, 0.5), failure(1, 0.5), failure(1, 0.5), failure(4, 0.5), maintenance(0.9, 1)}, random_study());
  EXPECT_GT(e.lo.TOT, -0.636834);
  EXPECT_GT(e.hi.TOT, 4.136834);
  EXPECT_GT(e.hi.TOT - e.value.TOT, e.value.TOT - e.lo.TOT);
}

TEST(EstimatePoint, TREsUpperBoundAllowsForWhatLiesBetweenTheSampleAndItsBound) {
  // At HT 0.1 and ZAW 0.2 no failure comes later than 0.12 after the last
  // inspection. Times 0.02, 0.03, 0.04: mean 0.03, s 0.01, no skew;
  // Student's half-width 4.302653 * 0.01 / sqrt 3 = 0.0248414. Between the
  // largest, 0.04, and the bound the four shares of 0.02 expected above the
  // largest of three: sqrt(0.0248414^2 + 0.02^2) = 0.0318919 upwards; the
  // lower bound is Student's.
  const PointEstimate near =
      point_of({failure(1, 0.02), failure(1, 0.03), failure(1, 0.04), maintenance(0.9, 1)}, random_study());
  EXPECT_NEAR(near.lo.TRE, 0.03 - 0.0248414, 1e-7);
  EXPECT_NEAR(near.hi.TRE, 0.03 + 0.0318919, 1e-7);
  // Times 0.01, 0.065, 0.12 reach the bound, and Student's upper bound,
  // 0.065 + 0.136627, lies beyond it: the bound is the upper bound.
  const PointEstimate wide =
      point_of({failure(1, 0.01), failure(1, 0.065), failure(1, 0.12), maintenance(0.9, 1)}, random_study());
  EXPECT_NEAR(wide.lo.TRE, 0.065 - 0.136627, 1e-6);
  EXPECT_DOUBLE_EQ(wide.hi.TRE, 0.12);
}

TEST(EstimatePoint, AStudyWithoutRandomnessIsExact) {
  STUDY study = random_study();
  study.VV = 1;
  study.NK = 0;
  study.ZAW = 0;
  BatchPlan plan;
  plan.replications = 1000;
  plan.points = 3;
  for (const PointEstimate& e : run_batch(study, plan)) {
    for (const IndicatorInfo& info : kIndicators) {
      const double value = e.value.*info.member;
      if (std::isnan(value)) continue;
      EXPECT_EQ(e.lo.*info.member, value) << info.name;
      EXPECT_EQ(e.hi.*info.member, value) << info.name;
    }
    EXPECT_FALSE(std::isnan(e.value.KTI1));
  }
}

/// Whether a's interval for each indicator holds b's value.
bool covers(const PointEstimate& small, const PointEstimate& large, double Indicators::*member) {
  return small.lo.*member <= large.value.*member && large.value.*member <= small.hi.*member;
}

TEST(Intervals, CoverTheValueOfAVeryLargeRunAboutNineteenTimesInTwenty) {
  STUDY study;
  study.VV = 1;
  study.NN = 0.2;
  study.DS = 0.4;
  study.NK = 0.3;
  study.ZZZZ = 1;
  study.AP = 0.8;
  study.TKON = 0.01;
  study.TMN = 0.05;
  study.TVOS = 0.2;
  study.TRKON = 1;
  study.TRTO = 2;
  study.TRREM = 10;
  study.ZAW = 0.2;

  BatchPlan plan;
  plan.points = 2;
  plan.threads = 4;
  plan.seed = 1000000007;
  plan.replications = 1000000;
  const std::vector<PointEstimate> truth = run_batch(study, plan);

  double Indicators::*const members[] = {&Indicators::KO,  &Indicators::MA,   &Indicators::RE,
                                         &Indicators::TOT, &Indicators::TRE,  &Indicators::TBB,
                                         &Indicators::TBE, &Indicators::KTI1, &Indicators::TREL};
  const int runs = 400;
  int covered[2][std::size(members)] = {};
  plan.replications = 400;
  for (int run = 0; run < runs; ++run) {
    plan.seed = static_cast<std::uint64_t>(run);
    const std::vector<PointEstimate> small = run_batch(study, plan);
    for (int p = 0; p < 2; ++p) {
      for (std::size_t m = 0; m < std::size(members); ++m) covered[p][m] += covers(small[p], truth[p], members[m]);
    }
  }
  for (int p = 0; p < 2; ++p) {
    // Both outcomes occur at both points, so no interval is degenerate.
    EXPECT_GT(truth[p].value.MA, 0.05);
    EXPECT_GT(truth[p].value.RE, 0.05);
    for (std::size_t m = 0; m < std::size(members); ++m) {
      const double share = static_cast<double>(covered[p][m]) / runs;
      EXPECT_GE(share, 0.91) << "point " << p + 1 << " indicator " << m;
      EXPECT_LE(share, 0.99) << "point " << p + 1 << " indicator " << m;
    }
  }
}

}  // namespace
}  // namespace cbmsim
