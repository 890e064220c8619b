// The life cycle of one item (RUNCYCLE), with the state of a replication and
// the sums of the point it adds to. It is kept in a header so that the
// replication loop is compiled for each variant and law with the draw
// inlined; the sweep (simulation.hpp) builds on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/model.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// The state of one replication. Every field is set before it is read, so
/// nothing carries over from one replication to the next.
struct RUNSTATE {
  double FEF = 0;        ///< deviated periodicity: deviation factor times EF
  double AE = 0;         ///< interval length in variants 2 and 4
  std::int16_t AL = 1;   ///< periodicity divisor: 1, or UM once variant 3 found the satisfactory state
  double X = 0;          ///< parameter at the end of the current interval
  double XK = 0;         ///< parameter at the last inspection; 0 before the first
  std::int16_t KUU = 0;  ///< 1 once this replication has had an inspection
  double DEL = 0;        ///< operating time at the end of the current interval
  double DEL1 = 0;       ///< operating time of the last inspection; 0 before the first
  double GF = 0;         ///< threshold of the good state: AP (variants 1, 2) or AP1 (3, 4)
  double AC = 0;         ///< length of the interval in which the failure occurred
  double PRAI = 0;       ///< time from the last inspection (or the start) to the failure
  double PRI = 0;        ///< operating time to failure
  double APXX = 0;       ///< shortened interval of variant 4 in the satisfactory state
  double CCA = 0;        ///< uniform that sets the deviation factor
  double ALFA = 0;       ///< rate of change of the parameter in the current interval
};

/// The sums of the current periodicity point. The counts are wider than 16
/// bits so that long batch runs cannot overflow them.
struct POINTSUMS {
  double KON = 0;        ///< inspections (a good one counts 2 in variants 2 and 4)
  std::int64_t MAN = 0;  ///< replications ended in planned maintenance
  std::int64_t REP = 0;  ///< replications ended in failure
  double XREP = 0;       ///< sum of the operating times to failure
  double PRA = 0;        ///< sum of the times from the last inspection to failure
  double XMAN = 0;       ///< sum of the parameter values found at planned maintenance
  double TTT = 0;        ///< sum of the operating times of planned maintenance
  /// Replications in which a residual interval stopped moving the parameter
  /// and the stall rule took it to its threshold: the cycle then ended (or
  /// went on) only because the margin fell below the precision of the real
  /// type, so its count of inspections is not the model's.
  std::int64_t stalled = 0;
};

/// What one replication added to the sums, for per-replication statistics.
struct CycleOutcome {
  double KON = 0;        ///< inspections counted, as KON counts them
  bool failed = false;   ///< ended in failure, else in planned maintenance
  double PRI = 0;        ///< failure: operating time to failure
  double PRAI = 0;       ///< failure: time from the last inspection to failure
  double X = 0;          ///< planned maintenance: parameter value found
  double DEL = 0;        ///< planned maintenance: operating time
  bool stalled = false;  ///< the stall rule took the parameter to a threshold (see POINTSUMS::stalled)
};

/// The most intervals one replication may take. The entry checks keep every
/// accepted study far below it: at the shortest accepted periodicity, 1E-4
/// of the mean life, a cycle takes about 10^4 intervals, and about 10^5 when
/// the widest accepted deviation holds a whole cycle at a tenth of it.
inline constexpr std::int64_t kMaxIntervals = 10'000'000;

/// Consecutive intervals in which a positive rate leaves the parameter
/// unchanged (its increment below the precision of the real type) after
/// which the parameter is taken to have stopped for good. A heavy-tailed
/// law may leave it unchanged in a good share of single intervals; a
/// thousand in a row do not happen in an accepted study.
inline constexpr std::int64_t kStalledIntervals = 1000;

/// A replication that would never end: it reached kMaxIntervals, or its
/// parameter stopped moving although its rate is positive. No accepted study
/// gets here; it marks a study that bypassed the entry checks (or a fault).
/// The run that meets it ends without results.
class EndlessCycle : public std::runtime_error {
 public:
  enum class Cause {
    interval_bound,  ///< kMaxIntervals intervals without failure or planned maintenance
    stalled,         ///< kStalledIntervals positive rates in a row left the parameter unchanged
  };

  EndlessCycle(double periodicity, Cause why)
      : std::runtime_error(describe(periodicity, why)), EF(periodicity), cause(why) {}

  double EF;  ///< nominal periodicity of the point whose cycle did not end
  Cause cause;

 private:
  static std::string describe(double periodicity, Cause why) {
    char number[32];
    std::snprintf(number, sizeof number, "%.6G", periodicity);
    std::string text = "при периодичности ";
    text += number;
    if (why == Cause::interval_bound) {
      text += " цикл не закончился за ";
      text += std::to_string(kMaxIntervals);
      text += " интервалов";
    } else {
      text += " параметр перестал расти при положительной скорости (шаг меньше точности числа)";
    }
    return text;
  }
};

/// Thrown off the replication loop, so that the loop carries only the test.
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_endless_cycle(double EF, EndlessCycle::Cause cause) {
  throw EndlessCycle(EF, cause);
}

/// One life cycle of a new item at nominal periodicity EF under variant VV
/// and rate law Law. It adds its outcome to `sums` and also returns it.
template <int VV, int Law, class Source>
inline CycleOutcome RUNCYCLE(const STUDY& study, const LAWPAR& lawpar, double EF, Source& source, RUNSTATE& runstate,
                             POINTSUMS& sums) {
  static_assert(VV >= 1 && VV <= 4, "the variants are numbered 1 to 4");
  // Variants 1 and 3 keep a nominal periodicity (divided by AL in variant 3's
  // satisfactory state); variants 2 and 4 may shorten the next interval to
  // the residual margin, the time to reach the threshold at the mean rate.
  constexpr bool residual_variant = (VV == 2 || VV == 4);
  constexpr bool extra_category = (VV == 3 || VV == 4);

  const double ZAW = study.ZAW;
  const double AP = study.AP;
  const double NK = study.NK;

  // The replication works on a copy of its state and of its inspection
  // count, which the compiler keeps in registers; both reach the caller's
  // objects once, at the end. Every count added to KON is a whole number
  // far below 2^53, so adding the replication's count once gives exactly
  // the sum of adding each inspection in turn.
  RUNSTATE r = runstate;
  CycleOutcome outcome;

  // The deviation factor, from the current CCA at every use, in [1 - ZAW, 1 + ZAW).
  auto dev = [&r, ZAW] { return ((2 * r.CCA) - 1) * ZAW + 1; };

  // A new item: parameter 0 at operating time 0, no inspection yet. The
  // first interval is deviated by a uniform of its own.
  r.KUU = 0;
  r.CCA = source.uniform();
  r.FEF = dev() * EF;
  r.AE = r.FEF;
  r.AL = 1;
  r.XK = 0;
  r.DEL = r.FEF;
  r.DEL1 = 0;
  // The good state ends at AP in variants 1 and 2; variants 3 and 4 put the
  // satisfactory category between AP1 and AP.
  r.GF = extra_category ? study.AP1 : AP;

  // The threshold that the interval just simulated aims at when it is a
  // residual margin (GF after a good inspection, AP after variant 4's
  // satisfactory one), else 0. Close to the threshold the margin shrinks
  // geometrically; once the step falls below the precision of the real type
  // the parameter stops moving, and the parameter has then reached the
  // threshold as far as the real type can tell.
  double residual_target = 0;
  bool residual = false;

  // Guards against a cycle without end (see EndlessCycle): the intervals
  // simulated, and the run of intervals that left the parameter unchanged.
  std::int64_t intervals = 0;
  std::int64_t stalled = 0;
  std::int64_t last_stalled = 0;

  for (;;) {
    if (++intervals > kMaxIntervals) [[unlikely]] {
      throw_endless_cycle(EF, EndlessCycle::Cause::interval_bound);
    }
    // One interval: a fresh rate, and the parameter grows linearly over the
    // interval from its value at the last inspection.
    r.ALFA = DRAWRATE<Law>(NK, lawpar, source, r.CCA);
    if constexpr (residual_variant) {
      r.X = r.AE * r.ALFA;
    } else {
      r.X = (r.FEF / r.AL) * r.ALFA;
    }
    if (r.KUU == 1) r.X = r.X + r.XK;

    if (r.X == r.XK) [[unlikely]] {
      if (r.ALFA > 0) {
        if (residual) {
          // Departure from the written model, which would repeat the
          // shrinking residual interval for ever: the margin is below the
          // precision of the real type, so the parameter is taken to have
          // reached the threshold it was aiming at.
          r.X = residual_target;
          outcome.stalled = true;
        } else {
          // A positive rate that cannot move the parameter: if it keeps
          // happening the cycle has no end.
          stalled = last_stalled == intervals - 1 ? stalled + 1 : 1;
          last_stalled = intervals;
          if (stalled >= kStalledIntervals) throw_endless_cycle(EF, EndlessCycle::Cause::stalled);
        }
      }
    }

    if (r.X >= 1) {
      // Failure between two inspections, dated by linear interpolation
      // inside the interval from the last inspection.
      if constexpr (residual_variant) {
        r.AC = r.AE;
      } else {
        r.AC = r.FEF / r.AL;
      }
      r.PRAI = ((1 - r.XK) / (r.X - r.XK)) * r.AC;
      r.PRI = r.PRAI + r.DEL1;
      sums.PRA = sums.PRA + r.PRAI;
      sums.REP = sums.REP + 1;
      // PRAI again by the same expression, so XREP grows by PRI.
      sums.XREP = (((1 - r.XK) / (r.X - r.XK)) * r.AC + sums.XREP) + r.DEL1;
      outcome.failed = true;
      outcome.PRI = r.PRI;
      outcome.PRAI = r.PRAI;
      break;
    }

    if (r.X < r.GF) {
      // Good state: the item goes on, and this inspection is the last one.
      outcome.KON = outcome.KON + 1;
      r.KUU = 1;
      r.XK = r.X;
      if constexpr (!residual_variant) {
        r.DEL1 = r.DEL;
        r.FEF = dev() * EF;
        r.AE = r.FEF;
        // Departure from the written model, which advances the operating
        // time by FEF here: in variant 3 after the reduction the parameter
        // grows over FEF / AL, and the clock must advance by the same
        // interval, as it does after the satisfactory inspection. In
        // variant 1 AL is 1 and both agree.
        r.DEL = r.DEL + r.FEF / r.AL;
      } else {
        // Variants 2 and 4 count the inspection and the residual-life
        // assessment after it.
        outcome.KON = outcome.KON + 1;
        if ((r.GF - r.X) < EF) {
          // The margin to GF is shorter than the periodicity: the next
          // inspection comes when the mean rate would reach GF.
          r.DEL1 = r.DEL;
          r.AE = r.GF - r.X;
          r.AE = dev() * r.AE;
          r.DEL = r.DEL + r.AE;
          residual = true;
          residual_target = r.GF;
        } else {
          r.FEF = dev() * EF;
          r.AE = r.FEF;
          r.DEL1 = r.DEL;
          r.DEL = r.DEL + r.FEF;
          residual = false;
        }
      }
      continue;
    }

    if constexpr (extra_category) {
      if (r.X >= r.GF && r.X < AP) {
        // Satisfactory state: inspect more often from now on.
        outcome.KON = outcome.KON + 1;
        r.KUU = 1;
        r.XK = r.X;
        const std::int16_t UM = study.UM;
        if constexpr (VV == 3) {
          // The periodicity stays divided by UM for the rest of the cycle.
          r.AL = UM;
          r.DEL1 = r.DEL;
          r.FEF = dev() * EF;
          r.DEL = r.FEF / r.AL + r.DEL;
        } else {
          // Variant 4: the next interval is the margin to AP when that is
          // shorter than the reduced periodicity, else the reduced one.
          if ((AP - r.X) < EF / UM) {
            r.DEL1 = r.DEL;
            r.APXX = (AP - r.X) * dev();
            r.DEL = r.DEL + r.APXX;
            r.AE = r.APXX;
            residual = true;
            residual_target = AP;
          } else {
            r.DEL1 = r.DEL;
            r.FEF = dev() * EF;
            r.DEL = r.FEF / UM + r.DEL;
            r.AE = r.FEF / UM;
            residual = false;
          }
        }
        continue;
      }
    }

    // Unsatisfactory state: planned maintenance ends the cycle. Every
    // arrival here in variants 1 to 4 has AP <= X < 1.
    if (r.X >= AP && r.X < 1) sums.MAN = sums.MAN + 1;
    sums.XMAN = sums.XMAN + r.X;
    sums.TTT = sums.TTT + r.DEL;
    outcome.X = r.X;
    outcome.DEL = r.DEL;
    break;
  }
  r.KUU = 0;
  sums.KON = sums.KON + outcome.KON;
  sums.stalled = sums.stalled + (outcome.stalled ? 1 : 0);
  runstate = r;
  return outcome;
}

/// Calls f.template operator()<VV, Law>() for the study's variant and law, so
/// that a replication loop is compiled once for each pair.
template <class F>
inline decltype(auto) with_variant_and_law(int VV, int Law, F&& f) {
  auto by_law = [&]<int V>() -> decltype(auto) {
    switch (Law) {
      case 1: return f.template operator()<V, 1>();
      case 2: return f.template operator()<V, 2>();
      case 3: return f.template operator()<V, 3>();
      default: return f.template operator()<V, 4>();
    }
  };
  switch (VV) {
    case 1: return by_law.template operator()<1>();
    case 2: return by_law.template operator()<2>();
    case 3: return by_law.template operator()<3>();
    default: return by_law.template operator()<4>();
  }
}

}  // namespace cbmsim
