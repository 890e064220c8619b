#include "batch/engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace cbmsim {

namespace {

/// Points per second-pass task at least, when a slice is cut into chunks:
/// each chunk runs the best points again, which costs at most two cycles in
/// this many.
constexpr std::size_t kMinChunk = 8;

/// Replications of block b in a run of `count` per point.
std::uint64_t block_size(std::uint64_t block, std::uint64_t count) {
  return std::min(kBlockSize, count - block * kBlockSize);
}

std::vector<SliceResult> estimate_slices(const EngineLayout& layout, const std::vector<POINTSUMS>& totals,
                                         const std::vector<Moments>& moments) {
  std::vector<SliceResult> slices(layout.slices.size());
  for (std::size_t s = 0; s < layout.slices.size(); ++s) {
    const EngineSlice& slice = layout.slices[s];
    slices[s].study = slice.study;
    slices[s].points.reserve(layout.points);
    for (std::size_t p = 0; p < layout.points; ++p) {
      const std::size_t k = s * layout.points + p;
      slices[s].points.push_back(
          estimate_point(static_cast<int>(p + 1), slice.HT[p], totals[k], moments[k], slice.study));
    }
  }
  return slices;
}

}  // namespace

EngineLayout make_layout(const std::vector<STUDY>& studies, int points, std::uint64_t seed) {
  EngineLayout layout;
  layout.points = static_cast<std::size_t>(points);
  layout.seed = seed;
  for (const STUDY& study : studies) {
    EngineSlice slice;
    slice.study = study;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, slice.lawpar);
    for (int p = 1; p <= points; ++p) slice.HT.push_back(grid_periodicity(study.NN, study.DS, p, points));
    layout.slices.push_back(std::move(slice));
  }
  return layout;
}

BlockSums compute_block_task(const EngineLayout& layout, std::uint64_t count, std::uint64_t task) {
  const std::uint64_t per_block = layout.tasks_per_block();
  const std::uint64_t block = task / per_block;
  const std::uint64_t within = task % per_block;
  const EngineSlice& slice = layout.slices[within / layout.points];
  const std::size_t point = within % layout.points;
  return run_block(slice.study, slice.lawpar, slice.HT[point], layout.seed, block * kBlockSize,
                   block_size(block, count));
}

std::vector<PairMoments> compute_pair_task(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t task) {
  const std::uint64_t block = task / pairs.tasks_per_block(layout);
  const PairLayout::TaskPoints at = pairs.points_of(layout, task);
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
                                       std::uint64_t last, std::vector<BlockSums>& out) {
  return run_block_share(layout, count, first, last, 1, out);
}

void ThreadRunner::run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                             std::uint64_t last, std::vector<std::vector<PairMoments>>& out) {
  run_pair_share(layout, pairs, first, last, 1, out);
}

std::uint64_t ThreadRunner::run_block_share(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                            std::uint64_t last, std::uint64_t stride, std::vector<BlockSums>& out) {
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
    return static_cast<std::int64_t>(block_size(block, count));
  });
}

void ThreadRunner::run_pair_share(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                                  std::uint64_t last, std::uint64_t stride,
                                  std::vector<std::vector<PairMoments>>& out) {
  const std::uint64_t per_block = pairs.tasks_per_block(layout);
  run_tasks(share_size(first, last, stride), false, [&](std::uint64_t i) -> std::int64_t {
    const std::uint64_t task = first + i * stride;
    out[i] = compute_pair_task(layout, pairs, task);
    return static_cast<std::int64_t>(block_size(task / per_block, pairs.count) * out[i].size());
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
  const EngineLayout layout = make_layout(request.slices, request.points, request.seed);
  const std::uint64_t per_block = layout.tasks_per_block();
  const std::uint64_t cap = request.replications;
  // The second pass costs about as much as the first.
  const std::uint64_t passes = request.compare ? 2 : 1;

  std::vector<POINTSUMS> totals(per_block);
  std::vector<Moments> moments(per_block);
  std::uint64_t done = 0;  // replications per point in the whole blocks added so far
  std::uint64_t target = request.precision ? next_round(0, cap) : cap;
  bool stopped = false;
  std::vector<BlockSums> out;
  for (;;) {
    const std::uint64_t first_block = blocks_of(done);
    const std::uint64_t last_block = blocks_of(target);
    runner.plan_cycles(((target - done) + (passes - 1) * target) * per_block);
    // Waves of whole blocks: what a stop leaves added is then a prefix of
    // whole blocks, and memory stays bounded.
    const std::uint64_t wave = std::max<std::uint64_t>(1, runner.wave_tasks() / per_block);
    for (std::uint64_t b = first_block; b < last_block; b += wave) {
      const std::uint64_t end = std::min(last_block, b + wave);
      const std::uint64_t first = b * per_block;
      const std::uint64_t count = (end - b) * per_block;
      out.assign(count, BlockSums{});
      const std::uint64_t prefix = runner.run_blocks(layout, target, first, first + count, out);
      const std::uint64_t whole = prefix / per_block;
      for (std::uint64_t i = 0; i < whole * per_block; ++i) {
        add_sums(totals[i % per_block], out[i].sums);
        moments[i % per_block].merge(out[i].moments);
      }
      if (prefix < count) {
        stopped = true;
        done = std::min((b + whole) * kBlockSize, target);
        break;
      }
    }
    if (stopped) break;
    done = target;
    if (!request.precision || done >= cap) break;
    if (runner.decided(precision_met(estimate_slices(layout, totals, moments), *request.precision))) break;
    target = next_round(done, cap);
  }
  out = {};

  StudyResult result;
  result.replications = done;
  result.requested = cap;
  result.interrupted = stopped;
  if (done == 0) return result;
  result.slices = estimate_slices(layout, totals, moments);
  if (request.precision) {
    result.precision = PrecisionInfo{*request.precision, precision_met(result.slices, *request.precision), done};
  }
  if (!request.compare) return result;

  // The second pass: the same replications again, every point beside the
  // best ones.
  PairLayout pairs;
  pairs.count = done;
  for (const SliceResult& slice : result.slices) pairs.setups.push_back(pair_setup(slice.points, slice.study));
  const std::uint64_t blocks = blocks_of(done);
  const std::uint64_t spread = blocks * layout.slices.size();
  const std::uint64_t wanted = 4 * static_cast<std::uint64_t>(runner.parallelism());
  pairs.chunks = 1;
  if (spread < wanted) {
    const std::uint64_t most = (layout.points + kMinChunk - 1) / kMinChunk;
    pairs.chunks = static_cast<std::size_t>(std::min<std::uint64_t>(most, (wanted + spread - 1) / spread));
  }
  pairs.chunk = (layout.points + pairs.chunks - 1) / pairs.chunks;
  pairs.chunks = (layout.points + pairs.chunk - 1) / pairs.chunk;

  runner.plan_cycles(done * per_block);
  const std::uint64_t pair_tasks = blocks * pairs.tasks_per_block(layout);
  std::vector<PairMoments> joint(per_block);
  std::vector<std::vector<PairMoments>> wave_out;
  for (std::uint64_t first = 0; first < pair_tasks; first += runner.wave_tasks()) {
    const std::uint64_t count = std::min(runner.wave_tasks(), pair_tasks - first);
    wave_out.assign(count, {});
    runner.run_pairs(layout, pairs, first, first + count, wave_out);
    for (std::uint64_t i = 0; i < count; ++i) {
      const PairLayout::TaskPoints at = pairs.points_of(layout, first + i);
      for (std::size_t k = 0; k < wave_out[i].size(); ++k) {
        joint[at.slice * layout.points + at.first + k].merge(wave_out[i][k]);
      }
    }
  }
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const std::vector<PairMoments> slice_moments(joint.begin() + static_cast<std::ptrdiff_t>(s * layout.points),
                                                 joint.begin() + static_cast<std::ptrdiff_t>((s + 1) * layout.points));
    decide(result.slices[s], pairs.setups[s], second_pass_variances(slice_moments));
  }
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
