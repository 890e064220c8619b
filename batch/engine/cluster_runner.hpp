// The engine's tasks spread over the processes of a run (batch/cluster.hpp),
// each process computing its share on its own threads. Every range of tasks
// the engine asks for is dealt round-robin: task first + i goes to rank
// i % size, which balances the cheap and the dear points of a grid (a wave
// runs block by block, run of points by run). Every rank then gets every task's
// result back, so each holds the same sums, added in the same order, and
// the engine goes on in step at every rank; the leader's decisions are
// broadcast, so a rank can never take another path.
//
// A fault at any rank (an exception in a worker) is made known to all at
// the end of the range: the faulty rank rethrows it, the others throw
// ClusterFault, and no rank waits for one that gave up.
#pragma once

#include <stdexcept>
#include <vector>

#include "batch/engine/cluster.hpp"
#include "batch/engine/engine.hpp"

namespace cbmsim {

/// Another rank of the run failed; it reports its own fault.
class ClusterFault : public std::runtime_error {
 public:
  ClusterFault() : std::runtime_error("another process of the run failed") {}
};

class ClusterRunner final : public TaskRunner {
 public:
  ClusterRunner(const Cluster& cluster, const RunControl& control);

  std::uint64_t run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first, std::uint64_t last,
                           std::vector<ChunkSums>& out) override;
  void run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                 std::vector<std::vector<PairMoments>>& out) override;
  std::uint64_t wave_tasks() const override;
  int parallelism() const override;
  void plan_cycles(std::uint64_t remaining) override;
  bool decided(bool decision) override;

  /// Seconds this rank spent exchanging results with the others (waiting
  /// for the slowest included), for the benchmarks.
  double exchange_seconds() const { return exchange_seconds_; }

 private:
  /// Rethrows a local fault, or throws ClusterFault when another rank had one.
  void settle(const std::exception_ptr& fault) const;

  const Cluster& cluster_;
  ThreadRunner threads_;
  /// The engine cuts its work by these, so every rank must see the same:
  /// the leader's, fixed at the start (a rank that was given fewer threads
  /// than it asked for still takes the same share).
  std::uint64_t wave_ = 0;
  int parallelism_ = 1;
  double exchange_seconds_ = 0;
};

}  // namespace cbmsim
