#include "batch/stats/intervals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/stats/quantiles.hpp"

namespace cbmsim {

namespace {

/// Lower 97.5% Poisson limits of a count of 1, 2 and 3 (half the 2.5%
/// points of chi-square with 2, 4 and 6 degrees of freedom).
constexpr double kPoissonLower[4] = {0, 0.02531780798428988, 0.2422092785439649, 0.6186721228956013};

constexpr double kNotEstimated = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Interval wilson_interval(double k, double n) {
  const double p = k / n;
  const double z2 = kZ95 * kZ95;
  const double scale = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / scale;
  const double half = (kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n))) / scale;
  // At k = 0 (or n) the bound is 0 (or 1) exactly; the formula would leave
  // a rounding residue.
  const double lo = k == 0 ? 0.0 : std::max(0.0, centre - half);
  const double hi = k == n ? 1.0 : std::min(1.0, centre + half);
  return {lo, hi};
}

Interval proportion_interval(double k, double n) {
  // Wilson's bound moves in too far when only 1 to 3 events were seen:
  // at a probability near 0.2 / n its coverage falls to 84%. The Poisson
  // limit of the count holds it at 92% or more for every probability.
  Interval interval = wilson_interval(k, n);
  if (k >= 1 && k <= 3) interval.lo = std::min(interval.lo, kPoissonLower[static_cast<int>(k)] / n);
  const double others = n - k;
  if (others >= 1 && others <= 3) interval.hi = std::max(interval.hi, 1 - kPoissonLower[static_cast<int>(others)] / n);
  return interval;
}

namespace {

/// The seven quantities every indicator is made of. Each is estimated on
/// its own, from the events it rests on: the failure probability RE from
/// the count of failures (a binomial interval); the means over all
/// replications (KO, the operating time of a cycle) from the replications;
/// the means over the failures (TOT, TRE) from the failures and those over
/// the planned maintenances (TBB, TBE) from the maintenances, each a
/// Student interval on its own sample, allowing for its skewness.
constexpr int index(Part part) { return static_cast<int>(part); }
constexpr int kRE = index(Part::RE), kKO = index(Part::KO), kLife = index(Part::life), kTOT = index(Part::TOT),
              kTRE = index(Part::TRE), kTBB = index(Part::TBB), kTBE = index(Part::TBE), kParts = kPartCount;
using Parts = std::array<double, kParts>;

/// Positions in the outcome vector.
enum Outcome {
  kInspections,
  kMaintenance,
  kFailure,
  kTimeToFailure,
  kTimeAfterInspection,
  kParameter,
  kTimeToMaintenance
};

/// The indicators at given values of the parts, with MA = 1 - RE (every
/// cycle ends in exactly one of the two) and the cycle's operating time a
/// part of its own.
Indicators indicators_of(const Parts& v, const STUDY& study) {
  PartValues parts;
  parts.RE = v[kRE];
  parts.KO = v[kKO];
  parts.TOT = v[kTOT];
  parts.TRE = v[kTRE];
  parts.TBB = v[kTBB];
  parts.TBE = v[kTBE];
  parts.MA = 1 - parts.RE;
  parts.life = v[kLife];
  return indicators_of_parts(parts, 0, study);
}

/// One part: its value, interval, the count of events it rests on, and
/// the direction in the outcome means along which it varies to first order
/// (a mean over a subset varies with its outcome less the mean times the
/// subset's flag), which gives its correlation with the other parts.
struct PartEstimate {
  double value = 0;
  double lo = 0;
  double hi = 0;
  double events = 0;
  OutcomeVector direction{};
};

/// a' C b for the co-moment matrix C of the outcomes.
double co_spread(const Moments& moments, const OutcomeVector& a, const OutcomeVector& b) {
  double total = 0;
  for (int i = 0; i < kOutcomes; ++i) {
    for (int j = 0; j < kOutcomes; ++j) {
      const double c = moments.comoment[std::min(i, j)][std::max(i, j)];
      total = total + (a[i] * c) * b[j];
    }
  }
  return total;
}

OutcomeVector unit(Outcome i) {
  OutcomeVector v{};
  v[i] = 1;
  return v;
}

/// The sum of cubed deviations from `mean`, within a subset of `events`
/// replications, of the sum of the outcomes flagged in `summed`: at most one
/// of them is non-zero in a replication, and all are zero outside the
/// subset, so the power sums over all replications are those over the
/// subset, and the power sums of the sum those of its terms added.
double subset_cubed(const Moments& moments, const OutcomeVector& summed, double mean, double events) {
  double total = 0;
  for (int i = 0; i < kOutcomes; ++i) {
    if (summed[i] == 0) continue;
    const double mu = moments.mean[i];
    const double square = moments.comoment[i][i];
    const double s1 = moments.n * mu;
    const double s2 = square + (moments.n * mu) * mu;
    const double s3 = (moments.cubed[i] + (3 * mu) * square) + ((moments.n * mu) * mu) * mu;
    total = total + ((s3 - (3 * mean) * s2) + ((3 * mean) * mean) * s1);
  }
  return total - ((events * mean) * mean) * mean;
}

/// A mean over `events` replications (all, or those of one ending: `flag`,
/// or -1 for all) of the outcomes flagged in `summed`, with its Student
/// interval on events - 1 degrees of freedom and the unbiased variance,
/// allowing for the skewness of the sample. The spread along the mean's
/// direction is the sum of squared deviations within those replications.
///
/// Times to failure and parameters at maintenance can be far from
/// symmetric; the symmetric interval around a mean of a few such values
/// then misses on the side of the long tail far more often than on the
/// other (under a lognormal rate, TBE's upper bound alone missed 7 times in
/// 100 with 60 maintenances). Hall's transformation of the studentized mean,
///   g(w) = ((1 + skew w / 3)^3 - 1) / skew + skew / (6 events),
/// w = (mean - true mean) / sd, removes its skewness to the order of
/// 1 / sqrt(events) and is increasing for every skew; the interval is the
/// set where sqrt(events) g(w) lies within the t quantiles. It moves towards
/// the long tail by about skew sd (2 t^2 + 1) / (6 events), and stretches
/// on that side; without skew it is Student's.
PartEstimate mean_part(double value, double events, const OutcomeVector& summed, int flag, const Moments& moments) {
  OutcomeVector direction = summed;
  if (flag >= 0) direction[flag] = direction[flag] - value;
  PartEstimate part{value, kNotEstimated, kNotEstimated, events, direction};
  if (!(events >= 2)) return part;
  const double spread = std::max(0.0, co_spread(moments, direction, direction));
  const double sd = std::sqrt(spread / (events - 1));
  const double c = t_quantile(0.975, static_cast<std::int64_t>(events) - 1) / std::sqrt(events);
  const double skew =
      spread > 0 ? (subset_cubed(moments, summed, value, events) / events) / std::pow(spread / events, 1.5) : 0.0;
  // g's inverse, (3 / skew) (cbrt(1 + skew u) - 1) with u = x - skew / (6
  // events), written as 3 u / (r^2 + r + 1), r the cube root, so that it
  // does not cancel as the skew goes to 0 (where it is u).
  const auto inverse = [&](double x) {
    const double u = x - skew / (6 * events);
    const double r = std::cbrt(1 + skew * u);
    return (3 * u) / ((r * r + r) + 1);
  };
  part.lo = value - sd * inverse(c);
  part.hi = value - sd * inverse(-c);
  return part;
}

/// A mean part whose values never exceed `bound`, the largest of them seen
/// being `reach`: its upper bound allows for what the sample cannot show.
///
/// The time from the last inspection to a failure can be a mixture of
/// short times (failures within the intervals shortened after a
/// satisfactory inspection) and, a few in a hundred, long ones (failures
/// within a full interval). A sample of 20 or 30 failures that met none of
/// the long ones has a small mean, spread and skew, and its Student
/// interval ends below the true mean in one run in ten. The model bounds
/// every value, though, and the sample shows how far it reached: the
/// probability mass above the largest of k values of a continuous law is
/// Beta(1, k), of mean 1 / (k + 1), and whatever lies there lifts the mean
/// by at most (bound - reach) times that mass. That expected lift,
///   delta = (bound - reach) / (k + 1),
/// is combined with the upper half-width h as an independent error (the
/// variances added, as the parts of a composite are): h' = sqrt(h^2 +
/// delta^2). Where the sample already spans its range (delta small beside
/// h) the interval barely moves; where it sits far below the bound it
/// grows by up to delta. A quantile of the Beta mass in place of its mean,
/// or delta added in full, would cover well over 96% under a normal or
/// Weibull rate (measured); the mean in quadrature holds 95%. The upper
/// bound is kept within the bound itself.
PartEstimate with_upper_bound(PartEstimate part, double bound, double reach) {
  if (!(part.events >= 2) || !(part.hi >= part.value)) return part;
  const double delta = std::max(0.0, bound - reach) / (part.events + 1);
  const double half = part.hi - part.value;
  part.hi = std::max(part.value, std::min(bound, part.value + std::sqrt(half * half + delta * delta)));
  return part;
}

}  // namespace

PointEstimate estimate_point(int point, double HT, const POINTSUMS& sums, const Moments& moments, const STUDY& study) {
  PointEstimate estimate;
  estimate.point = point;
  estimate.sums = sums;
  estimate.moments = moments;
  const SumValues base = sum_values(sums);
  const double n = moments.n;
  estimate.value = point_indicators(base, n, HT, study);

  std::array<PartEstimate, kParts> parts;
  {
    const Interval RE = proportion_interval(base.REP, n);
    parts[kRE] = {base.REP / n, RE.lo, RE.hi, n, unit(kFailure)};
    if (n < 2) parts[kRE].lo = parts[kRE].hi = kNotEstimated;
  }
  parts[kKO] = mean_part(base.KON / n, n, unit(kInspections), -1, moments);
  OutcomeVector life{};
  life[kTimeToFailure] = 1;
  life[kTimeToMaintenance] = 1;
  parts[kLife] = mean_part((base.XREP + base.TTT) / n, n, life, -1, moments);
  const double TOT = base.XREP / base.REP;
  const double TRE = base.PRA / base.REP;
  const double TBB = base.TTT / base.MAN;
  const double TBE = base.XMAN / base.MAN;
  parts[kTOT] = mean_part(TOT, base.REP, unit(kTimeToFailure), kFailure, moments);
  parts[kTRE] = mean_part(TRE, base.REP, unit(kTimeAfterInspection), kFailure, moments);
  // A failure comes within one inspection interval, at most the
  // periodicity deviated by 1 + ZAW (the reduced and residual intervals
  // are shorter), so the time from the last inspection to it never exceeds
  // that.
  parts[kTRE] = with_upper_bound(parts[kTRE], (1 + study.ZAW) * HT, moments.largest[kTimeAfterInspection]);
  parts[kTBB] = mean_part(TBB, base.MAN, unit(kTimeToMaintenance), kMaintenance, moments);
  parts[kTBE] = mean_part(TBE, base.MAN, unit(kParameter), kMaintenance, moments);

  Parts centre;
  for (int i = 0; i < kParts; ++i) centre[i] = parts[i].value;
  const Indicators at_centre = indicators_of(centre, study);
  // The indicators with one part moved to either bound of its interval.
  std::array<Indicators, kParts> at_lo, at_hi;
  std::array<std::array<double, kParts>, kParts> correlation{};
  for (int i = 0; i < kParts; ++i) {
    Parts moved = centre;
    moved[i] = parts[i].lo;
    at_lo[i] = indicators_of(moved, study);
    moved[i] = parts[i].hi;
    at_hi[i] = indicators_of(moved, study);
    for (int j = 0; j < kParts; ++j) {
      const double ii = co_spread(moments, parts[i].direction, parts[i].direction);
      const double jj = co_spread(moments, parts[j].direction, parts[j].direction);
      const double ij = co_spread(moments, parts[i].direction, parts[j].direction);
      correlation[i][j] = i == j ? 1.0 : (ii > 0 && jj > 0 ? std::clamp(ij / std::sqrt(ii * jj), -1.0, 1.0) : 0.0);
    }
  }

  // Where some cycles ended only by the stall rule and the model's would
  // have gone on without bound, the count of inspections measures the
  // precision of the real type, not the model: KO and every indicator made
  // of it are not estimated there.
  const bool stalled = sums.stalled > 0 && stalls_distort(study);

  // A study without randomness (NK 0, ZAW 0) repeats one cycle: its
  // figures are exact.
  const bool exact = study.NK == 0 && study.ZAW == 0;
  for (const IndicatorInfo& info : kIndicators) {
    double& value = estimate.value.*info.member;
    double& lo = estimate.lo.*info.member;
    double& hi = estimate.hi.*info.member;
    const unsigned made_of = info.parts;
    if (stalled && (made_of & bit(Part::KO)) != 0) {
      value = lo = hi = kNotEstimated;
      continue;
    }
    if (made_of == 0) {
      lo = hi = value;
      continue;
    }
    const double events = info.rests_on == RestsOn::failures      ? base.REP
                          : info.rests_on == RestsOn::maintenance ? base.MAN
                                                                  : n;
    if (events == 0) {
      value = lo = hi = kNotEstimated;
      continue;
    }
    if (exact) {
      lo = hi = value;
      continue;
    }
    bool estimated = events >= 2;
    for (int i = 0; i < kParts; ++i) {
      if ((made_of & bit(static_cast<Part>(i))) != 0 && !(parts[i].events >= 2)) estimated = false;
    }
    if (!estimated) {
      lo = hi = kNotEstimated;
      continue;
    }
    // Each part moves the indicator down by `down` and up by `up` within
    // its interval; the indicator's interval recovers the variance from
    // these (MOVER), correlated as the parts are. With one part it is the
    // image of that part's interval.
    std::array<double, kParts> down{}, up{}, sign{};
    int count = 0;
    double lowest = 0, highest = 0;
    for (int i = 0; i < kParts; ++i) {
      if ((made_of & bit(static_cast<Part>(i))) == 0) continue;
      const double g0 = at_centre.*info.member;
      const double g_lo = at_lo[i].*info.member;
      const double g_hi = at_hi[i].*info.member;
      down[i] = std::max(0.0, g0 - std::min(g_lo, g_hi));
      up[i] = std::max(0.0, std::max(g_lo, g_hi) - g0);
      sign[i] = g_hi >= g_lo ? 1.0 : -1.0;
      lowest = std::min(g_lo, g_hi);
      highest = std::max(g_lo, g_hi);
      ++count;
    }
    if (count == 1) {
      lo = lowest;
      hi = highest;
      continue;
    }
    double below = 0, above = 0;
    for (int i = 0; i < kParts; ++i) {
      for (int j = 0; j < kParts; ++j) {
        const double r = (sign[i] * sign[j]) * correlation[i][j];
        below = below + (r * down[i]) * down[j];
        above = above + (r * up[i]) * up[j];
      }
    }
    lo = value - std::sqrt(std::max(0.0, below));
    hi = value + std::sqrt(std::max(0.0, above));
  }
  return estimate;
}

}  // namespace cbmsim
