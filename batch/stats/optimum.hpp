// The best periodicity itself, between the points of a grid: a cubic in the
// logarithm of the periodicity fitted to the values of a window of points,
// its stationary point, and a 95% interval from a jackknife over groups of
// whole blocks.
//
// All points draw replication r from the same stream, so their values are
// strongly correlated: two close periodicities differ by a noise that grows
// like the square root of their distance (a cycle changes its course only
// where an inspection crosses an event), and two distant ones by nearly
// independent noises. No simple formula gives the covariance of a window's
// values; deleting one group of blocks at a time gives it, whatever it is,
// since the blocks are independent. The stationary point is a smooth
// function of all the points' means, and the jackknife of that function is
// its delta method with the covariance estimated from the blocks.
//
// A quadratic through a skewed peak puts its vertex off the optimum by an
// amount that grows with the square of the window (the cubic term of the
// curve, projected on the slope); a cubic takes that term in, and what is
// left grows with the fourth power. With common random numbers the slope of
// a cubic is known almost as well as that of a quadratic, so the cubic's
// window can be wider for the same spread and far less bias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "batch/stats/intervals.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// The indicator a search optimises: KTI1 (the highest) or TREL (the lowest).
enum class OptimumOf { KTI1, TREL };

/// The figure of an indicator and whether higher is better.
double Indicators::*optimum_member(OptimumOf of);
bool optimum_highest(OptimumOf of);
/// The other of the two.
OptimumOf other_indicator(OptimumOf of);

/// How a search ended.
enum class OptimumState {
  found,      ///< an optimum inside the range searched, with its interval when estimated
  at_end,     ///< the indicator is best at an end of the range searched: no interior optimum
  not_found,  ///< no optimum could be fitted (a flat curve, too few replications)
  not_begun,  ///< stopped before a round was complete
};

/// What a search found for one slice. Values not known are NaN.
struct Optimum {
  OptimumOf indicator = OptimumOf::KTI1;
  OptimumState state = OptimumState::not_found;
  double HT = 0, HT_lo = 0, HT_hi = 0;           ///< the optimal periodicity and its 95% interval
  double value = 0, value_lo = 0, value_hi = 0;  ///< the indicator there
  double other = 0, other_lo = 0, other_hi = 0;  ///< the other indicator there
  double end = 0;                                ///< at_end: the periodicity of that end
  bool end_high = false;                         ///< at_end: the upper end, else the lower
  double range_lo = 0, range_hi = 0;             ///< the range searched
  double NN = 0, DS = 0;                         ///< the study's range, the lesser first
  bool extended = false;                         ///< the range goes past NN..DS
  bool fixed_range = false;                      ///< the search was kept within NN..DS
  double target = 0;                             ///< relative 95% half-width asked for
  bool met = false;                              ///< the interval is that narrow
  bool interrupted = false;                      ///< the search was stopped: the last complete round
  std::uint64_t replications = 0;                ///< per point, in the last round
  int rounds = 0;                                ///< complete rounds
  std::uint64_t simulated = 0;                   ///< replications of every point of every complete round
};

/// The periodicities the study's entries allow (a study with NN = DS = h is
/// accepted for h in [first, second]): 0.0001 to 1000 mean lives of the item
/// and, under law 3, of the law's mean rate too; the reduced periodicity of
/// variants 3 and 4 (h / UM) at least the least.
std::pair<double, double> periodicity_range(const STUDY& study);

/// Groups of most this many; past it, neighbouring groups are merged.
inline constexpr std::size_t kMaxGroups = 512;

/// A point's sums by groups of consecutive blocks, for the jackknife: each
/// group 2^j whole blocks (the last one possibly fewer), at most kMaxGroups.
struct GroupedSums {
  std::vector<POINTSUMS> groups;
  std::vector<double> counts;  ///< replications per group
  std::uint64_t blocks = 0;
  std::uint64_t blocks_per_group = 1;
  /// Adds the next block, of `replications` replications.
  void add_block(const POINTSUMS& block, double replications);
};

/// One point of a window: its estimate (from the engine's sums) and its groups.
struct WindowPoint {
  PointEstimate estimate;
  double HT = 0;
  GroupedSums groups;
};

/// What one window tells of the optimum.
struct WindowFit {
  bool found = false;  ///< the fitted cubic has its optimum within reach of the window
  /// The optimum's position in the window, -1 at its first point and 1 at
  /// its last (on the logarithmic scale).
  double place = 0;
  double HT = 0, HT_lo = 0, HT_hi = 0;  ///< lo, hi NaN when not estimated
  double value = 0, value_lo = 0, value_hi = 0;
  double other = 0, other_lo = 0, other_hi = 0;
  /// The jackknife's relative standard error of the curvature at the
  /// optimum: the optimum is a ratio (slope over curvature), near normal
  /// only while its denominator is well known. NaN when not estimated.
  double curvature_error = 0;
};

/// How far outside the window (in half-widths) a fitted optimum is still
/// taken as found.
inline constexpr double kReach = 1.5;

/// Fits the cubic to the window (points in increasing periodicity, every one
/// over the same replications and groups) and finds its optimum of
/// `indicator`, with the jackknife's 95% intervals (Student's t on the groups
/// less one) of the periodicity (on the logarithmic scale), the indicator
/// and the other one there.
WindowFit fit_window(const std::vector<WindowPoint>& points, const STUDY& study, OptimumOf indicator);

/// The difference of two points' figures, a - b, and its standard error by
/// the same jackknife (the points over the same replications and groups).
struct Difference {
  double value = 0;
  double se = 0;  ///< NaN when not estimated
};
Difference point_difference(const WindowPoint& a, const WindowPoint& b, const STUDY& study, OptimumOf indicator);

/// The relative half-width of an interval of the periodicity.
double relative_half_width(double HT, double lo, double hi);

}  // namespace cbmsim
