// cbmsim-batch over processes: the speed-up of 1, 2 and 4 ranks on one
// machine with a fixed number of threads divided among them, so that the
// cost of the exchange itself shows, and the exchange's share of the run
// for a grid of 6 and of 1000 points. Run under the launcher:
//   mpirun -np R build/default/cbmsim_cluster_bench
// Every rank runs the same benchmarks with a fixed iteration count, so the
// collective calls of the ranks meet (a count chosen by timing would differ
// between ranks); only the leader reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "batch/engine/cluster_runner.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

const Cluster* the_cluster = nullptr;  // set once by main, before any benchmark

/// The whole run (both passes) of `points` points and `blocks` blocks per
/// point, on `threads` threads in all, divided among the ranks.
void BM_ClusterRun(benchmark::State& state) {
  const Cluster& cluster = *the_cluster;
  const int points = static_cast<int>(state.range(0));
  const std::uint64_t blocks = static_cast<std::uint64_t>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  EngineRequest request;
  request.slices = {heavy_study()};
  request.points = points;
  request.seed = 1;
  request.replications = blocks * kBlockSize;
  RunControl control;
  control.threads = std::max(1, threads / cluster.size());
  double exchange = 0, total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ClusterRunner runner(cluster, control);
    benchmark::DoNotOptimize(run_engine(request, runner));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    exchange += runner.exchange_seconds();
  }
  state.counters["ranks"] = cluster.size();
  state.counters["exchange_share"] = total > 0 ? exchange / total : 0;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(request.replications) * points);
}

// 6 points: 64 blocks each; 1000 points: 1 block each (few replications per
// point, where the exchange weighs most). Threads in all: 4.
BENCHMARK(BM_ClusterRun)
    ->Args({6, 64, 4})
    ->Args({1000, 1, 4})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// What the other ranks report: nothing.
class Silent : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

}  // namespace
}  // namespace cbmsim

int main(int argc, char** argv) {
  const cbmsim::Cluster cluster(&argc, &argv);
  cbmsim::the_cluster = &cluster;
  benchmark::Initialize(&argc, argv);
  if (cluster.leader()) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    cbmsim::Silent quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet);
  }
  benchmark::Shutdown();
  return 0;
}
