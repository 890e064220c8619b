// The 95% intervals of a point's indicators from its sums and the moments
// of its outcomes: each indicator is a function of a few means, each mean
// estimated from the events it rests on, and the intervals of the means are
// combined as the parts of a composite are.
#pragma once

#include <cstdint>

#include "batch/stats/moments.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"
namespace cbmsim {

/// A 95% confidence interval.
struct Interval {
  double lo = 0;
  double hi = 0;
};

/// Everything known of one periodicity point after the run. An indicator
/// whose value rests on nothing that happened (TOT and TRE without a
/// failure; TBB, TBE, KTI, GOT and KTI1 without planned maintenance) is NaN
/// in value, lo and hi; an interval resting on fewer than two events of what
/// the indicator divides by is NaN in lo and hi, the value being given.
/// Where the stall rule ended some cycles (sums.stalled) of a study whose
/// cycles it distorts (stalls_distort), KO and every indicator made of it
/// are NaN in value, lo and hi: they would measure the precision of the real
/// type, not the model.
struct PointEstimate {
  int point = 0;      ///< 1 to the number of points
  Indicators value;   ///< point_indicators of the point's sums (NaN where undefined)
  Indicators lo, hi;  ///< interval bounds of each indicator (HT: the point's HT)
  POINTSUMS sums;     ///< the point's sums over all its replications
  Moments moments;
};

/// The indicators of a point and their intervals from its sums and moments.
PointEstimate estimate_point(int point, double HT, const POINTSUMS& sums, const Moments& moments, const STUDY& study);

/// Wilson's 95% score interval for a probability of k successes in n trials.
Interval wilson_interval(double k, double n);

/// The 95% interval the batch reports for a probability of k in n: Wilson's,
/// except that with 1 to 3 successes (failures) the lower (upper) bound is
/// the Poisson limit of that count over n where it lies further out.
Interval proportion_interval(double k, double n);

}  // namespace cbmsim
