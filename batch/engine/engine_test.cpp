#include "batch/engine/engine.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "batch/testing/result_bits.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

EngineRequest request_of(std::vector<STUDY> slices, std::uint64_t replications, int points = 4) {
  EngineRequest request;
  request.slices = std::move(slices);
  request.points = points;
  request.seed = 77;
  request.replications = replications;
  return request;
}

StudyResult run(const EngineRequest& request, RunControl control = {}) {
  ThreadRunner runner(control);
  return run_engine(request, runner);
}

RunControl on_threads(int threads) {
  RunControl control;
  control.threads = threads;
  return control;
}

template <class T>
std::string bytes_of(const T& value) {
  std::string text(sizeof value, '\0');
  std::memcpy(text.data(), &value, sizeof value);
  return text;
}

TEST(RunChunk, SumsAreRunBlocksAndPairsTheSameBitsWhereverTheyAreFormed) {
  const STUDY study = random_study(0.8);
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  const std::vector<double> HT = {0.05, 0.1, 0.15, 0.2, 0.25};
  const Pairing pairing{{3, 1}};
  // Replications 4096 .. 4395: four whole runs of kPairRun and a partial one.
  const std::uint64_t first = kBlockSize, count = 300;
  auto chunk = [&](const Pairing& with, bool sums, std::size_t first_point, std::size_t last_point) {
    return run_chunk(study, lawpar, HT, with, sums, first_point, last_point, 3, first, count);
  };
  const ChunkSums whole = chunk(pairing, true, 0, 5);
  const ChunkSums tail = chunk(pairing, true, 2, 5);  // without candidate 1
  const ChunkSums one = chunk(pairing, true, 4, 5);   // without either candidate
  // Candidate 1 alone, as a look after the first pass pairs a best point
  // that was no candidate: its pair with 3 is kept at 3, not at 1.
  const ChunkSums look = chunk(Pairing{{1}}, false, 0, 5);
  EXPECT_TRUE(look.points.empty());
  for (std::size_t p = 0; p < HT.size(); ++p) {
    const BlockSums block = run_block(study, lawpar, HT[p], 3, first, count);
    EXPECT_EQ(bytes_of(whole.points[p]), bytes_of(block)) << p;
    if (p >= 2) {
      EXPECT_EQ(bytes_of(tail.points[p - 2]), bytes_of(block)) << p;
    }
    for (std::size_t k = 0; k < 2; ++k) {
      const PairCoMoments& pair = whole.pairs[k * 5 + p];
      EXPECT_EQ(pair.n, pairing.keeps(p, k) ? count : 0) << p << ' ' << k;
      if (p >= 2) {
        EXPECT_EQ(bytes_of(tail.pairs[k * 3 + p - 2]), bytes_of(pair)) << p << ' ' << k;
      }
    }
    if (p != 1 && p != 3) {
      EXPECT_EQ(bytes_of(look.pairs[p]), bytes_of(whole.pairs[5 + p])) << p;
    }
  }
  EXPECT_EQ(bytes_of(look.pairs[3]), bytes_of(whole.pairs[1]));
  EXPECT_EQ(bytes_of(one.pairs[0]), bytes_of(whole.pairs[4]));
  EXPECT_EQ(bytes_of(one.pairs[1]), bytes_of(whole.pairs[9]));
}

TEST(Engine, SameBitsOnAnyNumberOfThreads) {
  // Two slices of four points, three blocks each, the last one partial.
  const EngineRequest request = request_of({random_study(0.8), random_study(0.9)}, 10000);
  const std::string one = result_bits(run(request, on_threads(1)));
  ASSERT_EQ(run(request, on_threads(1)).slices.size(), 2u);
  EXPECT_EQ(result_bits(run(request, on_threads(3))), one);
  EXPECT_EQ(result_bits(run(request, on_threads(8))), one);
}

TEST(Engine, EachSliceIsThePlainRunOfItsStudy) {
  const StudyResult both = run(request_of({random_study(0.8), random_study(0.9)}, 5000), on_threads(4));
  const StudyResult first = run(request_of({random_study(0.8)}, 5000), on_threads(2));
  const StudyResult second = run(request_of({random_study(0.9)}, 5000), on_threads(1));
  EXPECT_EQ(result_bits(both.slices[0]), result_bits(first.slices[0]));
  EXPECT_EQ(result_bits(both.slices[1]), result_bits(second.slices[0]));
}

TEST(Engine, ManyPointsOnFewBlocksGiveTheSameBitsAsOneTaskPerSlice) {
  // One block and 40 points: with 8 threads the comparison pass cuts each
  // slice into chunks of points, with 1 thread it does not.
  const EngineRequest request = request_of({random_study(0.85)}, 3000, 40);
  EXPECT_EQ(result_bits(run(request, on_threads(8))), result_bits(run(request, on_threads(1))));
}

TEST(Engine, PrecisionTargetEndsAsThePlainRunOfItsFinalCount) {
  struct CASE {
    double target;
    std::uint64_t cap;
    std::uint64_t count;  // the final count: a round, or the cap
    bool met;
  };
  const CASE cases[] = {
      // The widest relative half-width here is 0.0072 after 4096
      // replications, 0.0051 after 8192 and 0.0036 after 16384.
      {0.01, 100000, 4096, true},    // met after the first round
      {0.004, 100000, 16384, true},  // met after the third round
      {1e-6, 20000, 20000, false},   // the cap, reached in a partial block
  };
  for (const CASE& c : cases) {
    EngineRequest request = request_of({random_study(0.8), random_study(0.9)}, c.cap);
    request.precision = c.target;
    const StudyResult precise = run(request, on_threads(3));
    ASSERT_TRUE(precise.precision.has_value());
    EXPECT_EQ(precise.replications, c.count) << c.target;
    EXPECT_EQ(precise.precision->replications, c.count) << c.target;
    EXPECT_EQ(precise.precision->met, c.met) << c.target;
    EXPECT_FALSE(precise.interrupted);
    EXPECT_EQ(result_bits(precise),
              result_bits(run(request_of({random_study(0.8), random_study(0.9)}, c.count), on_threads(2))))
        << c.target;
  }
}

TEST(Engine, RoundsDoubleFromOneBlockUpToTheCap) {
  EXPECT_EQ(next_round(0, 100000000), 4096u);
  EXPECT_EQ(next_round(4096, 100000000), 8192u);
  EXPECT_EQ(next_round(8192, 100000000), 16384u);
  EXPECT_EQ(next_round(8192, 10000), 10000u);
  EXPECT_EQ(next_round(0, 1000), 1000u);
}

TEST(Engine, StoppedRunIsThePlainRunOfItsCompletedBlocks) {
  for (int threads : {1, 4}) {
    std::atomic<int> stop{0};
    RunControl control = on_threads(threads);
    control.stop = &stop;
    control.stop_at_block = 2;
    const EngineRequest request = request_of({random_study(0.8), random_study(0.9)}, 5 * kBlockSize + 7);
    const StudyResult stopped = run(request, control);
    EXPECT_EQ(stop.load(), SIGINT);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_EQ(stopped.replications, 2 * kBlockSize);
    EXPECT_EQ(stopped.requested, 5 * kBlockSize + 7);
    // The same bits as the plain run of the blocks done, slice by slice.
    const StudyResult plain = run(request_of({random_study(0.8), random_study(0.9)}, 2 * kBlockSize));
    ASSERT_EQ(stopped.slices.size(), plain.slices.size());
    for (std::size_t s = 0; s < plain.slices.size(); ++s) {
      EXPECT_EQ(result_bits(stopped.slices[s]), result_bits(plain.slices[s])) << threads;
    }
  }
}

TEST(Engine, StopBeforeTheFirstBlockLeavesNothing) {
  std::atomic<int> stop{SIGTERM};
  RunControl control = on_threads(4);
  control.stop = &stop;
  const StudyResult stopped = run(request_of({random_study(0.8)}, 20000), control);
  EXPECT_TRUE(stopped.interrupted);
  EXPECT_EQ(stopped.replications, 0u);
  EXPECT_TRUE(stopped.slices.empty());
}

TEST(Engine, FailureInAWorkerStopsTheRunAndReachesTheCaller) {
  for (std::uint64_t failing : {0u, 5u}) {
    RunControl control = on_threads(4);
    std::atomic<std::uint64_t> started{0};
    control.task_starting = [&](std::uint64_t task) {
      started.fetch_add(1);
      if (task == failing) throw std::runtime_error("цикл не завершается");
    };
    EXPECT_THROW(run(request_of({random_study(0.8)}, 40 * kBlockSize), control), std::runtime_error);
    // The others took no new task after it: far fewer than the 160 tasks.
    EXPECT_LT(started.load(), 40u);
  }
}

TEST(Engine, ThreadsThatCannotStartLeaveTheRunToTheOthers) {
  RunControl control = on_threads(8);
  int reports = 0, started = 0, asked = 0;
  control.thread_starting = [](int index) {
    if (index >= 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  control.short_of_threads = [&](int s, int a) {
    ++reports;
    started = s;
    asked = a;
  };
  const EngineRequest request = request_of({random_study(0.8)}, 2 * kBlockSize, 12);
  const StudyResult result = run(request, control);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(started, 2);
  EXPECT_EQ(asked, 8);
  EXPECT_EQ(result_bits(result), result_bits(run(request, on_threads(1))));
}

TEST(Engine, ProgressCountsEveryCycleOfBothPasses) {
  RunControl control = on_threads(1);
  std::uint64_t last_done = 0, last_planned = 0;
  control.progress = [&](std::uint64_t done, std::uint64_t planned) {
    EXPECT_GE(done, last_done);
    last_done = done;
    last_planned = planned;
  };
  run(request_of({random_study(0.8)}, 5000, 3), control);
  EXPECT_EQ(last_done, 2u * 3 * 5000);
  EXPECT_EQ(last_planned, 2u * 3 * 5000);
}

}  // namespace
}  // namespace cbmsim
