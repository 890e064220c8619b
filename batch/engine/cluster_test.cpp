// The engine over a group of processes gives the bits of the engine on one.
// Run as it is, the group is of one; run under mpirun with 2 or 4 ranks
// (ctest does both when MPI is built in), every rank runs every test in the
// same order, so the collective calls meet, and each rank compares its
// share of the run with the whole run computed alone.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "batch/engine/cluster_runner.hpp"
#include "batch/testing/result_bits.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

const Cluster* the_cluster = nullptr;  // set once by main, before any test
const Cluster& cluster() { return *the_cluster; }

EngineRequest request_of(std::uint64_t replications, int points = 5) {
  EngineRequest request;
  request.slices = {random_study(0.8), random_study(0.9)};
  request.points = points;
  request.seed = 4242;
  request.replications = replications;
  return request;
}

std::string alone(const EngineRequest& request, RunControl control = {}) {
  ThreadRunner runner(control);
  return result_bits(run_engine(request, runner));
}

std::string spread(const EngineRequest& request, RunControl control = {}) {
  ClusterRunner runner(cluster(), control);
  return result_bits(run_engine(request, runner));
}

RunControl on_threads(int threads) {
  RunControl control;
  control.threads = threads;
  return control;
}

TEST(Cluster, SameBitsAsOneProcess) {
  // Three blocks, the last one partial; then one block of many points, so
  // that the first pass cuts slices into runs of points; then a grid whose
  // pilot settles one slice, the other compared in the second look.
  EngineRequest flat = request_of(9000, 12);
  flat.seed = 77;
  flat.slices = {heavy_study(), heavy_study()};
  for (STUDY& slice : flat.slices) slice.NN = 0.12, slice.DS = 0.3;
  flat.slices[0].AP = 0.6;
  flat.slices[1].AP = 0.75;
  for (const EngineRequest& request : {request_of(2 * kBlockSize + 333), request_of(3000, 40), flat}) {
    const std::string one = alone(request, on_threads(1));
    EXPECT_EQ(spread(request, on_threads(1)), one);
    EXPECT_EQ(spread(request, on_threads(3)), one);
  }
}

TEST(Cluster, PrecisionRoundsAsOneProcess) {
  EngineRequest request = request_of(100000);
  request.precision = 0.004;
  EXPECT_EQ(spread(request, on_threads(2)), alone(request, on_threads(1)));
}

TEST(Cluster, StopAtOneRankStopsAllAtTheSameBlock) {
  // The stop reaches only the last rank; the others would go on, but the
  // completed prefix is agreed, so every rank reports the same count, and
  // that count's plain run.
  const EngineRequest request = request_of(6 * kBlockSize);
  std::atomic<int> stop{0};
  RunControl control = on_threads(2);
  control.stop = &stop;
  if (cluster().rank() == cluster().size() - 1) control.stop_at_block = 3;
  const std::string stopped = spread(request, control);
  EXPECT_EQ(stopped.substr(0, stopped.find('\n')), "12288 interrupted");
  EXPECT_EQ(stopped.substr(stopped.find('\n')), alone(request_of(3 * kBlockSize)).substr(5));
}

TEST(Cluster, FaultAtOneRankEndsEveryRank) {
  if (cluster().size() == 1) GTEST_SKIP() << "needs another rank";
  RunControl control = on_threads(2);
  if (cluster().rank() == 1) {
    control.task_starting = [](std::uint64_t task) {
      if (task == 1) throw std::runtime_error("цикл не завершается");
    };
  }
  const EngineRequest request = request_of(4 * kBlockSize);
  if (cluster().rank() == 1) {
    EXPECT_THROW(spread(request, control), std::runtime_error);
  } else {
    EXPECT_THROW(spread(request, control), ClusterFault);
  }
  // The group is still in step: a run after it agrees.
  EXPECT_EQ(spread(request_of(kBlockSize)), alone(request_of(kBlockSize)));
}

}  // namespace
}  // namespace cbmsim

int main(int argc, char** argv) {
  const cbmsim::Cluster cluster(&argc, &argv);
  cbmsim::the_cluster = &cluster;
  testing::InitGoogleTest(&argc, argv);
  // One report: the leader's. Every rank's status still counts.
  if (!cluster.leader()) {
    delete testing::UnitTest::GetInstance()->listeners().Release(
        testing::UnitTest::GetInstance()->listeners().default_result_printer());
  }
  const int status = RUN_ALL_TESTS();
  return cluster.all(status == 0) ? 0 : 1;
}
