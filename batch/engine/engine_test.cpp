#include "batch/engine/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
  auto chunk = [&](const Pairing& with, std::size_t first_point, std::size_t last_point) {
    return run_chunk(study, lawpar, HT, with, first_point, last_point, 3, first, count);
  };
  const ChunkSums whole = chunk(pairing, 0, 5);
  const ChunkSums tail = chunk(pairing, 2, 5);  // without candidate 1
  const ChunkSums one = chunk(pairing, 4, 5);   // without either candidate
  // Candidate 1 alone: its pair with 3 is kept at 3, not at 1.
  const ChunkSums look = chunk(Pairing{{1}}, 0, 5);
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

/// Every bit of a slice's points, without the comparison.
std::string point_bits(const SliceResult& slice) {
  std::string text;
  for (const PointEstimate& p : slice.points) {
    text += bytes_of(p.value) + bytes_of(p.lo) + bytes_of(p.hi) + bytes_of(p.sums) + bytes_of(p.moments);
  }
  return text;
}

/// Variant 1 from periodicity 0.12 to 0.3: an optimum inside the grid, at
/// higher thresholds flat in TREL, where a short pilot cannot tell the
/// best point from a good many others.
STUDY flat_study(double AP) {
  STUDY s = heavy_study();
  s.NN = 0.12;
  s.DS = 0.3;
  s.AP = AP;
  return s;
}

/// Threads on this machine that remember how many slices the last run
/// compared in the second look.
class Watched final : public TaskRunner {
 public:
  explicit Watched(const RunControl& control) : threads_(control) {}
  std::uint64_t run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first, std::uint64_t last,
                           std::vector<ChunkSums>& out) override {
    return threads_.run_blocks(layout, count, first, last, out);
  }
  void run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                 std::vector<std::vector<PairMoments>>& out) override {
    looked = layout.slices.size();
    threads_.run_pairs(layout, pairs, first, last, out);
  }
  std::uint64_t wave_tasks() const override { return threads_.wave_tasks(); }
  int parallelism() const override { return threads_.parallelism(); }
  void plan_cycles(std::uint64_t remaining) override { threads_.plan_cycles(remaining); }

  std::size_t looked = 0;

 private:
  ThreadRunner threads_;
};

TEST(Engine, FirstPassPairsCompareAsTheSecondLookDoes) {
  // The second look at every replication, accumulating each point's scalar
  // difference to the best, is the reference: the points' own figures are
  // the same bits, the differences the same, the half-widths of their
  // intervals the same to 1e-12. Where the first pass cannot compare a
  // slice (a flat grid, a best point the pilot missed), the second look
  // does, as in the reference.
  using Pairs = EngineRequest::Pairs;
  STUDY close = random_study(0.8);
  close.NN = 0.1;
  close.DS = 0.1004;  // neighbours 0.1 % apart
  struct CASE {
    const char* name;
    std::vector<STUDY> slices;
    int points;
    std::uint64_t replications;
    int threads;
    std::size_t looked;  // slices compared in the second look
  };
  const CASE cases[] = {
      {"two slices, every pair", {random_study(0.8), random_study(0.9)}, 4, 10000, 3, 0},
      {"close neighbours", {close}, 5, 2 * kBlockSize, 1, 0},
      {"the pilot settles one slice and not the other", {flat_study(0.6), flat_study(0.75)}, 12, 9000, 2, 1},
      {"many points on one block, cut into runs", {random_study(0.85)}, 40, 3000, 8, 0},
      {"heavy study", {heavy_study()}, 26, 5000, 4, 0},
  };
  for (const CASE& c : cases) {
    EngineRequest request = request_of(c.slices, c.replications, c.points);
    request.pairs = Pairs::first_pass;
    Watched watched(on_threads(c.threads));
    const StudyResult paired = run_engine(request, watched);
    EXPECT_EQ(watched.looked, c.looked) << c.name;
    request.pairs = Pairs::second_pass;
    const StudyResult looked = run(request, on_threads(c.threads));
    ASSERT_EQ(paired.slices.size(), looked.slices.size()) << c.name;
    for (std::size_t s = 0; s < paired.slices.size(); ++s) {
      const SliceResult& a = paired.slices[s];
      const SliceResult& b = looked.slices[s];
      EXPECT_EQ(point_bits(a), point_bits(b)) << c.name;
      EXPECT_EQ(a.best_KTI1, b.best_KTI1) << c.name;
      EXPECT_EQ(a.best_TREL, b.best_TREL) << c.name;
      for (std::size_t p = 0; p < a.points.size(); ++p) {
        for (const auto member : {&PointDecision::KTI1, &PointDecision::TREL}) {
          const Comparison& x = a.decisions[p].*member;
          const Comparison& y = b.decisions[p].*member;
          EXPECT_EQ(bytes_of(x.diff), bytes_of(y.diff)) << c.name << ' ' << p;
          EXPECT_EQ(x.maybe_best, y.maybe_best) << c.name << ' ' << p;
          const double half = (y.hi - y.lo) / 2;
          EXPECT_NEAR((x.hi - x.lo) / 2, half, 1e-12 * half) << c.name << ' ' << p;
        }
      }
    }
  }
}

TEST(Engine, SameBitsOnAnyNumberOfThreads) {
  // Two slices, three blocks each, the last one partial: four points, every
  // pair; twelve, one slice paired with the pilot's candidates, the other
  // compared in the second look.
  for (const EngineRequest& request : {request_of({random_study(0.8), random_study(0.9)}, 10000),
                                       request_of({flat_study(0.6), flat_study(0.75)}, 9000, 12)}) {
    const std::string one = result_bits(run(request, on_threads(1)));
    ASSERT_EQ(run(request, on_threads(1)).slices.size(), 2u);
    EXPECT_EQ(result_bits(run(request, on_threads(3))), one) << request.points;
    EXPECT_EQ(result_bits(run(request, on_threads(8))), one) << request.points;
  }
}

TEST(Engine, EachSliceIsThePlainRunOfItsStudy) {
  const StudyResult both = run(request_of({random_study(0.8), random_study(0.9)}, 5000), on_threads(4));
  const StudyResult first = run(request_of({random_study(0.8)}, 5000), on_threads(2));
  const StudyResult second = run(request_of({random_study(0.9)}, 5000), on_threads(1));
  EXPECT_EQ(result_bits(both.slices[0]), result_bits(first.slices[0]));
  EXPECT_EQ(result_bits(both.slices[1]), result_bits(second.slices[0]));
}

TEST(Engine, APointOfAListIsThatPeriodicitysPointOfAGrid) {
  // A point's streams do not depend on the grid it is in: the periodicities
  // of grid points 5 and 2, listed in that order, give those points' bits.
  const EngineRequest grid = request_of({random_study(0.8)}, 5000, 6);
  const StudyResult on_grid = run(grid, on_threads(3));
  EngineRequest list = grid;
  list.periodicities = {on_grid.slices[0].points[4].value.HT, on_grid.slices[0].points[1].value.HT};
  const StudyResult listed = run(list, on_threads(2));
  ASSERT_EQ(listed.slices[0].points.size(), 2u);
  const auto bits_of = [](const PointEstimate& point) {
    SliceResult alone;
    alone.points = {point};
    alone.points[0].point = 0;  // its number in its own grid
    return result_bits(alone);
  };
  EXPECT_EQ(bits_of(listed.slices[0].points[0]), bits_of(on_grid.slices[0].points[4]));
  EXPECT_EQ(bits_of(listed.slices[0].points[1]), bits_of(on_grid.slices[0].points[1]));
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
  // Twelve points: the pilot's candidates are those of the plain run too.
  EngineRequest request = request_of({flat_study(0.6), flat_study(0.75)}, 100000, 12);
  request.precision = 0.01;
  const StudyResult precise = run(request, on_threads(3));
  EXPECT_GT(precise.replications, kBlockSize);
  EXPECT_EQ(result_bits(precise),
            result_bits(run(request_of(request.slices, precise.replications, 12), on_threads(1))));
}

TEST(Engine, APointsSumsHoldEachOfItsReplicationsOnce) {
  // Three blocks, the last one partial, on three threads. Every cycle ends
  // once, at planned maintenance or at a failure, so MAN + REP is the count;
  // and each sum is the count times the mean of its outcome, which the
  // moments form apart from the sums. A sum left out when blocks are added,
  // a block added twice or to another point, or a partial block dropped
  // breaks one of them.
  const std::uint64_t count = 2 * kBlockSize + 7;
  const StudyResult result = run(request_of({random_study(0.8), random_study(0.9)}, count), on_threads(3));
  const struct {
    const char* name;
    int outcome;  // in the order of the outcome vector
    double POINTSUMS::*real;
    std::int64_t POINTSUMS::*counted;
  } sums[] = {
      {"KON", 0, &POINTSUMS::KON, nullptr}, {"MAN", 1, nullptr, &POINTSUMS::MAN},
      {"REP", 2, nullptr, &POINTSUMS::REP}, {"XREP", 3, &POINTSUMS::XREP, nullptr},
      {"PRA", 4, &POINTSUMS::PRA, nullptr}, {"XMAN", 5, &POINTSUMS::XMAN, nullptr},
      {"TTT", 6, &POINTSUMS::TTT, nullptr},
  };
  ASSERT_EQ(result.slices.size(), 2u);
  for (const SliceResult& slice : result.slices) {
    for (const PointEstimate& p : slice.points) {
      EXPECT_EQ(p.moments.n, static_cast<double>(count)) << "point " << p.point;
      EXPECT_EQ(p.sums.MAN + p.sums.REP, static_cast<std::int64_t>(count)) << "point " << p.point;
      for (const auto& sum : sums) {
        const double total = sum.real != nullptr ? p.sums.*sum.real : static_cast<double>(p.sums.*sum.counted);
        const double from_mean = static_cast<double>(count) * p.moments.mean[sum.outcome];
        EXPECT_NEAR(total, from_mean, 1e-9 * std::fabs(from_mean)) << sum.name << " point " << p.point;
      }
    }
    // At the rarest inspection both endings occur: there no sum is 0 on both sides.
    EXPECT_GT(slice.points.back().sums.MAN, 0);
    EXPECT_GT(slice.points.back().sums.REP, 0);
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
  for (int points : {4, 12}) {
    for (int threads : {1, 4}) {
      std::atomic<int> stop{0};
      RunControl control = on_threads(threads);
      control.stop = &stop;
      control.stop_at_block = 2;
      const std::vector<STUDY> slices = {flat_study(0.6), flat_study(0.75)};
      const StudyResult stopped = run(request_of(slices, 5 * kBlockSize + 7, points), control);
      EXPECT_EQ(stop.load(), SIGINT);
      EXPECT_TRUE(stopped.interrupted);
      EXPECT_EQ(stopped.replications, 2 * kBlockSize);
      EXPECT_EQ(stopped.requested, 5 * kBlockSize + 7);
      // The same bits as the plain run of the blocks done, slice by slice.
      const StudyResult plain = run(request_of(slices, 2 * kBlockSize, points));
      ASSERT_EQ(stopped.slices.size(), plain.slices.size());
      for (std::size_t s = 0; s < plain.slices.size(); ++s) {
        EXPECT_EQ(result_bits(stopped.slices[s]), result_bits(plain.slices[s])) << points << ' ' << threads;
      }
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

TEST(Engine, ProgressCountsEachReplicationOfEachPointOnce) {
  // As the summary counts them: the pilot of a larger grid and a second
  // look at the replications are not counted again.
  using Pairs = EngineRequest::Pairs;
  struct CASE {
    int points;
    Pairs pairs;
  };
  for (const CASE& c : {CASE{3, Pairs::first_pass}, CASE{12, Pairs::first_pass}, CASE{3, Pairs::second_pass}}) {
    RunControl control = on_threads(1);
    std::uint64_t last_done = 0, last_planned = 0;
    control.progress = [&](std::uint64_t done, std::uint64_t planned) {
      EXPECT_GE(done, last_done);
      last_done = done;
      last_planned = planned;
    };
    EngineRequest request = request_of({random_study(0.8)}, 5000, c.points);
    request.pairs = c.pairs;
    run(request, control);
    EXPECT_EQ(last_done, c.points * 5000u) << c.points;
    EXPECT_EQ(last_planned, c.points * 5000u) << c.points;
  }
}

}  // namespace
}  // namespace cbmsim
