// The search for the best periodicity itself: rounds of points, each
// computed by the engine's tasks as a plain run computes them, until the 95%
// interval of the optimal periodicity is narrow enough or the replications
// reach their cap.
//
// A search first takes a coarse grid over NN..DS; where the best point is
// an end of it, it goes on past that end in steps that double, as far as
// the entries allow, until a point is worse than the one before; a range
// much wider than a window is then narrowed by finer grids about the best
// point. From there each round is a window of points about the current
// estimate and a cubic in the logarithm of the periodicity fitted to them
// (batch/stats/optimum.hpp). A window whose optimum lies off its middle is
// moved onto it at the same count; otherwise the count doubles. A round
// ends the search when its window is centred on its optimum, the interval
// is narrow enough and the curvature there well known (the optimum is a
// ratio with the curvature below). The window's width follows the
// precision asked for: narrower for a finer precision, whose interval the
// terms of the curve past the cubic would bias in a wider one.
//
// Every round's points are computed from replication 0, each block as the
// first pass computes it and the blocks added in block order: a round's
// point is the plain run's point of that periodicity and count, bit for
// bit, and the search depends on the seed alone, not on the threads or the
// processes that ran it.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/engine/engine.hpp"
#include "batch/stats/optimum.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// What a search is asked for.
struct OptimizeRequest {
  std::vector<STUDY> slices;  ///< one search per slice
  OptimumOf indicator = OptimumOf::KTI1;
  double precision = 0.05;   ///< relative 95% half-width of the optimal periodicity
  bool fixed_range = false;  ///< keep every point within NN..DS
  std::uint64_t seed = 0;
  std::uint64_t replications = 1;  ///< per point, the most a round may take
};

/// Points of a window.
inline constexpr int kWindowPoints = 9;
/// Replications of the first rounds: enough groups for the jackknife.
inline constexpr std::uint64_t kFirstBlocks = 16;

/// The half-width of a window on the logarithmic scale for a precision:
/// the cubic's bias grows with its fourth power, its spread falls with it.
double window_half_width(double precision);

/// The points of one round at `count` replications per point: each point's
/// estimate from the engine's blocks, added in block order, and its groups
/// of blocks. False when a stop cut the round short (`points` then holds
/// nothing of it).
bool evaluate_round(TaskRunner& runner, const STUDY& study, std::uint64_t seed, const std::vector<double>& HT,
                    std::uint64_t count, std::vector<WindowPoint>& points);

/// The second pass over a slice's points (every point beside the best
/// ones), as a plain run of those periodicities makes it: fills the slice's
/// decisions and best points.
void compare_slice(TaskRunner& runner, SliceResult& slice, std::uint64_t seed, std::uint64_t count);

/// The whole search, slice by slice. Each slice holds the points of its last
/// complete round, compared, and its optimum; replications is the largest
/// count of a last round, requested the cap, interrupted whether a stop
/// ended a search (the slices after it are not searched).
StudyResult run_optimize(const OptimizeRequest& request, TaskRunner& runner);

}  // namespace cbmsim
