#include "batch/engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <exception>
#include <mutex>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>

namespace cbmsim {

namespace {

/// Points per task at least, when a slice is cut into runs of points: each
/// run computes the candidates outside it once more (in the second look,
/// the best points), which costs at most a few cycles in this many.
constexpr std::size_t kMinChunk = 8;

/// Replications of block b in a run of `count` per point.
std::uint64_t block_size(std::uint64_t block, std::uint64_t count) {
  return std::min(kBlockSize, count - block * kBlockSize);
}

/// Points per task of a pass whose tasks take a slice's points together: the
/// whole slice when `spread` tasks (blocks times slices) keep every worker
/// busy, else runs of at least kMinChunk points, enough of them to.
std::size_t points_per_task(std::size_t points, std::uint64_t spread, int parallelism) {
  const std::uint64_t wanted = 4 * static_cast<std::uint64_t>(parallelism);
  if (spread >= wanted) return points;
  const std::uint64_t most = (points + kMinChunk - 1) / kMinChunk;
  const std::uint64_t chunks = std::min<std::uint64_t>(most, (wanted + spread - 1) / spread);
  return static_cast<std::size_t>((points + chunks - 1) / chunks);
}

/// What a first pass (or a pilot) adds up.
struct Totals {
  std::vector<POINTSUMS> sums;                    ///< per point, slice by slice
  std::vector<Moments> moments;                   ///< per point, slice by slice
  std::vector<std::vector<PairCoMoments>> pairs;  ///< [slot][point]: the point's pair with that slot's candidate
};

/// Adds the results of tasks first .. first + out.size() - 1, whole blocks,
/// in task order: each point's blocks in block order.
void add_tasks(const EngineLayout& layout, std::uint64_t first, const std::vector<ChunkSums>& out, std::uint64_t count,
               Totals& totals) {
  while (totals.pairs.size() < layout.slots) totals.pairs.emplace_back(layout.slices.size() * layout.points);
  for (std::uint64_t i = 0; i < count; ++i) {
    const TaskPoints at = layout.points_of(first + i);
    const std::size_t points = at.last - at.first;
    for (std::size_t j = 0; j < points; ++j) {
      const std::size_t k = at.slice * layout.points + at.first + j;
      add_sums(totals.sums[k], out[i].points[j].sums);
      totals.moments[k].merge(out[i].points[j].moments);
      for (std::size_t slot = 0; slot < layout.slices[at.slice].pairing.candidates.size(); ++slot) {
        totals.pairs[slot][k].merge(out[i].pairs[slot * points + j]);
      }
    }
  }
}

std::vector<SliceResult> estimate_slices(const EngineLayout& layout, const Totals& totals) {
  std::vector<SliceResult> slices(layout.slices.size());
  for (std::size_t s = 0; s < layout.slices.size(); ++s) {
    const EngineSlice& slice = layout.slices[s];
    slices[s].study = slice.study;
    slices[s].points.reserve(layout.points);
    for (std::size_t p = 0; p < layout.points; ++p) {
      const std::size_t k = s * layout.points + p;
      slices[s].points.push_back(
          estimate_point(static_cast<int>(p + 1), slice.HT[p], totals.sums[k], totals.moments[k], slice.study));
    }
  }
  return slices;
}

/// The first pass's pairs, with one block of them in flight, are held
/// within about this many bytes: a larger grid pairs its points with fewer
/// candidates.
constexpr std::size_t kPairBytes = std::size_t{4} << 20;

/// How many standard errors of its paired difference a point may lie below
/// the pilot's best and still be a candidate: a point in truth at least as
/// good lies below it by more in fewer than one pilot in 700.
constexpr double kScreenZ = 3;

/// Runs the tasks of blocks first_block .. last_block - 1 in waves of whole
/// blocks (what a stop leaves added is then a prefix of whole blocks, and
/// memory stays bounded) and adds them. Returns the blocks added.
std::uint64_t run_waves(const EngineLayout& layout, std::uint64_t count, std::uint64_t first_block,
                        std::uint64_t last_block, TaskRunner& runner, Totals& totals) {
  const std::uint64_t tasks = layout.tasks_per_block();
  const std::uint64_t wave = std::max<std::uint64_t>(1, runner.wave_tasks() / (layout.slices.size() * layout.points));
  std::vector<ChunkSums> out;
  for (std::uint64_t b = first_block; b < last_block; b += wave) {
    const std::uint64_t end = std::min(last_block, b + wave);
    const std::uint64_t first = b * tasks;
    const std::uint64_t wanted = (end - b) * tasks;
    out.assign(wanted, ChunkSums{});
    const std::uint64_t prefix = runner.run_blocks(layout, count, first, first + wanted, out);
    const std::uint64_t whole = prefix / tasks;
    add_tasks(layout, first, out, whole * tasks, totals);
    if (prefix < wanted) return b + whole - first_block;
  }
  return last_block - first_block;
}

/// Points per task: one when there are no pairs (each point as run_block
/// runs it), else as points_per_task cuts a slice.
void cut_slices(EngineLayout& layout, std::uint64_t blocks, const TaskRunner& runner) {
  layout.chunk =
      layout.slots == 0 ? 1 : points_per_task(layout.points, blocks * layout.slices.size(), runner.parallelism());
}

/// Slice s's pairs, slot by slot.
std::vector<std::span<const PairCoMoments>> slice_pairs(const Totals& totals, std::size_t s, std::size_t points) {
  std::vector<std::span<const PairCoMoments>> by_slot;
  for (const std::vector<PairCoMoments>& slot : totals.pairs) by_slot.emplace_back(slot.data() + s * points, points);
  return by_slot;
}

/// Each point's variances of its paired differences to the slice's best
/// points, from pairs that cover them.
PairVariances variances_of(const std::vector<PointEstimate>& points, const PairSetup& setup, const Pairing& pairing,
                           const std::vector<std::span<const PairCoMoments>>& by_slot) {
  const std::vector<double> KTI1 = pair_variances(points, setup.best_KTI1, setup.gradient_KTI1, pairing, by_slot);
  const std::vector<double> TREL = pair_variances(points, setup.best_TREL, setup.gradient_TREL, pairing, by_slot);
  PairVariances variances(points.size());
  for (std::size_t p = 0; p < points.size(); ++p) variances[p] = {KTI1[p], TREL[p]};
  return variances;
}

/// Gives every slice its candidates: all points of a small grid; on a larger
/// one those the pilot cannot tell from its best. The pilot first finds the
/// best points of its first quarter, then runs all its replications with
/// every point paired with them. A slice it leaves too many candidates gets
/// none; so does every slice of a grid too large for two candidates per
/// indicator, whose points lie too close for the pilot to leave fewer. False
/// when a stop came during the pilot.
bool choose_candidates(EngineLayout& layout, std::uint64_t cap, TaskRunner& runner) {
  const std::size_t per_block = layout.slices.size() * layout.points;
  const std::size_t slots = kPairBytes / (2 * sizeof(PairCoMoments) * std::max<std::size_t>(1, per_block));
  if (layout.points <= kAllPairsPoints && layout.points <= slots) {
    for (EngineSlice& slice : layout.slices) {
      slice.pairing.candidates.resize(layout.points);
      std::iota(slice.pairing.candidates.begin(), slice.pairing.candidates.end(), std::size_t{0});
    }
    layout.slots = layout.points;
    return true;
  }
  const std::size_t most = std::min(slots / 2, kCandidatesPerCriterion);
  if (most < 2) return true;
  const std::uint64_t count = pilot_replications(cap);
  EngineLayout pilot = layout;
  pilot.counted = false;
  Totals first{std::vector<POINTSUMS>(per_block), std::vector<Moments>(per_block), {}};
  if (run_waves(pilot, std::max<std::uint64_t>(1, count / 4), 0, 1, runner, first) == 0) return false;
  const std::vector<SliceResult> early = estimate_slices(pilot, first);
  std::vector<PairSetup> found(layout.slices.size());
  for (std::size_t s = 0; s < layout.slices.size(); ++s) {
    found[s].best_KTI1 = best_point(early[s].points, &Indicators::KTI1, true);
    found[s].best_TREL = best_point(early[s].points, &Indicators::TREL, false);
    std::vector<std::size_t>& with = pilot.slices[s].pairing.candidates;
    for (std::size_t best : {found[s].best_KTI1, found[s].best_TREL}) {
      if (best != kNoPoint && std::find(with.begin(), with.end(), best) == with.end()) with.push_back(best);
    }
    pilot.slots = std::max(pilot.slots, with.size());
  }
  Totals whole{std::vector<POINTSUMS>(per_block), std::vector<Moments>(per_block), {}};
  cut_slices(pilot, 1, runner);
  if (run_waves(pilot, count, 0, 1, runner, whole) == 0) return false;
  const std::vector<SliceResult> estimates = estimate_slices(pilot, whole);
  for (std::size_t s = 0; s < layout.slices.size(); ++s) {
    // The gradients at the pilot's own estimates, beside the bests it found
    // first.
    PairSetup setup = pair_setup(estimates[s].points, estimates[s].study);
    setup.best_KTI1 = found[s].best_KTI1;
    setup.best_TREL = found[s].best_TREL;
    const PairVariances variances =
        variances_of(estimates[s].points, setup, pilot.slices[s].pairing, slice_pairs(whole, s, layout.points));
    layout.slices[s].pairing.candidates = screened_candidates(estimates[s].points, setup, variances, kScreenZ, most);
    layout.slots = std::max(layout.slots, layout.slices[s].pairing.candidates.size());
  }
  return true;
}

/// The second look at the first `count` replications of the given slices,
/// each point beside the best ones, accumulating the scalar differences:
/// their variances, slice by slice.
std::vector<PairVariances> second_look(const EngineLayout& layout, const std::vector<std::size_t>& slices,
                                       const std::vector<PairSetup>& setups, std::uint64_t count, TaskRunner& runner) {
  EngineLayout looked;
  looked.points = layout.points;
  looked.seed = layout.seed;
  PairLayout pairs;
  pairs.count = count;
  for (std::size_t s : slices) {
    looked.slices.push_back(layout.slices[s]);
    pairs.setups.push_back(setups[s]);
  }
  const std::uint64_t blocks = blocks_of(count);
  pairs.chunk = points_per_task(looked.points, blocks * looked.slices.size(), runner.parallelism());
  pairs.chunks = (looked.points + pairs.chunk - 1) / pairs.chunk;

  const std::uint64_t tasks = blocks * pairs.tasks_per_block(looked);
  std::vector<PairMoments> joint(looked.slices.size() * looked.points);
  std::vector<std::vector<PairMoments>> out;
  for (std::uint64_t first = 0; first < tasks; first += runner.wave_tasks()) {
    const std::uint64_t wave = std::min(runner.wave_tasks(), tasks - first);
    out.assign(wave, {});
    runner.run_pairs(looked, pairs, first, first + wave, out);
    for (std::uint64_t i = 0; i < wave; ++i) {
      const TaskPoints at = pairs.points_of(looked, first + i);
      for (std::size_t k = 0; k < out[i].size(); ++k) joint[at.slice * looked.points + at.first + k].merge(out[i][k]);
    }
  }
  std::vector<PairVariances> variances;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const auto from = joint.begin() + static_cast<std::ptrdiff_t>(i * looked.points);
    variances.push_back(
        second_pass_variances(std::vector<PairMoments>(from, from + static_cast<std::ptrdiff_t>(looked.points))));
  }
  return variances;
}

}  // namespace

EngineLayout make_layout(const std::vector<STUDY>& studies, int points, std::uint64_t seed,
                         const std::vector<double>& periodicities) {
  EngineLayout layout;
  if (!periodicities.empty()) points = static_cast<int>(periodicities.size());
  layout.points = static_cast<std::size_t>(points);
  layout.seed = seed;
  for (const STUDY& study : studies) {
    EngineSlice slice;
    slice.study = study;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, slice.lawpar);
    if (!periodicities.empty()) slice.HT = periodicities;
    else
      for (int p = 1; p <= points; ++p) slice.HT.push_back(grid_periodicity(study.NN, study.DS, p, points));
    layout.slices.push_back(std::move(slice));
  }
  return layout;
}

ChunkSums compute_block_task(const EngineLayout& layout, std::uint64_t count, std::uint64_t task) {
  const std::uint64_t block = task / layout.tasks_per_block();
  const TaskPoints at = layout.points_of(task);
  const EngineSlice& slice = layout.slices[at.slice];
  return run_chunk(slice.study, slice.lawpar, slice.HT, slice.pairing, at.first, at.last, layout.seed,
                   block * kBlockSize, block_size(block, count));
}

std::vector<PairMoments> compute_pair_task(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t task) {
  const std::uint64_t block = task / pairs.tasks_per_block(layout);
  const TaskPoints at = pairs.points_of(layout, task);
  const EngineSlice& slice = layout.slices[at.slice];
  return run_pair_block(slice.study, slice.lawpar, slice.HT, pairs.setups[at.slice], at.first, at.last, layout.seed,
                        block * kBlockSize, block_size(block, pairs.count));
}

ThreadRunner::ThreadRunner(const RunControl& control) : control_(control), threads_(std::max(1, control.threads)) {}

std::uint64_t ThreadRunner::wave_tasks() const {
  return std::max<std::uint64_t>(256, static_cast<std::uint64_t>(threads_) * 64);
}

void ThreadRunner::plan_cycles(std::uint64_t remaining) { planned_cycles_ = done_cycles_.load() + remaining; }

bool ThreadRunner::stop_requested() const {
  return control_.stop != nullptr && control_.stop->load(std::memory_order_relaxed) != 0;
}

std::uint64_t ThreadRunner::run_tasks(std::uint64_t count, bool stoppable,
                                      const std::function<std::int64_t(std::uint64_t)>& task) {
  if (count == 0) return 0;
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<unsigned char> done(count, 0);
  std::mutex error_mutex;
  std::exception_ptr error;

  auto work = [&](bool caller) {
    try {
      for (;;) {
        if (failed.load(std::memory_order_relaxed)) return;
        if (stoppable && stop_requested()) return;
        const std::uint64_t i = next.fetch_add(1);
        if (i >= count) return;
        if (control_.task_starting) control_.task_starting(i);
        const std::int64_t cycles = task(i);
        if (cycles < 0) return;
        done[i] = 1;
        done_cycles_.fetch_add(static_cast<std::uint64_t>(cycles), std::memory_order_relaxed);
        if (caller && control_.progress) control_.progress(done_cycles_.load(), planned_cycles_);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      failed.store(true);
    }
  };

  const int helpers = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads_), count)) - 1;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(std::max(0, helpers)));
  for (int t = 1; t <= helpers; ++t) {
    try {
      if (control_.thread_starting) control_.thread_starting(t);
      pool.emplace_back(work, false);
    } catch (const std::system_error&) {
      // The system would not give another thread: the run goes on with the
      // threads it has, now and in every later wave.
      threads_ = t;
      if (!reported_short_ && control_.short_of_threads) control_.short_of_threads(t, std::max(1, control_.threads));
      reported_short_ = true;
      break;
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      failed.store(true);
      break;
    }
  }
  work(true);
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);

  std::uint64_t prefix = 0;
  while (prefix < count && done[prefix]) ++prefix;
  return prefix;
}

std::uint64_t ThreadRunner::run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                       std::uint64_t last, std::vector<ChunkSums>& out) {
  return run_block_share(layout, count, first, last, 1, out);
}

void ThreadRunner::run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                             std::uint64_t last, std::vector<std::vector<PairMoments>>& out) {
  run_pair_share(layout, pairs, first, last, 1, out);
}

std::uint64_t ThreadRunner::run_block_share(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                            std::uint64_t last, std::uint64_t stride, std::vector<ChunkSums>& out) {
  const std::uint64_t per_block = layout.tasks_per_block();
  return run_tasks(share_size(first, last, stride), true, [&](std::uint64_t i) -> std::int64_t {
    const std::uint64_t task = first + i * stride;
    const std::uint64_t block = task / per_block;
    if (block >= control_.stop_at_block && control_.stop != nullptr) {
      int none = 0;
      control_.stop->compare_exchange_strong(none, SIGINT);
      return -1;
    }
    out[i] = compute_block_task(layout, count, task);
    if (!layout.counted) return 0;
    const TaskPoints at = layout.points_of(task);
    return static_cast<std::int64_t>(block_size(block, count) * (at.last - at.first));
  });
}

void ThreadRunner::run_pair_share(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                                  std::uint64_t last, std::uint64_t stride,
                                  std::vector<std::vector<PairMoments>>& out) {
  // The replications were counted when the first pass ran them.
  run_tasks(share_size(first, last, stride), false, [&](std::uint64_t i) -> std::int64_t {
    out[i] = compute_pair_task(layout, pairs, first + i * stride);
    return 0;
  });
}

std::uint64_t next_round(std::uint64_t done, std::uint64_t cap) {
  const std::uint64_t next = done == 0 ? kBlockSize : 2 * done;
  return std::min(next, cap);
}

bool precision_met(const std::vector<SliceResult>& slices, double target) {
  for (const SliceResult& slice : slices) {
    for (const PointEstimate& point : slice.points) {
      for (double Indicators::*member : {&Indicators::KTI1, &Indicators::TREL}) {
        const double value = point.value.*member;
        const double half = (point.hi.*member - point.lo.*member) / 2;
        if (!std::isfinite(value) || !std::isfinite(half)) return false;
        if (!(half <= target * std::fabs(value))) return false;
      }
    }
  }
  return true;
}

StudyResult run_engine(const EngineRequest& request, TaskRunner& runner) {
  using Pairs = EngineRequest::Pairs;
  EngineLayout layout = make_layout(request.slices, request.points, request.seed, request.periodicities);
  // Point-blocks per block: each replication of each point is counted once.
  const std::uint64_t per_block = layout.slices.size() * layout.points;
  const std::uint64_t cap = request.replications;
  const bool paired = request.compare && request.pairs != Pairs::second_pass;

  StudyResult result;
  result.requested = cap;
  std::uint64_t target = request.precision ? next_round(0, cap) : cap;
  runner.plan_cycles(target * per_block);
  if (paired && !choose_candidates(layout, cap, runner)) {
    result.interrupted = true;
    return result;
  }

  Totals totals{std::vector<POINTSUMS>(per_block), std::vector<Moments>(per_block), {}};
  std::uint64_t done = 0;  // replications per point in the whole blocks added so far
  bool stopped = false;
  for (;;) {
    const std::uint64_t first_block = blocks_of(done);
    const std::uint64_t last_block = blocks_of(target);
    runner.plan_cycles((target - done) * per_block);
    cut_slices(layout, last_block - first_block, runner);
    const std::uint64_t added = run_waves(layout, target, first_block, last_block, runner, totals);
    if (first_block + added < last_block) {
      stopped = true;
      done = std::min((first_block + added) * kBlockSize, target);
      break;
    }
    done = target;
    if (!request.precision || done >= cap) break;
    if (runner.decided(precision_met(estimate_slices(layout, totals), *request.precision))) break;
    target = next_round(done, cap);
  }

  result.replications = done;
  result.interrupted = stopped;
  if (done == 0) return result;
  result.slices = estimate_slices(layout, totals);
  if (request.precision) {
    result.precision = PrecisionInfo{*request.precision, precision_met(result.slices, *request.precision), done};
  }
  if (!request.compare) return result;

  // Every point beside the best ones: from the first pass's pairs where
  // both best points were candidates, else from the second look.
  totals.sums = {};
  totals.moments = {};
  std::vector<PairSetup> setups;
  for (const SliceResult& slice : result.slices) setups.push_back(pair_setup(slice.points, slice.study));
  std::vector<PairVariances> variances(result.slices.size());
  std::vector<std::size_t> looked;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const Pairing& pairing = layout.slices[s].pairing;
    if (paired && pairing.covers(setups[s].best_KTI1) && pairing.covers(setups[s].best_TREL)) {
      variances[s] = variances_of(result.slices[s].points, setups[s], pairing, slice_pairs(totals, s, layout.points));
    } else {
      looked.push_back(s);
    }
  }
  totals.pairs = {};
  if (!looked.empty()) {
    std::vector<PairVariances> second = second_look(layout, looked, setups, done, runner);
    for (std::size_t i = 0; i < looked.size(); ++i) variances[looked[i]] = std::move(second[i]);
  }
  for (std::size_t s = 0; s < result.slices.size(); ++s) decide(result.slices[s], setups[s], variances[s]);
  return result;
}

std::vector<PointEstimate> run_batch(const STUDY& study, const BatchPlan& plan) {
  EngineRequest request;
  request.slices = {study};
  request.points = plan.points;
  request.seed = plan.seed;
  request.replications = plan.replications;
  request.compare = false;
  RunControl control;
  control.threads = plan.threads;
  ThreadRunner runner(control);
  return run_engine(request, runner).slices.front().points;
}

}  // namespace cbmsim
