// What a whole batch run found: one slice per value of the second entry (a
// single slice without one), each with its points, their comparison with the
// best point, and the sets of points that may be best. Every output format
// reads this and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/stats/intervals.hpp"
#include "batch/stats/optimum.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// The difference of one point's indicator to the best point's,
/// value(point) - value(best), with its 95% interval from the paired
/// replications (the same keys at both points). NaN where not estimated.
struct Comparison {
  double diff = 0;
  double lo = 0;
  double hi = 0;
  /// Not significantly different from the best at the 5% level, Bonferroni
  /// over the other points of the grid; always true at the best point.
  bool maybe_best = false;
};

/// A point's comparisons with the best point for the two quantities people
/// optimise.
struct PointDecision {
  Comparison KTI1;  ///< against the point with the highest KTI1
  Comparison TREL;  ///< against the point with the lowest TREL
};

/// A best point that does not exist: no point of the grid has a finite figure.
inline constexpr std::size_t kNoPoint = static_cast<std::size_t>(-1);

/// One periodicity grid at one value of the second entry.
struct SliceResult {
  STUDY study;                           ///< the study with the value written in
  std::vector<PointEstimate> points;     ///< the grid, point 1 first
  std::vector<PointDecision> decisions;  ///< one per point, same order
  std::size_t best_KTI1 = 0;             ///< index into points (the first on ties), or kNoPoint
  std::size_t best_TREL = 0;             ///< never a point whose figure is not finite

  std::optional<Optimum> optimum;  ///< --optimize: what the search found; the points are its last round
};

/// The second entry of a study over two entries.
struct VaryInfo {
  Entry entry = Entry::AP;
  std::string name;            ///< "AP"
  std::vector<double> values;  ///< value j from 1: FROM + (TO - FROM) (j - 1) / (COUNT - 1)
};

/// The precision target and how the run ended against it.
struct PrecisionInfo {
  double target = 0;  ///< largest relative 95% half-width of KTI1 and TREL
  bool met = false;
  std::uint64_t replications = 0;  ///< the final count per point
};

/// A bound that an indicator must keep at a point for the point to be
/// acceptable (--subject-to): NAME<=V or NAME>=V.
struct Constraint {
  std::string text;                      ///< as given: "TREL<=9"
  std::string_view name;                 ///< the indicator's code
  double Indicators::*member = nullptr;  ///< the indicator
  bool at_most = true;                   ///< <=, else >=
  double bound = 0;
};

/// Everything an output needs.
struct StudyResult {
  STUDY study;          ///< as read from the file (the second entry as in the file)
  bool has_MM = false;  ///< MM was given in the study file
  std::uint64_t seed = 0;
  std::uint64_t replications = 0;  ///< per point, as run (after an interrupt: the completed count)
  std::uint64_t requested = 0;     ///< per point, as asked (--replications, MM, or the precision cap)
  bool interrupted = false;
  std::optional<VaryInfo> vary;
  std::optional<PrecisionInfo> precision;
  std::vector<SliceResult> slices;  ///< one without --vary
  std::string command_line;         ///< the arguments, quoted for a shell, to reproduce the run

  /// --subject-to, in the order given; none: no constrained best.
  std::vector<Constraint> constraints;
  /// The item's mean life in hours (--mean-life): every periodicity and time
  /// is shown in hours as well; none: relative only.
  std::optional<double> mean_life;
  /// The points as listed (--periodicities), relative to the mean life, in
  /// the order given; empty: the grid from NN to DS.
  std::vector<double> periodicities;
  std::optional<OptimumOf> optimize;  ///< --optimize: each slice holds its search's last round and optimum
};

}  // namespace cbmsim
