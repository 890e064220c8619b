// The schedule of a batch run: which replications are computed when, on
// which thread, and in which order their sums are added.
//
// The work is cut into tasks. A first-pass task is one block of a run of
// points of one slice (a slice: the whole grid at one value of the second
// entry, or the study itself without one). Tasks are numbered block by
// block, within a block slice by slice, within a slice run by run, and
// taken in that order. The tasks done therefore form a prefix, and a prefix
// of whole blocks is a whole study with fewer replications: this is what a
// stopped run reports, and how a precision target grows a run round by
// round. Each point's blocks are added in block order, so every bit of the
// results depends on the seed and the replication count alone, not on how
// the points were cut into runs.
//
// The comparison of each point with the best one (batch/compare.hpp) is
// formed in the same pass: every point is paired with a few candidates for
// the best, all of a small grid's points, or on a larger grid those a short
// pilot cannot tell from its best (the first kPilotReplications
// replications, which the first pass computes again). A slice whose best
// point was no candidate, or which the pilot found too flat for a few
// candidates, is compared in a second look at every replication, which
// accumulates each point's scalar difference to the best. The pilot depends
// on the seed alone, so a stopped run, the rounds of a precision target and
// the plain run of their count compare the same way. The second look's
// tasks are one block of one slice, or of a run of its points when blocks
// are too few to keep every thread busy.
//
// Who computes a range of tasks is the one seam (TaskRunner): here threads
// on one machine; a layer over several machines can give rank k the tasks
// t = k (mod size) and gather them in task order on rank 0. The rounds of a
// precision target are decided in one place (next_round, precision_met).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "batch/engine/replications.hpp"
#include "batch/stats/compare.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// Grids of at most this many points pair every point with every other.
inline constexpr std::size_t kAllPairsPoints = 8;
/// Replications per point of the pilot that picks a larger grid's
/// candidates (all of a shorter run).
inline constexpr std::uint64_t kPilotReplications = 256;
/// The most candidates a pilot may leave for the best of KTI1, and for
/// TREL (fewer on a grid whose pairs would not fit in memory otherwise).
inline constexpr std::size_t kCandidatesPerCriterion = 3;

/// The pilot's replications per point in a run of `cap` per point.
inline std::uint64_t pilot_replications(std::uint64_t cap) { return std::min(cap, kPilotReplications); }

/// One slice: its study, rate law and periodicity grid.
struct EngineSlice {
  STUDY study;
  LAWPAR lawpar;
  std::vector<double> HT;  ///< nominal periodicity of each point
  Pairing pairing;         ///< the points every point is paired with
};

/// A task's slice and its points first .. last - 1.
struct TaskPoints {
  std::size_t slice, first, last;
};

/// The shape of a first pass, or of the pilot before it.
struct EngineLayout {
  std::vector<EngineSlice> slices;
  std::size_t points = 0;
  std::uint64_t seed = 0;
  std::size_t chunk = 1;  ///< points per task
  std::size_t slots = 0;  ///< the most candidates of a slice (0: no pairs, a point per task)
  /// Its replications count for progress: each replication of each point
  /// once (a pilot's are computed again).
  bool counted = true;
  std::size_t chunks() const { return (points + chunk - 1) / chunk; }
  std::uint64_t tasks_per_block() const { return static_cast<std::uint64_t>(slices.size() * chunks()); }
  TaskPoints points_of(std::uint64_t task) const {
    const std::uint64_t within = task % tasks_per_block();
    const std::size_t first = (within % chunks()) * chunk;
    return {within / chunks(), first, std::min(points, first + chunk)};
  }
};

/// The layout of the grids, without pairs, one point per task: each study's
/// law, and its periodicities: `points` spread from NN to DS, or the list
/// `periodicities` as given, when there is one (every point is the same
/// whatever grid it is in: its streams do not depend on the others).
EngineLayout make_layout(const std::vector<STUDY>& studies, int points, std::uint64_t seed,
                         const std::vector<double>& periodicities = {});

/// Blocks of a run of `count` replications per point (the last one may be partial).
inline std::uint64_t blocks_of(std::uint64_t count) { return (count + kBlockSize - 1) / kBlockSize; }

/// First-pass task number `task` of a run of `count` replications per point.
ChunkSums compute_block_task(const EngineLayout& layout, std::uint64_t count, std::uint64_t task);

/// The shape of the second look: tasks block by block, slice by slice, chunk
/// of points by chunk.
struct PairLayout {
  std::vector<PairSetup> setups;  ///< per slice
  std::uint64_t count = 0;        ///< replications per point
  std::size_t chunk = 0;          ///< points per task
  std::size_t chunks = 0;         ///< tasks per block and slice
  std::uint64_t tasks_per_block(const EngineLayout& layout) const {
    return static_cast<std::uint64_t>(layout.slices.size() * chunks);
  }
  TaskPoints points_of(const EngineLayout& layout, std::uint64_t task) const {
    const std::uint64_t within = task % tasks_per_block(layout);
    const std::size_t first = (within % chunks) * chunk;
    return {within / chunks, first, std::min(layout.points, first + chunk)};
  }
};

/// Second-look task number `task`: one PairMoments per point of its chunk.
std::vector<PairMoments> compute_pair_task(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t task);

/// Who computes the tasks.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  /// First-pass tasks first .. last - 1 of a run of `count` replications per
  /// point, into out[task - first] (out has last - first elements). Returns
  /// how many leading tasks were completed: all, unless a stop was requested.
  virtual std::uint64_t run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                   std::uint64_t last, std::vector<ChunkSums>& out) = 0;
  /// Second-look tasks first .. last - 1, into out[task - first]. A stop
  /// does not cut this pass short: the first pass's figures need all of it.
  virtual void run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                         std::vector<std::vector<PairMoments>>& out) = 0;
  /// Tasks worth giving at once: enough to keep every worker busy.
  virtual std::uint64_t wave_tasks() const = 0;
  /// Workers that compute at the same time.
  virtual int parallelism() const = 0;
  /// The replications still planned from now on, for progress: each
  /// replication of each point once, as the run's count has them.
  virtual void plan_cycles(std::uint64_t remaining) { (void)remaining; }
  /// A decision of the run (another precision round or not) as its one
  /// deciding process took it: the same at every process of a run spread
  /// over several, whatever each computed.
  virtual bool decided(bool decision) { return decision; }
};

/// How the threads of this machine are watched and stopped. Every callback
/// runs on the calling thread.
struct RunControl {
  int threads = 1;
  /// Nonzero: take no new task of the first pass or its pilot (a signal's
  /// number, written by its handler). May be null.
  std::atomic<int>* stop = nullptr;
  /// Replications done and planned so far, between tasks: each replication
  /// of each point once (a second look at them is not counted again).
  std::function<void(std::uint64_t done, std::uint64_t planned)> progress;
  /// Some threads could not be started; the run goes on with the others.
  std::function<void(int started, int asked)> short_of_threads;
  /// Test hook: the first time a worker comes to a task of the first pass
  /// or its pilot in this block, it writes SIGINT's number into *stop
  /// instead of running it, as an interrupt there would.
  std::uint64_t stop_at_block = UINT64_MAX;
  /// Test hook: called before thread i (from 1) is started; may throw
  /// std::system_error as a thread that cannot be started does.
  std::function<void(int index)> thread_starting;
  /// Test hook: called on the worker before it runs a task of any pass
  /// (numbered within the range of the call); may throw, as a cycle that
  /// cannot finish does.
  std::function<void(std::uint64_t task)> task_starting;
};

/// The tasks first, first + stride, ... below last.
inline std::uint64_t share_size(std::uint64_t first, std::uint64_t last, std::uint64_t stride) {
  return first < last ? (last - first + stride - 1) / stride : 0;
}

/// Threads on this machine: each task goes to the next free thread, the
/// calling thread included. An exception in any of them (a cycle that cannot
/// finish, memory exhausted) stops the others and is rethrown here.
class ThreadRunner final : public TaskRunner {
 public:
  explicit ThreadRunner(const RunControl& control);

  std::uint64_t run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first, std::uint64_t last,
                           std::vector<ChunkSums>& out) override;
  void run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                 std::vector<std::vector<PairMoments>>& out) override;
  std::uint64_t wave_tasks() const override;
  int parallelism() const override { return threads_; }
  void plan_cycles(std::uint64_t remaining) override;

  /// The tasks of one process's share of a range dealt round-robin over
  /// several: first, first + stride, ... below last, into out[0], out[1], ...
  /// (out has that many elements). The first returns how many leading tasks
  /// of the share were completed.
  std::uint64_t run_block_share(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                std::uint64_t last, std::uint64_t stride, std::vector<ChunkSums>& out);
  void run_pair_share(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                      std::uint64_t stride, std::vector<std::vector<PairMoments>>& out);

 private:
  /// Runs task(i) for i = 0 .. count - 1 on the threads; task returns the
  /// replications it counts for progress, or -1 when it refused to run (a
  /// stop was raised).
  /// Returns the number of leading tasks done.
  std::uint64_t run_tasks(std::uint64_t count, bool stoppable, const std::function<std::int64_t(std::uint64_t)>& task);
  bool stop_requested() const;

  RunControl control_;
  int threads_;
  bool reported_short_ = false;
  std::atomic<std::uint64_t> done_cycles_{0};
  std::uint64_t planned_cycles_ = 0;
};

/// What a batch run needs besides the study.
struct BatchPlan {
  std::uint64_t seed = 0;
  std::uint64_t replications = 1;  ///< per point
  int points = 6;                  ///< spread from NN to DS
  int threads = 1;
};

/// The whole run: every point of the grid, its blocks shared among the
/// threads. The result does not depend on the number of threads.
std::vector<PointEstimate> run_batch(const STUDY& study, const BatchPlan& plan);

/// What the engine is asked for.
struct EngineRequest {
  std::vector<STUDY> slices;  ///< one study per slice, at least one
  int points = 6;
  std::vector<double> periodicities;  ///< when not empty, the points themselves, in this order (points unused)
  std::uint64_t seed = 0;
  std::uint64_t replications = 1;   ///< per point; with a precision target, the most it may reach
  std::optional<double> precision;  ///< largest relative 95% half-width of KTI1 and TREL
  bool compare = true;              ///< compare every point with the best ones
  /// How: in the first pass where it can, or in the second look at every
  /// slice (the reference the first pass's pairs are tested against).
  enum class Pairs { first_pass, second_pass } pairs = Pairs::first_pass;
};

/// The cumulative count per point of the round after `done` replications:
/// 4096, then doubling, at most `cap`.
std::uint64_t next_round(std::uint64_t done, std::uint64_t cap);

/// Whether the 95% half-width of KTI1 and TREL is at most target * |value|
/// at every point of every slice. A figure not estimated has not met it.
bool precision_met(const std::vector<SliceResult>& slices, double target);

/// The whole run. Fills slices, replications (per point, as completed),
/// requested, interrupted and precision of the result; the rest is the
/// caller's. A stop before any block was complete leaves no slice.
StudyResult run_engine(const EngineRequest& request, TaskRunner& runner);

}  // namespace cbmsim
