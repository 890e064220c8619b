// The life cycle of one item, kept in a header so that the replication loop
// is compiled for each variant and law with the draw inlined.
#pragma once

#include <utility>

#include "simulation/simulation.hpp"

namespace cbmsim {

template <int VV, int Law, class Source>
inline CycleOutcome RUNCYCLE(const STUDY& study, const LAWPAR& lawpar, double EF, Source& source,
                             RUNSTATE& runstate, POINTSUMS& sums) {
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

  r.KUU = 0;
  r.CCA = source.uniform();
  r.FEF = dev() * EF;
  r.AE = r.FEF;
  r.AL = 1;
  r.XK = 0;
  r.DEL = r.FEF;
  r.DEL1 = 0;
  r.GF = extra_category ? study.AP1 : AP;

  // The threshold that the interval just simulated aims at when it is a
  // residual margin (GF after a good inspection, AP after variant 4's
  // satisfactory one), else 0. Close to the threshold the margin shrinks
  // geometrically; once the step falls below the precision of the real type
  // the parameter stops moving, and the parameter has then reached the
  // threshold as far as the real type can tell.
  double residual_target = 0;
  bool residual = false;

  for (;;) {
    r.ALFA = DRAWRATE<Law>(NK, lawpar, source, r.CCA);
    if constexpr (residual_variant) {
      r.X = r.AE * r.ALFA;
    } else {
      r.X = (r.FEF / r.AL) * r.ALFA;
    }
    if (r.KUU == 1) r.X = r.X + r.XK;
    if (residual && r.ALFA > 0 && r.X == r.XK) r.X = residual_target;

    if (r.X >= 1) {
      // Failure between two inspections, dated by linear interpolation.
      if constexpr (residual_variant) {
        r.AC = r.AE;
      } else {
        r.AC = r.FEF / r.AL;
      }
      r.PRAI = ((1 - r.XK) / (r.X - r.XK)) * r.AC;
      r.PRI = r.PRAI + r.DEL1;
      sums.PRA = sums.PRA + r.PRAI;
      sums.REP = sums.REP + 1;
      sums.XREP = (((1 - r.XK) / (r.X - r.XK)) * r.AC + sums.XREP) + r.DEL1;
      outcome.failed = true;
      outcome.PRI = r.PRI;
      outcome.PRAI = r.PRAI;
      break;
    }

    if (r.X < r.GF) {
      // Good state: the item goes on.
      outcome.KON = outcome.KON + 1;
      r.KUU = 1;
      r.XK = r.X;
      if constexpr (!residual_variant) {
        r.DEL1 = r.DEL;
        r.FEF = dev() * EF;
        r.AE = r.FEF;
        // The clock advances by the interval the parameter grows over, which
        // in variant 3 stays divided by AL once it has been reduced.
        r.DEL = r.DEL + r.FEF / r.AL;
      } else {
          outcome.KON = outcome.KON + 1;
        if ((r.GF - r.X) < EF) {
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
          r.AL = UM;
          r.DEL1 = r.DEL;
          r.FEF = dev() * EF;
          r.DEL = r.FEF / r.AL + r.DEL;
        } else {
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

    // Unsatisfactory state: planned maintenance ends the cycle.
    if (r.X >= AP && r.X < 1) sums.MAN = sums.MAN + 1;
    sums.XMAN = sums.XMAN + r.X;
    sums.TTT = sums.TTT + r.DEL;
    outcome.X = r.X;
    outcome.DEL = r.DEL;
    break;
  }
  r.KUU = 0;
  sums.KON = sums.KON + outcome.KON;
  runstate = r;
  return outcome;
}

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
