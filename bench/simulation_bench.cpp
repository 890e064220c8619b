// Cost of the Monte Carlo study: one rate draw per law, one interval of the
// life cycle per variant, and a whole sweep of a heavy study per law, set
// against two references measured in the same run:
//   floor  - only the random numbers the sweep takes (the start uniform of
//            every replication and one rate per interval) from our source;
//   naive  - the same sweep over std::mt19937_64 with
//            std::uniform_real_distribution, the usual first attempt.
// A summary with the ratios is printed after the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "model/model.hpp"
#include "simulation/simulation.hpp"

// Every heap allocation of the program is counted, so that the sweep can
// show that a replication allocates nothing.
namespace {
std::atomic<std::uint64_t> heap_allocations{0};
}

void* operator new(std::size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC 12 takes the replaced pair for a mismatch once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace cbmsim {
namespace {

/// The clock reading every sweep of this program starts from, so that the
/// sweep, the floor and the naive baseline see streams of the same length.
constexpr std::uint64_t kKey = 0x2024'0601'cb35'0001ULL;
std::uint64_t fixed_clock() { return kKey; }

/// The heavy study: the largest replication count the dialog accepts and
/// short periodicities, so that a cycle has 15 to 90 intervals.
STUDY heavy_study(int VV, int ZZZZ) {
  STUDY study;
  study.VV = static_cast<std::int16_t>(VV);
  study.MM = 32766;
  study.NN = 0.01;
  study.DS = 0.06;
  study.NK = 0.3;
  study.ZZZZ = static_cast<std::int16_t>(ZZZZ);
  study.LOMA = 1;
  study.AP = 0.9;
  study.TKON = 0.01;
  study.TMN = 0.05;
  study.TVOS = 0.2;
  study.TRKON = 2;
  study.TRTO = 10;
  study.TRREM = 50;
  study.AP1 = 0.7;
  study.UM = 2;
  study.ZAW = 0.2;
  return study;
}

LAWPAR law_of(const STUDY& study) {
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  return lawpar;
}

/// The naive source: a standard engine and distribution, seeded with the key.
struct NaiveSource {
  std::mt19937_64 engine;
  std::uniform_real_distribution<double> distribution{0.0, 1.0};
  explicit NaiveSource(std::uint64_t key) : engine(key) {}
  double uniform() { return distribution(engine); }
};

/// Counts the uniforms taken from another source.
struct CountingSource {
  UniformSource inner;
  std::uint64_t taken = 0;
  explicit CountingSource(std::uint64_t key) : inner(key) {}
  double uniform() {
    ++taken;
    return inner.uniform();
  }
};

/// The sweep's loop over any source type: six points, MM replications each,
/// the same cycle and the same indicators.
template <class Source>
std::uint64_t sweep_with(const STUDY& study, const LAWPAR& lawpar, RESULTS& results, std::uint64_t (&rates)[7]) {
  std::uint64_t taken = 0;
  for (int FI = 1; FI <= 6; ++FI) {
    const double EF = grid_periodicity(study.NN, study.DS, FI, 6);
    Source source(kKey + static_cast<std::uint64_t>(FI));
    RUNSTATE runstate;
    POINTSUMS sums;
    with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
      for (int MI = 1; MI <= study.MM; ++MI) RUNCYCLE<VV, Law>(study, lawpar, EF, source, runstate, sums);
    });
    put_column(results, FI, point_indicators(sum_values(sums), study.MM, EF, study));
    if constexpr (std::is_same_v<Source, CountingSource>) {
      // A replication takes one start uniform and one rate per interval.
      const std::uint64_t per_rate = (study.ZZZZ == 1 || study.ZZZZ == 2) ? 12 : 1;
      rates[FI] = (source.taken - static_cast<std::uint64_t>(study.MM)) / per_rate;
      taken += rates[FI];
    }
  }
  return taken;
}

/// The rates a whole sweep of the study draws, point by point.
struct DrawCount {
  std::uint64_t per_point[7] = {};
  std::uint64_t total = 0;
};
DrawCount count_draws(const STUDY& study) {
  DrawCount count;
  RESULTS results;
  count.total = sweep_with<CountingSource>(study, law_of(study), results, count.per_point);
  return count;
}

template <int Law>
void BM_DrawRate(benchmark::State& state) {
  const STUDY study = heavy_study(1, Law);
  const LAWPAR lawpar = law_of(study);
  UniformSource source(kKey);
  double CCA = 0;
  for (auto _ : state) {
    double ALFA = DRAWRATE<Law>(study.NK, lawpar, source, CCA);
    benchmark::DoNotOptimize(ALFA);
  }
  benchmark::DoNotOptimize(CCA);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawRate<1>)->Name("draw/law:1");
BENCHMARK(BM_DrawRate<2>)->Name("draw/law:2");
BENCHMARK(BM_DrawRate<3>)->Name("draw/law:3");
BENCHMARK(BM_DrawRate<4>)->Name("draw/law:4");

/// Replications at one periodicity (0.03): the cost of an interval of the
/// cycle, draw included.
void BM_CycleInterval(benchmark::State& state) {
  const int VV = static_cast<int>(state.range(0));
  const int Law = static_cast<int>(state.range(1));
  STUDY study = heavy_study(VV, Law);
  study.MM = 2000;
  study.NN = study.DS = 0.03;
  const LAWPAR lawpar = law_of(study);
  const double EF = study.NN;
  // Every iteration replays the same stream, so its intervals are counted once.
  std::uint64_t intervals = 0;
  {
    CountingSource counter(kKey);
    RUNSTATE runstate;
    POINTSUMS sums;
    with_variant_and_law(VV, Law, [&]<int V, int L>() {
      for (int MI = 1; MI <= study.MM; ++MI) RUNCYCLE<V, L>(study, lawpar, EF, counter, runstate, sums);
    });
    intervals = (counter.taken - static_cast<std::uint64_t>(study.MM)) / ((Law == 1 || Law == 2) ? 12 : 1);
  }
  for (auto _ : state) {
    UniformSource source(kKey);
    RUNSTATE runstate;
    POINTSUMS sums;
    with_variant_and_law(VV, Law, [&]<int V, int L>() {
      for (int MI = 1; MI <= study.MM; ++MI) RUNCYCLE<V, L>(study, lawpar, EF, source, runstate, sums);
    });
    benchmark::DoNotOptimize(sums);
  }
  state.counters["intervals"] = static_cast<double>(intervals);
  state.counters["per_interval"] = benchmark::Counter(
      static_cast<double>(intervals), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CycleInterval)->Name("cycle")->ArgNames({"variant", "law"})->ArgsProduct({{1, 2, 3, 4}, {1, 4}});

/// The whole sweep of the heavy study, as the program runs it.
void BM_Sweep(benchmark::State& state) {
  const STUDY study = heavy_study(1, static_cast<int>(state.range(0)));
  const LAWPAR lawpar = law_of(study);
  const DrawCount draws = count_draws(study);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    Sweep sweep;
    RESULTS results;
    const std::uint64_t before = heap_allocations.load(std::memory_order_relaxed);
    RUNSWEEP(study, lawpar, sweep, results, fixed_clock);
    allocations += heap_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(results);
  }
  state.counters["rates"] = static_cast<double>(draws.total);
  state.counters["per_rate"] = benchmark::Counter(
      static_cast<double>(draws.total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocations"] = static_cast<double>(allocations);
}

/// The floor: the same random numbers as the sweep, point by point, and nothing else.
template <int Law>
void BM_Floor(benchmark::State& state) {
  const STUDY study = heavy_study(1, Law);
  const LAWPAR lawpar = law_of(study);
  const DrawCount draws = count_draws(study);
  for (auto _ : state) {
    double sum = 0;
    double CCA = 0;
    for (int FI = 1; FI <= 6; ++FI) {
      UniformSource source(kKey + static_cast<std::uint64_t>(FI));
      for (int MI = 1; MI <= study.MM; ++MI) sum += source.uniform();
      for (std::uint64_t i = 0; i < draws.per_point[FI]; ++i) sum += DRAWRATE<Law>(study.NK, lawpar, source, CCA);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(CCA);
  }
  state.counters["rates"] = static_cast<double>(draws.total);
  state.counters["per_rate"] = benchmark::Counter(
      static_cast<double>(draws.total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The naive baseline: the same sweep over the standard engine and distribution.
void BM_Naive(benchmark::State& state) {
  const STUDY study = heavy_study(1, static_cast<int>(state.range(0)));
  const LAWPAR lawpar = law_of(study);
  std::uint64_t unused[7];
  for (auto _ : state) {
    RESULTS results;
    sweep_with<NaiveSource>(study, lawpar, results, unused);
    benchmark::DoNotOptimize(results);
  }
}

BENCHMARK(BM_Sweep)->Name("sweep")->ArgName("law")->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor<1>)->Name("floor/law:1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor<2>)->Name("floor/law:2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor<3>)->Name("floor/law:3")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor<4>)->Name("floor/law:4")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Naive)->Name("naive")->ArgName("law")->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

/// The console table as usual, then the ratios of the sweep to its floor and
/// of the naive baseline to the sweep, from the fastest repetition of each.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double ms = run.GetAdjustedCPUTime();
      auto [it, inserted] = best_.try_emplace(name, ms);
      if (!inserted) it->second = std::min(it->second, ms);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nWhole sweep of the heavy study (CPU ms, fastest run)\n");
    std::printf("%-5s %10s %10s %10s %14s %14s\n", "law", "sweep", "floor", "naive", "sweep/floor", "naive/sweep");
    for (int law = 1; law <= 4; ++law) {
      const double sweep = find("sweep/law:" + std::to_string(law));
      const double floor = find("floor/law:" + std::to_string(law));
      const double naive = find("naive/law:" + std::to_string(law));
      if (sweep <= 0) continue;
      std::printf("%-5d %10.1f %10.1f %10.1f %14.3f %14.2f\n", law, sweep, floor, naive,
                  floor > 0 ? sweep / floor : 0.0, naive > 0 ? naive / sweep : 0.0);
    }
    std::printf("targets: sweep/floor <= 1.3; naive/sweep >= 8 under law 1\n");
  }

 private:
  double find(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }
  std::map<std::string, double> best_;
};

}  // namespace
}  // namespace cbmsim

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  cbmsim::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
