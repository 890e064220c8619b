#include "batch/engine/optimize.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "batch/testing/result_bits.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

RunControl on_threads(int threads) {
  RunControl control;
  control.threads = threads;
  return control;
}

/// The plain run of a list of periodicities.
StudyResult plain_run(const STUDY& study, const std::vector<double>& HT, std::uint64_t replications, bool compare,
                      std::uint64_t seed) {
  EngineRequest request;
  request.slices = {study};
  request.periodicities = HT;
  request.seed = seed;
  request.replications = replications;
  request.compare = compare;
  // The search compares a round's points in a second look at its blocks.
  request.pairs = EngineRequest::Pairs::second_pass;
  ThreadRunner runner(on_threads(3));
  return run_engine(request, runner);
}

StudyResult search(const OptimizeRequest& request, const RunControl& control = on_threads(4)) {
  ThreadRunner runner(control);
  return run_optimize(request, runner);
}

OptimizeRequest request_of(const STUDY& study, OptimumOf indicator, std::uint64_t seed) {
  OptimizeRequest request;
  request.slices = {study};
  request.indicator = indicator;
  request.seed = seed;
  request.replications = 100000000;
  return request;
}

/// Every bit of a search's optimum.
std::string optimum_bits(const Optimum& o) {
  std::string text;
  for (const double value : {o.HT, o.HT_lo, o.HT_hi, o.value, o.value_lo, o.value_hi, o.other, o.other_lo, o.other_hi,
                             o.end, o.range_lo, o.range_hi}) {
    std::uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    text += std::to_string(word) + ' ';
  }
  return text + std::to_string(static_cast<int>(o.state)) + ' ' + std::to_string(o.replications) + ' ' +
         std::to_string(o.rounds) + ' ' + std::to_string(o.simulated) + (o.met ? " met" : "") +
         (o.extended ? " extended" : "") + (o.interrupted ? " interrupted" : "");
}

std::vector<double> periodicities_of(const SliceResult& slice) {
  std::vector<double> HT;
  for (const PointEstimate& p : slice.points) HT.push_back(p.value.HT);
  return HT;
}

TEST(OptimizeRound, EveryPointIsThePlainRunsPointOfItsPeriodicityAndCount) {
  // Counts of one block, of blocks and a part, and of more blocks than a
  // wave holds; points out of order, as a list may give them.
  const struct {
    STUDY study;
    std::vector<double> HT;
    std::uint64_t count;
  } cases[] = {
      {random_study(0.85), {0.2, 0.07, 0.12}, 4096},
      {example_study("variant3-weibull.study"), {0.15, 0.25}, 2 * 4096 + 123},
      {example_study("variant1-normal.study"), {0.1}, 300 * 4096},
  };
  for (const auto& c : cases) {
    ThreadRunner runner(on_threads(5));
    std::vector<WindowPoint> points;
    ASSERT_TRUE(evaluate_round(runner, c.study, 41, c.HT, c.count, points));
    SliceResult round;
    round.study = c.study;
    for (const WindowPoint& p : points) round.points.push_back(p.estimate);
    const StudyResult plain = plain_run(c.study, c.HT, c.count, false, 41);
    SliceResult first_pass = plain.slices.front();
    first_pass.decisions.clear();
    first_pass.best_KTI1 = first_pass.best_TREL = 0;
    EXPECT_EQ(result_bits(round), result_bits(first_pass)) << c.count;
    // The comparison too, as the plain run makes it in a second look.
    compare_slice(runner, round, 41, c.count);
    EXPECT_EQ(result_bits(round), result_bits(plain_run(c.study, c.HT, c.count, true, 41).slices.front())) << c.count;
  }
}

TEST(Optimize, TheLastRoundIsThePlainRunOfItsPeriodicities) {
  const struct {
    const char* name;
    OptimizeRequest request;
  } cases[] = {
      {"KTI1, variant 1", request_of(example_study("variant1-normal.study"), OptimumOf::KTI1, 3)},
      {"TREL, variant 4", request_of(random_study(0.85), OptimumOf::TREL, 8)},
  };
  for (const auto& c : cases) {
    const StudyResult result = search(c.request);
    ASSERT_EQ(result.slices.size(), 1u) << c.name;
    const SliceResult& slice = result.slices.front();
    ASSERT_TRUE(slice.optimum) << c.name;
    EXPECT_EQ(result.replications, slice.optimum->replications) << c.name;
    const StudyResult plain =
        plain_run(c.request.slices.front(), periodicities_of(slice), slice.optimum->replications, true, c.request.seed);
    EXPECT_EQ(result_bits(slice), result_bits(plain.slices.front())) << c.name;
  }
}

TEST(Optimize, SameBitsOnAnyNumberOfThreads) {
  OptimizeRequest request = request_of(random_study(0.85), OptimumOf::KTI1, 5);
  request.precision = 0.01;
  const StudyResult one = search(request, on_threads(1));
  ASSERT_EQ(one.slices.size(), 1u);
  for (const int threads : {3, 8}) {
    const StudyResult other = search(request, on_threads(threads));
    EXPECT_EQ(result_bits(other), result_bits(one)) << threads;
    EXPECT_EQ(optimum_bits(*other.slices.front().optimum), optimum_bits(*one.slices.front().optimum)) << threads;
  }
}

TEST(Optimize, AnInterruptedSearchKeepsItsLastCompleteRound) {
  // The first rounds take 4 blocks a point, the windows from 16 on: a stop at
  // block 10 falls in the first window, one at block 20 in the second.
  OptimizeRequest request = request_of(example_study("variant1-normal.study"), OptimumOf::KTI1, 2);
  request.precision = 0.001;  // not met before the cap: the windows go on to 64 blocks
  request.replications = 64 * 4096;
  const struct {
    std::uint64_t block;
    std::uint64_t count;  ///< of the last complete round
  } cases[] = {{10, 4 * 4096}, {20, 16 * 4096}};
  const StudyResult whole = search(request);
  for (const auto& c : cases) {
    std::atomic<int> stop{0};
    RunControl control = on_threads(4);
    control.stop = &stop;
    control.stop_at_block = c.block;
    const StudyResult cut = search(request, control);
    EXPECT_TRUE(cut.interrupted) << c.block;
    ASSERT_EQ(cut.slices.size(), 1u) << c.block;
    const SliceResult& slice = cut.slices.front();
    ASSERT_TRUE(slice.optimum) << c.block;
    EXPECT_TRUE(slice.optimum->interrupted) << c.block;
    EXPECT_EQ(slice.optimum->replications, c.count) << c.block;
    EXPECT_LT(slice.optimum->rounds, whole.slices.front().optimum->rounds) << c.block;
    // What is written is a whole round: the plain run of its periodicities.
    const StudyResult plain = plain_run(request.slices.front(), periodicities_of(slice), c.count, true, 2);
    EXPECT_EQ(result_bits(slice), result_bits(plain.slices.front())) << c.block;
  }
}

/// examples/variant1-normal.study with other entries.
STUDY variant1(double DS, double TRREM) {
  STUDY s = example_study("variant1-normal.study");
  s.DS = DS;
  s.TRREM = TRREM;
  return s;
}

TEST(Optimize, SaysWhereTheRangeHasNoInteriorOptimum) {
  // Variant 1's highest KTI1 lies at 0.1123 (coverage tests): past DS = 0.09,
  // which a search kept inside NN..DS finds best at DS; one free to go on
  // finds it past DS. With restoration free of labour, inspecting never is
  // cheapest: TREL falls to 0 where every cycle fails before its first
  // inspection, and stays there up to the entries' limit, 1000.
  const struct {
    const char* name;
    STUDY study;
    OptimumOf indicator;
    bool fixed_range;
    OptimumState state;
    double end;
  } cases[] = {
      {"KTI1 within NN..DS", variant1(0.09, 10), OptimumOf::KTI1, true, OptimumState::at_end, 0.09},
      {"KTI1 past DS", variant1(0.09, 10), OptimumOf::KTI1, false, OptimumState::found, NAN},
      {"TREL without restoration labour", variant1(0.3, 0), OptimumOf::TREL, false, OptimumState::at_end, 1000},
  };
  for (const auto& c : cases) {
    OptimizeRequest request = request_of(c.study, c.indicator, 11);
    request.fixed_range = c.fixed_range;
    const StudyResult result = search(request);
    ASSERT_EQ(result.slices.size(), 1u) << c.name;
    const Optimum& o = *result.slices.front().optimum;
    EXPECT_EQ(o.state, c.state) << c.name;
    if (c.state == OptimumState::at_end) {
      EXPECT_NEAR(o.end, c.end, 1e-9 * c.end) << c.name;
      EXPECT_TRUE(o.end_high) << c.name;
      EXPECT_TRUE(std::isnan(o.HT) && std::isnan(o.HT_lo) && std::isnan(o.value)) << c.name;
    } else {
      EXPECT_TRUE(o.extended) << c.name;
      EXPECT_GT(o.range_hi, c.study.DS) << c.name;
      EXPECT_LE(o.HT_lo, 0.1123) << c.name;
      EXPECT_GE(o.HT_hi, 0.1123) << c.name;
    }
    EXPECT_EQ(o.extended, !c.fixed_range) << c.name;
    if (c.fixed_range) {
      EXPECT_GE(o.range_lo, c.study.NN) << c.name;
      EXPECT_LE(o.range_hi, c.study.DS) << c.name;
    }
  }
}

}  // namespace
}  // namespace cbmsim
