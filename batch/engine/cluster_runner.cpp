#include "batch/engine/cluster_runner.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

namespace cbmsim {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ClusterRunner::ClusterRunner(const Cluster& cluster, const RunControl& control)
    : cluster_(cluster),
      threads_(control),
      wave_(cluster.broadcast<std::uint64_t>(threads_.wave_tasks()) * static_cast<std::uint64_t>(cluster.size())),
      parallelism_(cluster.broadcast<int>(threads_.parallelism()) * cluster.size()) {}

void ClusterRunner::settle(const std::exception_ptr& fault) const {
  if (cluster_.all(!fault)) return;
  if (fault) std::rethrow_exception(fault);
  throw ClusterFault();
}

std::uint64_t ClusterRunner::run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                        std::uint64_t last, std::vector<ChunkSums>& out) {
  const std::uint64_t size = static_cast<std::uint64_t>(cluster_.size());
  const std::uint64_t rank = static_cast<std::uint64_t>(cluster_.rank());
  std::vector<ChunkSums> mine(share_size(first + rank, last, size));
  std::uint64_t done = 0;
  std::exception_ptr fault;
  try {
    done = threads_.run_block_share(layout, count, first + rank, last, size, mine);
  } catch (...) {
    fault = std::current_exception();
  }
  const auto exchange = std::chrono::steady_clock::now();
  settle(fault);
  // The first task of the range this rank did not complete: after a stop,
  // the range's completed prefix is the least of them over the ranks.
  const std::uint64_t missing = done < mine.size() ? rank + done * size : last - first;
  const std::uint64_t prefix = cluster_.least(missing);
  // A task holds the sums of a run of points and their pairs; the last run
  // of a slice may be shorter, and a task not done holds nothing. They
  // travel padded to a whole run each.
  const std::size_t points = layout.chunk;
  const std::size_t pairs = layout.chunk * layout.slots;
  std::vector<BlockSums> my_points(mine.size() * points);
  std::vector<PairCoMoments> my_pairs(mine.size() * pairs);
  for (std::size_t j = 0; j < mine.size(); ++j) {
    std::copy(mine[j].points.begin(), mine[j].points.end(),
              my_points.begin() + static_cast<std::ptrdiff_t>(j * points));
    std::copy(mine[j].pairs.begin(), mine[j].pairs.end(), my_pairs.begin() + static_cast<std::ptrdiff_t>(j * pairs));
  }
  mine = {};
  const std::size_t tasks = static_cast<std::size_t>(last - first);
  const std::vector<BlockSums> all_points = cluster_.share_round_robin(my_points, tasks, points);
  const std::vector<PairCoMoments> all_pairs =
      pairs == 0 ? std::vector<PairCoMoments>{} : cluster_.share_round_robin(my_pairs, tasks, pairs);
  for (std::uint64_t i = 0; i < prefix; ++i) {
    const TaskPoints at = layout.points_of(first + i);
    const std::size_t n = at.last - at.first;
    const auto from_points = all_points.begin() + static_cast<std::ptrdiff_t>(i * points);
    out[i].points.assign(from_points, from_points + static_cast<std::ptrdiff_t>(n));
    // Slot by slot, each slot's pairs for the n points of the task.
    const std::size_t slots = layout.slices[at.slice].pairing.candidates.size();
    const auto from_pairs = all_pairs.begin() + static_cast<std::ptrdiff_t>(i * pairs);
    out[i].pairs.assign(from_pairs, from_pairs + static_cast<std::ptrdiff_t>(n * slots));
  }
  exchange_seconds_ += seconds_since(exchange);
  return prefix;
}

void ClusterRunner::run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                              std::uint64_t last, std::vector<std::vector<PairMoments>>& out) {
  const std::uint64_t size = static_cast<std::uint64_t>(cluster_.size());
  const std::uint64_t rank = static_cast<std::uint64_t>(cluster_.rank());
  std::vector<std::vector<PairMoments>> mine(share_size(first + rank, last, size));
  std::exception_ptr fault;
  try {
    threads_.run_pair_share(layout, pairs, first + rank, last, size, mine);
  } catch (...) {
    fault = std::current_exception();
  }
  const auto exchange = std::chrono::steady_clock::now();
  settle(fault);
  // A task holds the moments of one chunk of points; the last chunk of a
  // slice may be shorter. They travel padded to a whole chunk each.
  std::vector<PairMoments> flat(mine.size() * pairs.chunk);
  for (std::size_t j = 0; j < mine.size(); ++j) {
    std::copy(mine[j].begin(), mine[j].end(), flat.begin() + static_cast<std::ptrdiff_t>(j * pairs.chunk));
  }
  const std::vector<PairMoments> all =
      cluster_.share_round_robin(flat, static_cast<std::size_t>(last - first), pairs.chunk);
  for (std::uint64_t i = 0; i < last - first; ++i) {
    const TaskPoints at = pairs.points_of(layout, first + i);
    const auto from = all.begin() + static_cast<std::ptrdiff_t>(i * pairs.chunk);
    out[i].assign(from, from + static_cast<std::ptrdiff_t>(at.last - at.first));
  }
  exchange_seconds_ += seconds_since(exchange);
}

std::uint64_t ClusterRunner::wave_tasks() const { return wave_; }

int ClusterRunner::parallelism() const { return parallelism_; }

// Each rank's threads see their own share; the progress they show is the
// share's, which stands for the whole (the shares are equal).
void ClusterRunner::plan_cycles(std::uint64_t remaining) {
  threads_.plan_cycles(remaining / static_cast<std::uint64_t>(cluster_.size()));
}

bool ClusterRunner::decided(bool decision) { return cluster_.broadcast<bool>(decision); }

}  // namespace cbmsim
