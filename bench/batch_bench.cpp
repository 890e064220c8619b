// cbmsim-batch: speed-up from one thread to all hardware threads on a heavy
// study, the cost of the comparison with the best point, the cost of a
// stream seeded per replication against one stream per point, and the
// replications in SIMD lanes against the scalar loop on each instruction
// set. Ratios are measured within the same run, since the machines are
// shared and noisy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "batch/engine/engine.hpp"
#include "batch/engine/lanes.hpp"
#include "batch/stats/intervals.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

/// A light study: a few inspections per cycle, where seeding weighs most.
STUDY light_study() {
  STUDY s = heavy_study();
  s.NN = 0.2;
  s.DS = 0.3;
  return s;
}

int all_threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

BatchPlan heavy_plan(int threads) {
  BatchPlan plan;
  plan.seed = 1;
  plan.replications = 16 * kBlockSize;  // 16 blocks per point, 96 in all
  plan.points = 6;
  plan.threads = threads;
  return plan;
}

/// The whole run on a given number of threads.
void BM_BatchHeavy(benchmark::State& state) {
  const STUDY study = heavy_study();
  const BatchPlan plan = heavy_plan(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(run_batch(study, plan));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(plan.replications) * plan.points);
}
BENCHMARK(BM_BatchHeavy)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(all_threads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// One thread against all threads, alternately in each iteration.
void BM_SpeedupAllThreads(benchmark::State& state) {
  const STUDY study = heavy_study();
  const int threads = all_threads();
  double one = 0, all = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run_batch(study, heavy_plan(1)));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run_batch(study, heavy_plan(threads)));
    auto t2 = std::chrono::steady_clock::now();
    one += std::chrono::duration<double>(t1 - t0).count();
    all += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["threads"] = threads;
  state.counters["speedup"] = one / all;
  state.counters["per_thread"] = one / all / threads;
}
BENCHMARK(BM_SpeedupAllThreads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// The whole run with the comparison with the best point against the same
/// run without it, alternately in each iteration, on all threads.
void BM_ComparisonCost(benchmark::State& state) {
  EngineRequest request;
  request.slices = {heavy_study()};
  request.points = static_cast<int>(state.range(0));
  request.seed = 1;
  request.replications = 16 * kBlockSize;
  RunControl control;
  control.threads = all_threads();
  double plain = 0, compared = 0;
  for (auto _ : state) {
    request.compare = false;
    auto t0 = std::chrono::steady_clock::now();
    {
      ThreadRunner runner(control);
      benchmark::DoNotOptimize(run_engine(request, runner));
    }
    auto t1 = std::chrono::steady_clock::now();
    request.compare = true;
    {
      ThreadRunner runner(control);
      benchmark::DoNotOptimize(run_engine(request, runner));
    }
    auto t2 = std::chrono::steady_clock::now();
    plain += std::chrono::duration<double>(t1 - t0).count();
    compared += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = compared / plain;
}
BENCHMARK(BM_ComparisonCost)->Arg(6)->Arg(60)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// One run on one thread: without the comparison, or with it as asked.
double engine_seconds(const STUDY& study, int points, std::uint64_t replications, bool compare,
                      EngineRequest::Pairs pairs = EngineRequest::Pairs::first_pass) {
  EngineRequest request;
  request.slices = {study};
  request.points = points;
  request.seed = 1;
  request.replications = replications;
  request.compare = compare;
  request.pairs = pairs;
  RunControl control;
  control.threads = 1;
  ThreadRunner runner(control);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run_engine(request, runner));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The heavy study, 16 blocks per point, on one thread: the run with the
/// comparison (range 1 = 1) or without.
void BM_EngineOneThread(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const bool compare = state.range(1) != 0;
  for (auto _ : state) state.SetIterationTime(engine_seconds(heavy_study(), points, 16 * kBlockSize, compare));
  state.SetItemsProcessed(state.iterations() * 16 * static_cast<std::int64_t>(kBlockSize) * points);
}
BENCHMARK(BM_EngineOneThread)
    ->ArgsProduct({{6, 26}, {0, 1}})
    ->ArgNames({"points", "compare"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

/// The cost of the comparison on one thread: the run without it, with it
/// (its pairs formed in the first pass) and with the second look that
/// accumulates each point's scalar difference (as the comparison ran
/// before), alternately in each iteration. `ratio` is the time with the
/// comparison over the time without; `second_look_ratio` the same for the
/// second look. Range 0: points; range 1: blocks per point; range 2: the
/// heavy study (1) or a grid with its optimum inside (0: variant 1 from
/// periodicity 0.12 to 0.3, flat in TREL, where the pilot may miss the
/// best point and a look after the first pass pairs it).
void BM_ComparisonOneThread(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const std::uint64_t replications = static_cast<std::uint64_t>(state.range(1)) * kBlockSize;
  STUDY study = heavy_study();
  if (state.range(2) == 0) {
    study.NN = 0.12;
    study.DS = 0.3;
    study.AP = 0.75;
  }
  double plain = 0, paired = 0, looked = 0;
  for (auto _ : state) {
    plain += engine_seconds(study, points, replications, false);
    paired += engine_seconds(study, points, replications, true);
    looked += engine_seconds(study, points, replications, true, EngineRequest::Pairs::second_pass);
  }
  state.counters["ratio"] = paired / plain;
  state.counters["second_look_ratio"] = looked / plain;
}
BENCHMARK(BM_ComparisonOneThread)
    ->Args({6, 16, 1})
    ->Args({26, 16, 1})
    ->Args({60, 16, 1})
    ->Args({1000, 1, 1})
    ->Args({26, 16, 0})
    ->Args({1000, 1, 0})
    ->ArgNames({"points", "blocks", "heavy"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

/// Replications of one block at EF, drawing either from a stream seeded per
/// replication (the batch contract) or from one stream for the whole point.
template <bool kPerReplication>
double replications(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t count) {
  POINTSUMS sums;
  with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
    RUNSTATE state;
    UniformSource source(replication_key(1, 0));
    for (std::uint64_t r = 0; r < count; ++r) {
      if constexpr (kPerReplication) source.seed(replication_key(1, r));
      RUNCYCLE<VV, Law>(study, lawpar, EF, source, state, sums);
    }
  });
  return sums.KON;
}

void seeding(benchmark::State& state, const STUDY& study, double EF) {
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  double per_point = 0, per_replication = 0, blocks = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(replications<false>(study, lawpar, EF, kBlockSize));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(replications<true>(study, lawpar, EF, kBlockSize));
    auto t2 = std::chrono::steady_clock::now();
    // The scalar block, whose loop the two above measure without the moments.
    benchmark::DoNotOptimize(run_block_scalar(study, lawpar, EF, 1, 0, kBlockSize));
    auto t3 = std::chrono::steady_clock::now();
    per_point += std::chrono::duration<double>(t1 - t0).count();
    per_replication += std::chrono::duration<double>(t2 - t1).count();
    blocks += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations()) * kBlockSize;
  state.counters["ns_one_stream"] = per_point / n * 1e9;
  state.counters["ns_seeded"] = per_replication / n * 1e9;
  state.counters["ns_block"] = blocks / n * 1e9;
  // Extra cost of the per-replication streams, and of the whole block with
  // its moments, over one stream per point.
  state.counters["seeding_cost"] = per_replication / per_point - 1;
  state.counters["block_cost"] = blocks / per_point - 1;
}

void BM_SeedingHeavy(benchmark::State& state) { seeding(state, heavy_study(), 0.01); }
void BM_SeedingLight(benchmark::State& state) { seeding(state, light_study(), 0.3); }
BENCHMARK(BM_SeedingHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedingLight)->Unit(benchmark::kMillisecond);

/// The heavy study's six points (under law ZZZZ), one block of each, on one
/// thread: the scalar block and the block in lanes on one instruction set,
/// alternately in each iteration. Reported per interval of a cycle: in
/// variant 1 every interval but a cycle's last ends in an inspection that
/// KON counts once, so a block's intervals are its KON plus one per
/// replication.
void BM_LanesHeavy(benchmark::State& state, const LaneTarget& target, std::int16_t ZZZZ) {
  STUDY study = heavy_study();
  study.ZZZZ = ZZZZ;
  study.LOMA = 1;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  std::array<double, 6> HT{};
  for (int FI = 1; FI <= 6; ++FI) HT[FI - 1] = grid_periodicity(study.NN, study.DS, FI, 6);
  const LaneTargetScope scope(target);
  double scalar = 0, lanes = 0, intervals = 0;
  for (auto _ : state) {
    for (const double EF : HT) {
      auto t0 = std::chrono::steady_clock::now();
      const BlockSums reference = run_block_scalar(study, lawpar, EF, 1, 0, kBlockSize);
      auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(run_block_lanes(study, lawpar, EF, 1, 0, kBlockSize));
      auto t2 = std::chrono::steady_clock::now();
      scalar += std::chrono::duration<double>(t1 - t0).count();
      lanes += std::chrono::duration<double>(t2 - t1).count();
      intervals += reference.sums.KON + kBlockSize;
    }
  }
  state.counters["lanes"] = lane_count();
  state.counters["taken"] = lanes_faster() ? 1 : 0;  // by run_block
  state.counters["ns_scalar"] = scalar / intervals * 1e9;
  state.counters["ns_lanes"] = lanes / intervals * 1e9;
  state.counters["speedup"] = scalar / lanes;
}

}  // namespace
}  // namespace cbmsim

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The lanes on every instruction set this machine runs under law 1, and
  // on the best one under the other laws.
  const std::vector<cbmsim::LaneTarget> targets = cbmsim::lane_targets();
  for (const cbmsim::LaneTarget& target : targets) {
    for (std::int16_t ZZZZ = 1; ZZZZ <= 4; ++ZZZZ) {
      if (ZZZZ > 1 && target.bits != targets.front().bits) continue;
      const std::string name = "BM_LanesHeavy/" + target.name + "/law:" + std::to_string(ZZZZ);
      benchmark::RegisterBenchmark(name.c_str(), [target, ZZZZ](benchmark::State& state) {
        cbmsim::BM_LanesHeavy(state, target, ZZZZ);
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
