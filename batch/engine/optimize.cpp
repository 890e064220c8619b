#include "batch/engine/optimize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/engine/replications.hpp"

namespace cbmsim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Points of the grid over NN..DS and of each finer grid, and their
/// replications: enough to tell the best point of a coarse grid.
constexpr int kGridPoints = 9;
constexpr std::uint64_t kGridBlocks = 4;
/// A range about the best point wider than this many window half-widths
/// on either side is first narrowed by a finer grid.
constexpr double kZoom = 2;
/// The least first step past an end, on the logarithmic scale.
constexpr double kLeastStep = 0.2;
/// How far from the window's middle (in half-widths) an estimate may lie
/// for its round to end the search: off the middle, the curve's terms past
/// the cubic move the fitted optimum with the offset.
constexpr double kSettled = 0.15;
/// How many standard errors an end must be better than the point beside it
/// to be taken as best.
constexpr double kClear = 3;
/// The largest relative standard error of the curvature at the optimum
/// with which a round may end the search: the optimum is the slope over
/// the curvature, and its interval is as good as the normal law of that
/// ratio, which fails as the denominator's error grows (with 16 groups of a
/// flat optimum, at a relative error of 0.2 to 0.3, a 95% interval held
/// 92%; held to 0.15, 94%).
constexpr double kCurvatureError = 0.15;
/// Rounds in a row whose window has no optimum after which the search
/// ends without one.
constexpr int kBlindRounds = 4;
/// Moves of a window at the same count before the count grows anyway.
constexpr int kMoves = 3;

/// `count` periodicities from `from` to `to` in equal ratios, both ends exact.
std::vector<double> geometric(double from, double to, int count) {
  if (count <= 1 || !(to > from)) return {from};
  std::vector<double> HT(static_cast<std::size_t>(count));
  const double span = std::log(to / from);
  for (int i = 0; i < count; ++i) HT[static_cast<std::size_t>(i)] = from * std::exp(span * i / (count - 1));
  HT.front() = from;
  HT.back() = to;
  return HT;
}

/// The search of one slice: its rounds, the last complete one, and what it
/// tells of the optimum.
class Search {
 public:
  Search(TaskRunner& runner, const OptimizeRequest& request, const STUDY& study)
      : runner_(runner), request_(request), study_(study) {
    const auto [lo, hi] = periodicity_range(study);
    NN_ = std::min(study.NN, study.DS);
    DS_ = std::max(study.NN, study.DS);
    limit_lo_ = request.fixed_range ? NN_ : lo;
    limit_hi_ = request.fixed_range ? DS_ : hi;
    member_ = optimum_member(request.indicator);
    highest_ = optimum_highest(request.indicator);
    grid_count_ = std::min(request.replications, kGridBlocks * kBlockSize);
    first_ = std::min(request.replications, kFirstBlocks * kBlockSize);
    w_ = window_half_width(request.precision);
    optimum_.indicator = request.indicator;
    optimum_.target = request.precision;
    optimum_.range_lo = optimum_.NN = NN_;
    optimum_.range_hi = optimum_.DS = DS_;
    optimum_.fixed_range = request.fixed_range;
    optimum_.state = OptimumState::not_begun;
    clear_figures();
  }

  /// Runs every round; false when a stop cut one short.
  bool run() {
    if (!grid_stage()) return false;
    if (done_) return true;
    return local_stage();
  }

  const std::vector<WindowPoint>& last() const { return last_; }
  const Optimum& optimum() const { return optimum_; }

 private:
  double value(const WindowPoint& p) const { return p.estimate.value.*member_; }
  bool better(double a, double b) const { return highest_ ? a > b : a < b; }

  /// The best point with a figure, the first on ties; kNoPoint if none.
  std::size_t best(const std::vector<WindowPoint>& points) const {
    std::size_t found = kNoPoint;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!std::isfinite(value(points[i]))) continue;
      if (found == kNoPoint || better(value(points[i]), value(points[found]))) found = i;
    }
    return found;
  }

  /// Whether every figure of the points is the same.
  bool flat(const std::vector<WindowPoint>& points) const {
    for (const WindowPoint& p : points) {
      if (!(value(p) == value(points.front()))) return false;
    }
    return true;
  }

  void clear_figures() {
    optimum_.HT = optimum_.HT_lo = optimum_.HT_hi = kNaN;
    optimum_.value = optimum_.value_lo = optimum_.value_hi = kNaN;
    optimum_.other = optimum_.other_lo = optimum_.other_hi = kNaN;
    optimum_.end = kNaN;
  }

  bool evaluate(const std::vector<double>& HT, std::uint64_t count, std::vector<WindowPoint>& points) {
    if (!evaluate_round(runner_, study_, request_.seed, HT, count, points)) return false;
    optimum_.simulated += count * HT.size();
    return true;
  }

  /// A round is complete: it is what the search reports if it goes no further.
  void complete(const std::vector<WindowPoint>& points, std::uint64_t count) {
    last_ = points;
    ++optimum_.rounds;
    optimum_.replications = count;
    for (const WindowPoint& p : points) {
      optimum_.range_lo = std::min(optimum_.range_lo, p.HT);
      optimum_.range_hi = std::max(optimum_.range_hi, p.HT);
    }
    optimum_.extended = optimum_.range_lo < NN_ || optimum_.range_hi > DS_;
    if (optimum_.state == OptimumState::not_begun) optimum_.state = OptimumState::not_found;
  }

  void finish_at_end(double end, bool high) {
    clear_figures();
    optimum_.state = OptimumState::at_end;
    optimum_.end = end;
    optimum_.end_high = high;
    optimum_.met = false;
    done_ = true;
  }

  /// The grid over NN..DS, each step past an end where the end is best, and
  /// the finer grids about the best point. Leaves centre_ at the best point.
  bool grid_stage() {
    std::vector<WindowPoint> grid;
    const int count = NN_ < DS_ ? kGridPoints : 1;
    if (!evaluate(geometric(NN_, DS_, count), grid_count_, grid)) return false;
    complete(grid, grid_count_);
    const double spacing = count > 1 ? std::log(DS_ / NN_) / (count - 1) : 0.0;
    double step_left = std::max(spacing, kLeastStep), step_right = step_left;
    for (;;) {
      const std::size_t b = best(grid);
      if (b == kNoPoint) {
        done_ = true;
        return true;
      }
      const double top = value(grid[b]);
      // An end as good as the best: the optimum may lie past it.
      const bool right = value(grid.back()) == top && grid.back().HT < limit_hi_;
      const bool left = !right && value(grid.front()) == top && grid.front().HT > limit_lo_;
      if (!right && !left) break;
      const double HT = right ? std::min(limit_hi_, grid.back().HT * std::exp(step_right))
                              : std::max(limit_lo_, grid.front().HT * std::exp(-step_left));
      (right ? step_right : step_left) *= 2;
      std::vector<WindowPoint> beyond;
      if (!evaluate({HT}, grid_count_, beyond)) return false;
      if (right) grid.push_back(std::move(beyond.front()));
      else grid.insert(grid.begin(), std::move(beyond.front()));
      complete(grid, grid_count_);
    }
    std::size_t b = best(grid);
    // An end at a limit of the entries' range as good as the best (on a
    // plateau, every point up to it): the indicator is best at that end; so
    // is it at the last point with a figure where the next has none.
    const double top = value(grid[b]);
    if (!request_.fixed_range && value(grid.back()) == top && grid.back().HT >= limit_hi_) {
      finish_at_end(grid.back().HT, true);
      return true;
    }
    if (!request_.fixed_range && value(grid.front()) == top && grid.front().HT <= limit_lo_) {
      finish_at_end(grid.front().HT, false);
      return true;
    }
    const auto unestimated = [&](std::size_t i) { return i < grid.size() && !std::isfinite(value(grid[i])); };
    if (unestimated(b + 1) || (b > 0 && unestimated(b - 1))) {
      finish_at_end(grid[b].HT, unestimated(b + 1));
      return true;
    }
    for (;;) {
      const std::size_t a = b > 0 ? b - 1 : b, c = std::min(b + 1, grid.size() - 1);
      if (!(std::log(grid[c].HT / grid[a].HT) / 2 > kZoom * w_)) break;
      std::vector<WindowPoint> finer;
      if (!evaluate(geometric(grid[a].HT, grid[c].HT, kGridPoints), grid_count_, finer)) return false;
      grid = std::move(finer);
      complete(grid, grid_count_);
      b = best(grid);
      if (b == kNoPoint) {
        done_ = true;
        return true;
      }
    }
    centre_ = grid[b].HT;
    return true;
  }

  /// Windows about the estimate until the interval is narrow enough, its
  /// round's window centred on it, or the cap is reached. A window that the
  /// estimate lies off the middle of is moved onto it at the same count (the
  /// same replications: only the window changes); otherwise the count doubles.
  bool local_stage() {
    std::uint64_t count = first_;
    int moves = 0, blind = 0;
    for (;;) {
      // A window at an end it may not cross keeps its width on the other
      // side: half a window would know the curvature far worse.
      double from = std::max(limit_lo_, centre_ * std::exp(-w_));
      double to = std::min(limit_hi_, centre_ * std::exp(w_));
      if (to >= limit_hi_) from = std::max(limit_lo_, to * std::exp(-2 * w_));
      if (from <= limit_lo_) to = std::min(limit_hi_, from * std::exp(2 * w_));
      std::vector<WindowPoint> window;
      if (!evaluate(geometric(from, to, kWindowPoints), count, window)) return false;
      complete(window, count);
      const bool clipped_lo = from <= limit_lo_, clipped_hi = to >= limit_hi_;
      const bool capped = count >= request_.replications;
      const WindowFit fit = fit_window(window, study_, request_.indicator);
      clear_figures();
      optimum_.met = false;
      // What the round tells: the search ends (at an end, or with the
      // estimate), the window moves, or the count grows.
      bool stop = false, move = false;
      double end = kNaN;
      if (fit.found) {
        blind = 0;
        optimum_.state = OptimumState::found;
        optimum_.HT = fit.HT;
        optimum_.HT_lo = fit.HT_lo;
        optimum_.HT_hi = fit.HT_hi;
        optimum_.value = fit.value;
        optimum_.value_lo = fit.value_lo;
        optimum_.value_hi = fit.value_hi;
        optimum_.other = fit.other;
        optimum_.other_lo = fit.other_lo;
        optimum_.other_hi = fit.other_hi;
        const bool estimated = std::isfinite(fit.HT_lo) && std::isfinite(fit.HT_hi);
        if (fit.HT > limit_hi_ || fit.HT < limit_lo_) {
          // Past an end that the search may not cross: the indicator is
          // best at that end once the interval lies wholly past it too.
          const bool high = fit.HT > limit_hi_;
          const bool past = estimated && (high ? fit.HT_lo > limit_hi_ : fit.HT_hi < limit_lo_);
          const bool precise = estimated && relative_half_width(fit.HT, fit.HT_lo, fit.HT_hi) <= request_.precision;
          if (past || precise || capped) end = high ? limit_hi_ : limit_lo_;
          centre_ = high ? limit_hi_ : limit_lo_;
        } else {
          // A window clipped at an end cannot be centred past it.
          const bool centred =
              std::fabs(fit.place) <= kSettled || (fit.place > 0 && clipped_hi) || (fit.place < 0 && clipped_lo);
          optimum_.met = centred && estimated && window.front().groups.blocks >= kFirstBlocks &&
                         fit.curvature_error <= kCurvatureError &&
                         relative_half_width(fit.HT, fit.HT_lo, fit.HT_hi) <= request_.precision;
          stop = optimum_.met || (capped && (centred || moves >= kMoves));
          move = !centred && moves < kMoves;
          centre_ = fit.HT;
        }
      } else {
        optimum_.state = OptimumState::not_found;
        const std::size_t b = best(window);
        ++blind;
        if (b == kNoPoint || blind >= kBlindRounds || flat(window)) {
          // Nothing to fit, or no optimum after the replications grew
          // several times over: the search ends without one, or at the end
          // where a flat window lies on a limit.
          stop = true;
          if (b != kNoPoint && flat(window) && (clipped_hi || clipped_lo)) end = clipped_hi ? limit_hi_ : limit_lo_;
        } else if ((b + 1 == window.size() && clipped_hi) || (b == 0 && clipped_lo)) {
          // No optimum in the window's cubic, and its best point an end
          // that the search may not cross: the indicator is best there once
          // that end is clearly better than the point beside it.
          const WindowPoint& inner = window[b == 0 ? 1 : b - 1];
          const Difference d = point_difference(window[b], inner, study_, request_.indicator);
          const bool clear = std::isfinite(d.se) && (highest_ ? d.value : -d.value) > kClear * d.se;
          if (clear || capped) end = b == 0 ? limit_lo_ : limit_hi_;
        } else {
          centre_ = window[b].HT;
          move = b == 0 || b + 1 == window.size();
          stop = capped && !move;
        }
      }
      if (std::isfinite(end)) {
        if (runner_.decided(true)) finish_at_end(end, end == limit_hi_);
        return true;
      }
      if (runner_.decided(stop)) {
        done_ = true;
        return true;
      }
      if (move) {
        ++moves;
      } else {
        moves = 0;
        count = std::min(request_.replications, 2 * count);
      }
    }
  }

  TaskRunner& runner_;
  const OptimizeRequest& request_;
  const STUDY& study_;
  double NN_ = 0, DS_ = 0;
  double limit_lo_ = 0, limit_hi_ = 0;
  double Indicators::*member_ = nullptr;
  bool highest_ = true;
  std::uint64_t grid_count_ = 0;
  std::uint64_t first_ = 0;
  double w_ = 0;
  double centre_ = 0;
  bool done_ = false;
  std::vector<WindowPoint> last_;
  Optimum optimum_;
};

}  // namespace

double window_half_width(double precision) { return std::clamp(0.2 * std::pow(precision / 0.05, 0.25), 0.05, 0.25); }

bool evaluate_round(TaskRunner& runner, const STUDY& study, std::uint64_t seed, const std::vector<double>& HT,
                    std::uint64_t count, std::vector<WindowPoint>& points) {
  const EngineLayout layout = make_layout({study}, 0, seed, HT);
  const std::uint64_t per_block = layout.tasks_per_block();
  const std::uint64_t blocks = blocks_of(count);
  std::vector<POINTSUMS> totals(per_block);
  std::vector<Moments> moments(per_block);
  std::vector<GroupedSums> groups(per_block);
  runner.plan_cycles(count * per_block);
  // Waves of whole blocks, as the engine's first pass takes them.
  const std::uint64_t wave = std::max<std::uint64_t>(1, runner.wave_tasks() / per_block);
  // A layout without pairs: a task is one block of one point.
  std::vector<ChunkSums> out;
  for (std::uint64_t b = 0; b < blocks; b += wave) {
    const std::uint64_t end = std::min(blocks, b + wave);
    out.assign((end - b) * per_block, ChunkSums{});
    const std::uint64_t prefix = runner.run_blocks(layout, count, b * per_block, end * per_block, out);
    if (prefix < out.size()) return false;
    for (std::uint64_t i = 0; i < out.size(); ++i) {
      const std::uint64_t k = i % per_block;
      const BlockSums& block = out[i].points.front();
      add_sums(totals[k], block.sums);
      moments[k].merge(block.moments);
      groups[k].add_block(block.sums, block.moments.n);
    }
  }
  points.clear();
  for (std::uint64_t k = 0; k < per_block; ++k) {
    points.push_back(
        {estimate_point(static_cast<int>(k + 1), HT[k], totals[k], moments[k], study), HT[k], std::move(groups[k])});
  }
  return true;
}

void compare_slice(TaskRunner& runner, SliceResult& slice, std::uint64_t seed, std::uint64_t count) {
  std::vector<double> HT;
  for (const PointEstimate& p : slice.points) HT.push_back(p.value.HT);
  const EngineLayout layout = make_layout({slice.study}, 0, seed, HT);
  PairLayout pairs;
  pairs.count = count;
  pairs.setups = {pair_setup(slice.points, slice.study)};
  // One task per block, every point in it: a point's moments do not depend
  // on which other points share its task.
  pairs.chunk = layout.points;
  pairs.chunks = 1;
  const std::uint64_t tasks = blocks_of(count) * pairs.tasks_per_block(layout);
  runner.plan_cycles(count * layout.points);
  std::vector<PairMoments> joint(layout.points);
  std::vector<std::vector<PairMoments>> out;
  for (std::uint64_t first = 0; first < tasks; first += runner.wave_tasks()) {
    const std::uint64_t n = std::min(runner.wave_tasks(), tasks - first);
    out.assign(n, {});
    runner.run_pairs(layout, pairs, first, first + n, out);
    for (std::uint64_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < out[i].size(); ++k) joint[k].merge(out[i][k]);
    }
  }
  decide(slice, pairs.setups.front(), second_pass_variances(joint));
}

StudyResult run_optimize(const OptimizeRequest& request, TaskRunner& runner) {
  StudyResult result;
  result.requested = request.replications;
  result.optimize = request.indicator;
  for (const STUDY& study : request.slices) {
    Search search(runner, request, study);
    const bool whole = search.run();
    if (search.last().empty()) {
      result.interrupted = true;
      break;
    }
    SliceResult slice;
    slice.study = study;
    for (const WindowPoint& p : search.last()) slice.points.push_back(p.estimate);
    const std::uint64_t count = search.optimum().replications;
    compare_slice(runner, slice, request.seed, count);
    slice.optimum = search.optimum();
    slice.optimum->interrupted = !whole;
    result.replications = std::max(result.replications, count);
    result.slices.push_back(std::move(slice));
    if (!whole) {
      result.interrupted = true;
      break;
    }
  }
  return result;
}

}  // namespace cbmsim
