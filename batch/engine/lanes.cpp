// The lane kernel (lanes.hpp). Highway compiles this file once for every
// instruction set it targets: foreach_target.h includes it again for each,
// inside that set's namespace, and HWY_DYNAMIC_DISPATCH calls the best one
// the machine runs.
//
// A lane follows RUNCYCLE step for step: the same uniforms in the same
// order, the same operations on the same operands, in the same order (the
// build forbids fused multiply-adds and reassociation), the same tests. A
// vector operation on doubles rounds each lane as the scalar operation
// rounds it, and a branch of RUNCYCLE becomes a mask that selects, lane by
// lane, what that branch would have stored. What the vector does not hold
// exactly as the scalar code does goes through the scalar code lane by
// lane: exp and log (the library's own, so that the bits agree), a uniform
// drawn again after an exact 0, the stall rule, and every cycle's end,
// where the outcome is formed and the lane takes up its next replication.
#include "batch/engine/lanes.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "batch/engine/replications.hpp"
#include "simulation/runcycle.hpp"

// The file that foreach_target.h includes once for each instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "batch/engine/lanes.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace cbmsim {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VU = hn::Vec<DU>;
using M = hn::Mask<D>;

/// Doubles in one vector, and the replications in flight: two vectors'
/// worth, and at least four, so that the two halves' dependency chains (the
/// twelve-uniform sum, the generator) overlap.
constexpr std::size_t kWidth = hn::MaxLanes(D());
constexpr std::size_t kChunks = kWidth >= 2 ? 2 : 4;
constexpr std::size_t kLanes = kChunks * kWidth;

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

/// The point's constants, as RUNCYCLE and DRAWRATE take them.
struct Point {
  double EF = 0;
  double ZAW = 0;
  double AP = 0;
  double GF = 0;  ///< threshold of the good state: AP (variants 1, 2) or AP1 (3, 4)
  double NK = 0;
  double UM = 0;     ///< periodicity reduction of variants 3 and 4, as a real
  double EF_UM = 0;  ///< EF / UM, the reduced periodicity of variant 4
  double minus_BNL = 0;
  double ANL = 0;
  double inverse_CR = 0;  ///< law 3: 1 / CR, the inverse of the Weibull shape
  double DR = 0;
  double DR_CR = 0;  ///< law 4: DR - CR, the width of the uniform law
  double CR = 0;
};

/// The state of the replications in flight, one element per lane (see
/// RUNSTATE for the model's names). A variant or law that does not use a
/// field leaves it alone.
struct Lanes {
  HWY_ALIGN std::uint64_t s0[kLanes];  ///< each lane's xoshiro256+ state
  HWY_ALIGN std::uint64_t s1[kLanes];
  HWY_ALIGN std::uint64_t s2[kLanes];
  HWY_ALIGN std::uint64_t s3[kLanes];
  /// The length of the interval being simulated, over which the parameter
  /// grows: FEF / AL in variants 1 and 3, AE in 2 and 4. It is also the
  /// length AC of the interval in which a failure occurs.
  HWY_ALIGN double span[kLanes];
  HWY_ALIGN double AL[kLanes];   ///< variant 3's divisor, 1 or UM, as a real
  HWY_ALIGN double dev[kLanes];  ///< laws 3 and 4: the cycle's deviation factor
  HWY_ALIGN double X[kLanes];
  HWY_ALIGN double XK[kLanes];
  HWY_ALIGN std::uint64_t KUU[kLanes];  ///< all bits set once inspected
  HWY_ALIGN double DEL[kLanes];
  HWY_ALIGN double DEL1[kLanes];
  HWY_ALIGN double KON[kLanes];  ///< the cycle's inspections, as KON counts them
  /// Variants 2 and 4: all bits set while the interval is a residual margin
  /// aimed at `target` (see RUNCYCLE's residual_target).
  HWY_ALIGN std::uint64_t residual[kLanes];
  HWY_ALIGN double target[kLanes];
  HWY_ALIGN double intervals[kLanes];    ///< intervals simulated, a whole number
  HWY_ALIGN std::uint64_t busy[kLanes];  ///< all bits set while the lane runs a replication
  std::int64_t stalled[kLanes];          ///< the stall rule's counters, as RUNCYCLE's
  std::int64_t last_stalled[kLanes];
  bool took_to_threshold[kLanes];  ///< the stall rule took the cycle's parameter to a threshold
  std::uint64_t index[kLanes];     ///< the lane's replication, from 0 in the run
};

/// A run of `count` replications through the lanes.
struct Run {
  Point point;
  Lanes lanes;
  std::uint64_t seed = 0;
  std::uint64_t first = 0;
  const UniformSource* streams = nullptr;  ///< else replication keys
  LaneOutcome* out = nullptr;
  std::uint64_t next = 0;       ///< the next replication to take up
  std::uint64_t limit = 0;      ///< no replication from here on is taken up
  std::size_t running = 0;      ///< lanes running a replication
  std::uint64_t endless = 0;    ///< the first endless replication, or count
  EndlessCycle::Cause cause{};  ///< why its cycle did not end
};

/// One xoshiro256+ output per lane: UniformSource::next on each lane's state.
HWY_INLINE VU Next(VU& s0, VU& s1, VU& s2, VU& s3) {
  const VU result = hn::Add(s0, s3);
  const VU t = hn::ShiftLeft<17>(s1);
  s2 = hn::Xor(s2, s0);
  s3 = hn::Xor(s3, s1);
  s1 = hn::Xor(s1, s2);
  s0 = hn::Xor(s0, s3);
  s2 = hn::Xor(s2, t);
  s3 = hn::RotateRight<19>(s3);  // a left rotation by 45
  return result;
}

/// Where the instruction set converts 64-bit integers to doubles itself
/// (AVX-512), a uniform is formed as UniformSource::uniform forms it. Elsewhere
/// the conversion takes several operations, and the uniform u = (x >> 11)
/// 2^-53 of an output x is put together exactly from two doubles whose
/// mantissas hold x's bits: 2^20 + h 2^-32 from its top 32 bits h, and
/// 2^-12 + m 2^-53 from its next 21 bits m. Taking away the constants
/// leaves h 2^-32 + m 2^-53 = u, every step exact: each result is a short
/// multiple of a power of two (h 2^-32 - 2^-12 has 32 bits; u itself and,
/// as u is a multiple of 2^-53 in [0, 1), u - 0.5 are doubles), so that the
/// rounding has nothing to do. The same step yields u - 0.5 at no cost.
constexpr bool kConvertsIntegers = HWY_TARGET <= HWY_AVX3;

/// Each lane's next uniform u, or u - 0.5 when kCentred.
template <bool kCentred>
HWY_INLINE V Uniform(VU& s0, VU& s1, VU& s2, VU& s3) {
  const D d;
  const DU du;
  const VU x = Next(s0, s1, s2, s3);
  if constexpr (kConvertsIntegers) {
    const V u = hn::Mul(hn::ConvertTo(d, hn::BitCast(DI(), hn::ShiftRight<11>(x))), hn::Set(d, 0x1.0p-53));
    return kCentred ? hn::Sub(u, hn::Set(d, 0.5)) : u;
  } else {
    const V high = hn::BitCast(d, hn::Or(hn::ShiftRight<32>(x), hn::Set(du, 0x4130000000000000ULL)));  // 2^20
    const V low = hn::BitCast(d, hn::Or(hn::And(x, hn::Set(du, 0xFFFFF800ULL)), hn::Set(du, 0x3F30000000000000ULL)));
    const double offset = kCentred ? 0x1.0p20 + 0.5 + 0x1.0p-12 : 0x1.0p20 + 0x1.0p-12;
    return hn::Add(hn::Sub(high, hn::Set(d, offset)), low);
  }
}

/// Lane by lane, `yes` where `m` is set, else `no`.
HWY_INLINE M Select(M m, M yes, M no) { return hn::Or(hn::And(m, yes), hn::AndNot(m, no)); }

/// The lanes of a mask, as the bits of a number (lane 0 in bit 0).
HWY_INLINE unsigned LaneBits(M m) {
  const D d;
  std::uint8_t bits[8] = {};
  hn::StoreMaskBits(d, m, bits);
  return static_cast<unsigned>(bits[0]) | (static_cast<unsigned>(bits[1]) << 8);
}

void Idle(Run& run, std::size_t lane) {
  run.lanes.busy[lane] = 0;
  --run.running;
}

/// The cycle in `lane` does not end. The scalar loop would stop at the
/// first such replication in order: no later one is taken up, and the
/// lanes that run one are stopped; the earlier ones run on, since one of
/// them may turn out endless too, and the scalar loop would meet it first.
/// Every lane still running then has an earlier replication than this one.
void Endless(Run& run, std::size_t lane, EndlessCycle::Cause cause) {
  Lanes& L = run.lanes;
  run.endless = L.index[lane];
  run.cause = cause;
  run.limit = run.endless;
  for (std::size_t i = 0; i < kLanes; ++i) {
    if (L.busy[i] != 0 && L.index[i] >= run.endless) Idle(run, i);
  }
}

/// A new item in `lane`, as RUNCYCLE begins a cycle: parameter 0 at time 0,
/// no inspection yet, the first interval deviated by a uniform of its own.
void Start(Run& run, std::size_t lane, std::uint64_t index) {
  Lanes& L = run.lanes;
  const Point& p = run.point;
  UniformSource source =
      run.streams != nullptr ? run.streams[index] : UniformSource(replication_key(run.seed, run.first + index));
  const double CCA = source.uniform();
  const double dev = ((2 * CCA) - 1) * p.ZAW + 1;
  const double FEF = dev * p.EF;
  const UniformSource::Words& words = source.words();
  L.s0[lane] = words[0];
  L.s1[lane] = words[1];
  L.s2[lane] = words[2];
  L.s3[lane] = words[3];
  // FEF / AL with AL = 1, and AE = FEF: the first interval is FEF long.
  L.span[lane] = FEF;
  L.AL[lane] = 1;
  L.dev[lane] = dev;
  L.X[lane] = 0;
  L.XK[lane] = 0;
  L.KUU[lane] = 0;
  L.DEL[lane] = FEF;
  L.DEL1[lane] = 0;
  L.KON[lane] = 0;
  L.residual[lane] = 0;
  L.target[lane] = 0;
  L.intervals[lane] = 0;
  L.busy[lane] = kAllBits;
  L.stalled[lane] = 0;
  L.last_stalled[lane] = 0;
  L.took_to_threshold[lane] = false;
  L.index[lane] = index;
}

/// The lane takes up the next replication, or falls idle when none is left.
void Refill(Run& run, std::size_t lane) {
  if (run.next < run.limit) {
    Start(run, lane, run.next++);
  } else {
    Idle(run, lane);
  }
}

/// The cycle in `lane` ended in the interval just simulated (or reached
/// the bound on intervals): its outcome, as RUNCYCLE forms it and
/// `replicate` returns it, then the next replication.
void Settle(Run& run, std::size_t lane) {
  Lanes& L = run.lanes;
  // RUNCYCLE tests the bound before it draws the interval's rate.
  if (L.intervals[lane] > static_cast<double>(kMaxIntervals)) {
    Endless(run, lane, EndlessCycle::Cause::interval_bound);
    return;
  }
  LaneOutcome& outcome = run.out[L.index[lane]];
  const double X = L.X[lane];
  const double XK = L.XK[lane];
  if (X >= 1) {
    // Failure, dated by linear interpolation inside the interval.
    const double AC = L.span[lane];
    const double PRAI = ((1 - XK) / (X - XK)) * AC;
    const double PRI = PRAI + L.DEL1[lane];
    outcome = {{L.KON[lane], 0.0, 1.0, PRI, PRAI, 0.0, 0.0}, L.DEL1[lane], L.took_to_threshold[lane]};
  } else {
    // Planned maintenance, which RUNCYCLE counts in MAN when AP <= X < 1.
    const bool counted = X >= run.point.AP && X < 1;
    outcome = {{L.KON[lane], counted ? 1.0 : 0.0, 0.0, 0.0, 0.0, X, L.DEL[lane]}, 0.0, L.took_to_threshold[lane]};
  }
  Refill(run, lane);
}

/// The interval just simulated left the parameter of `lane` where it was:
/// RUNCYCLE's rule for that case (a residual margin below the precision of
/// the real type reaches its threshold; a positive rate that keeps failing
/// to move the parameter ends the run).
template <int VV>
void Unchanged(Run& run, std::size_t lane, double ALFA) {
  Lanes& L = run.lanes;
  if (L.intervals[lane] > static_cast<double>(kMaxIntervals)) return;  // the bound comes first
  if (!(ALFA > 0)) return;
  if constexpr (VV == 2 || VV == 4) {
    if (L.residual[lane] != 0) {
      L.X[lane] = L.target[lane];
      L.took_to_threshold[lane] = true;
      return;
    }
  }
  const auto interval = static_cast<std::int64_t>(L.intervals[lane]);
  L.stalled[lane] = L.last_stalled[lane] == interval - 1 ? L.stalled[lane] + 1 : 1;
  L.last_stalled[lane] = interval;
  if (L.stalled[lane] >= kStalledIntervals) Endless(run, lane, EndlessCycle::Cause::stalled);
}

/// One rate per lane, as DRAWRATE<Law> draws it from each lane's stream.
/// Laws 1 and 2 leave their twelfth uniform in CCA.
template <int Law>
HWY_INLINE V Rate(Run& run, std::size_t o, VU& s0, VU& s1, VU& s2, VU& s3, V& CCA) {
  const D d;
  const Point& p = run.point;
  if constexpr (Law == 1 || Law == 2) {
    // The twelve centred uniforms are added one after another, from 0, as
    // DRAWRATE adds them.
    V F = hn::Zero(d);
    V LT = F;
    HWY_UNROLL(12)
    for (int IY = 1; IY <= 12; ++IY) {
      LT = Uniform<true>(s0, s1, s2, s3);  // the uniform less 0.5
      F = hn::Add(F, LT);
    }
    // The twelfth uniform itself: LT + 0.5 is exact, as LT was.
    CCA = hn::Add(LT, hn::Set(d, 0.5));
    if constexpr (Law == 1) {
      return hn::Add(hn::Mul(hn::Set(d, p.NK), F), hn::Set(d, 1.0));
    } else {
      HWY_ALIGN double rate[kWidth];
      hn::Store(hn::Mul(hn::Set(d, p.minus_BNL), F), d, rate);
      const std::uint64_t* busy = run.lanes.busy + o;
      for (std::size_t i = 0; i < kWidth; ++i) rate[i] = busy[i] != 0 ? std::exp(rate[i]) * p.ANL : 0.0;
      return hn::Load(d, rate);
    }
  } else if constexpr (Law == 4) {
    const V LT = Uniform<false>(s0, s1, s2, s3);
    return hn::Add(hn::Mul(hn::Set(d, p.DR_CR), LT), hn::Set(d, p.CR));
  } else {
    HWY_ALIGN double LT[kWidth];
    hn::Store(Uniform<false>(s0, s1, s2, s3), d, LT);
    Lanes& L = run.lanes;
    const M zero =
        hn::And(hn::Eq(hn::Load(d, LT), hn::Zero(d)), hn::MaskFromVec(hn::BitCast(d, hn::Load(DU(), L.busy + o))));
    if (HWY_UNLIKELY(!hn::AllFalse(d, zero))) {
      // ln 0 is undefined: DRAWRATE draws a uniform of exactly 0 again, from
      // the same stream, which is taken up here lane by lane.
      const DU du;
      hn::Store(s0, du, L.s0 + o);
      hn::Store(s1, du, L.s1 + o);
      hn::Store(s2, du, L.s2 + o);
      hn::Store(s3, du, L.s3 + o);
      for (unsigned bits = LaneBits(zero); bits != 0; bits &= bits - 1) {
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(bits));
        const std::size_t lane = o + i;
        UniformSource source({L.s0[lane], L.s1[lane], L.s2[lane], L.s3[lane]});
        while (LT[i] == 0) LT[i] = source.uniform();
        const UniformSource::Words& words = source.words();
        L.s0[lane] = words[0];
        L.s1[lane] = words[1];
        L.s2[lane] = words[2];
        L.s3[lane] = words[3];
      }
      s0 = hn::Load(du, L.s0 + o);
      s1 = hn::Load(du, L.s1 + o);
      s2 = hn::Load(du, L.s2 + o);
      s3 = hn::Load(du, L.s3 + o);
    }
    HWY_ALIGN double rate[kWidth];
    for (std::size_t i = 0; i < kWidth; ++i) {
      rate[i] = L.busy[o + i] != 0 ? std::exp(p.inverse_CR * std::log(-std::log(LT[i]))) * p.DR : 0.0;
    }
    return hn::Load(d, rate);
  }
}

/// One interval of RUNCYCLE in the lanes o .. o + kWidth - 1. Returns the
/// lanes whose cycle ended in it (or that reached the bound on intervals),
/// as the bits of a number; they are settled one by one.
template <int VV, int Law>
HWY_INLINE unsigned Interval(Run& run, std::size_t o) {
  constexpr bool residual_variant = (VV == 2 || VV == 4);
  constexpr bool extra_category = (VV == 3 || VV == 4);
  const D d;
  const DU du;
  Lanes& L = run.lanes;
  const Point& p = run.point;
  const V one = hn::Set(d, 1.0);
  M busy = hn::MaskFromVec(hn::BitCast(d, hn::Load(du, L.busy + o)));
  if (hn::AllFalse(d, busy)) return 0;  // the last replications run in other lanes

  VU s0 = hn::Load(du, L.s0 + o);
  VU s1 = hn::Load(du, L.s1 + o);
  VU s2 = hn::Load(du, L.s2 + o);
  VU s3 = hn::Load(du, L.s3 + o);
  const V intervals = hn::Add(hn::Load(d, L.intervals + o), one);

  // A fresh rate, and the parameter grows linearly over the interval from
  // its value at the last inspection.
  V CCA = hn::Zero(d);
  const V ALFA = Rate<Law>(run, o, s0, s1, s2, s3, CCA);
  const V span = hn::Load(d, L.span + o);
  const V XK = hn::Load(d, L.XK + o);
  const M KUU = hn::MaskFromVec(hn::BitCast(d, hn::Load(du, L.KUU + o)));
  V X = hn::Mul(span, ALFA);
  X = hn::IfThenElse(KUU, hn::Add(X, XK), X);

  const M unchanged = hn::And(busy, hn::Eq(X, XK));
  if (HWY_UNLIKELY(!hn::AllFalse(d, unchanged))) {
    HWY_ALIGN double rate[kWidth];
    hn::Store(ALFA, d, rate);
    hn::Store(X, d, L.X + o);
    hn::Store(intervals, d, L.intervals + o);
    for (unsigned bits = LaneBits(unchanged); bits != 0; bits &= bits - 1) {
      const std::size_t i = static_cast<std::size_t>(std::countr_zero(bits));
      Unchanged<VV>(run, o + i, rate[i]);
    }
    X = hn::Load(d, L.X + o);
    busy = hn::MaskFromVec(hn::BitCast(d, hn::Load(du, L.busy + o)));
  }

  // The categories, as RUNCYCLE tests them one after another: failure,
  // good state, satisfactory state (variants 3 and 4), else planned
  // maintenance.
  const M failed = hn::Ge(X, one);
  const M good = hn::AndNot(failed, hn::Lt(X, hn::Set(d, p.GF)));
  M satisfactory = hn::FirstN(d, 0);
  M going_on = good;
  if constexpr (extra_category) {
    satisfactory = hn::AndNot(hn::Or(failed, good), hn::And(hn::Ge(X, hn::Set(d, p.GF)), hn::Lt(X, hn::Set(d, p.AP))));
    going_on = hn::Or(good, satisfactory);
  }

  // The deviation factor from the current CCA: under laws 1 and 2 the
  // rate's twelfth uniform, under laws 3 and 4 the cycle's first one.
  V dev;
  if constexpr (Law == 1 || Law == 2) {
    dev = hn::Add(hn::Mul(hn::Sub(hn::Mul(hn::Set(d, 2.0), CCA), one), hn::Set(d, p.ZAW)), one);
  } else {
    dev = hn::Load(d, L.dev + o);
  }
  const V EF = hn::Set(d, p.EF);
  const V DEL = hn::Load(d, L.DEL + o);

  // The next interval of an inspected item, and where it ends.
  V next_span;
  if constexpr (VV == 1) {
    next_span = hn::Mul(dev, EF);  // FEF / AL, AL being 1
  } else if constexpr (VV == 3) {
    // The satisfactory state divides the periodicity by UM for the rest of
    // the cycle.
    const V AL = hn::IfThenElse(satisfactory, hn::Set(d, p.UM), hn::Load(d, L.AL + o));
    hn::Store(AL, d, L.AL + o);
    next_span = hn::Div(hn::Mul(dev, EF), AL);
  } else {
    // Variants 2 and 4: after a good inspection, the margin to GF when it is
    // shorter than the periodicity, else the periodicity.
    const V good_margin = hn::Sub(hn::Set(d, p.GF), X);
    const M good_residual = hn::Lt(good_margin, EF);
    next_span = hn::Mul(dev, hn::IfThenElse(good_residual, good_margin, EF));
    M residual = good_residual;
    V target = hn::Set(d, p.GF);
    if constexpr (VV == 4) {
      // After a satisfactory one, the margin to AP when it is shorter than
      // the reduced periodicity, else the reduced periodicity.
      const V AP = hn::Set(d, p.AP);
      const V sat_margin = hn::Sub(AP, X);
      const M sat_residual = hn::Lt(sat_margin, hn::Set(d, p.EF_UM));
      const V sat_span =
          hn::IfThenElse(sat_residual, hn::Mul(sat_margin, dev), hn::Div(hn::Mul(dev, EF), hn::Set(d, p.UM)));
      next_span = hn::IfThenElse(satisfactory, sat_span, next_span);
      residual = Select(satisfactory, sat_residual, residual);
      target = hn::IfThenElse(satisfactory, AP, target);
    }
    const M old_residual = hn::MaskFromVec(hn::BitCast(d, hn::Load(du, L.residual + o)));
    hn::Store(hn::BitCast(du, hn::VecFromMask(d, Select(going_on, residual, old_residual))), du, L.residual + o);
    hn::Store(hn::IfThenElse(going_on, target, hn::Load(d, L.target + o)), d, L.target + o);
  }

  // Every inspection that lets the item go on counts 1 in KON; a good one
  // in variants 2 and 4 counts 2, the inspection and the residual-life
  // assessment after it. The counts are whole numbers, so adding 2 is
  // adding 1 twice.
  V counted = hn::IfThenElseZero(going_on, one);
  if constexpr (residual_variant) counted = hn::Add(counted, hn::IfThenElseZero(good, one));
  hn::Store(hn::Add(hn::Load(d, L.KON + o), counted), d, L.KON + o);
  hn::Store(hn::BitCast(du, hn::Or(hn::BitCast(d, hn::Load(du, L.KUU + o)), hn::VecFromMask(d, going_on))), du,
            L.KUU + o);
  hn::Store(hn::IfThenElse(going_on, X, XK), d, L.XK + o);
  hn::Store(hn::IfThenElse(going_on, DEL, hn::Load(d, L.DEL1 + o)), d, L.DEL1 + o);
  // DEL + span in every branch; addition commutes exactly, so RUNCYCLE's
  // span + DEL of the satisfactory branches is the same number.
  hn::Store(hn::IfThenElse(going_on, hn::Add(DEL, next_span), DEL), d, L.DEL + o);
  hn::Store(hn::IfThenElse(going_on, next_span, span), d, L.span + o);
  hn::Store(X, d, L.X + o);
  hn::Store(intervals, d, L.intervals + o);
  hn::Store(s0, du, L.s0 + o);
  hn::Store(s1, du, L.s1 + o);
  hn::Store(s2, du, L.s2 + o);
  hn::Store(s3, du, L.s3 + o);

  const M bound = hn::Gt(intervals, hn::Set(d, static_cast<double>(kMaxIntervals)));
  const M attention = hn::And(busy, hn::Or(hn::Not(going_on), bound));
  if (hn::AllFalse(d, attention)) return 0;
  return LaneBits(attention);
}

template <int VV, int Law>
std::uint64_t RunAll(Run& run) {
  Lanes& L = run.lanes;
  // A lane with nothing to run steps a stream of its own, never all zero,
  // and is masked out of every test.
  const UniformSource::Words idle = UniformSource().words();
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    L.s0[lane] = idle[0];
    L.s1[lane] = idle[1];
    L.s2[lane] = idle[2];
    L.s3[lane] = idle[3];
    L.span[lane] = L.AL[lane] = L.dev[lane] = L.X[lane] = L.XK[lane] = 0;
    L.DEL[lane] = L.DEL1[lane] = L.KON[lane] = L.target[lane] = L.intervals[lane] = 0;
    L.KUU[lane] = L.residual[lane] = L.busy[lane] = 0;
    if (run.next < run.limit) {
      Start(run, lane, run.next++);
      ++run.running;
    }
  }
  while (run.running > 0) {
    for (std::size_t o = 0; o < kLanes; o += kWidth) {
      for (unsigned bits = Interval<VV, Law>(run, o); bits != 0; bits &= bits - 1) {
        const std::size_t lane = o + static_cast<std::size_t>(std::countr_zero(bits));
        if (L.busy[lane] != 0) Settle(run, lane);
      }
    }
  }
  return run.endless;
}

}  // namespace

/// Runs replications of one point through the lanes (see lane_outcomes):
/// returns the index of the first replication whose cycle did not end, and
/// why in `cause`, or `count` when every cycle ended.
std::uint64_t RunLanes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                       const UniformSource* streams, std::uint64_t count, LaneOutcome* out,
                       EndlessCycle::Cause* cause) {
  Run run;
  Point& p = run.point;
  p.EF = EF;
  p.ZAW = study.ZAW;
  p.AP = study.AP;
  p.GF = study.VV == 3 || study.VV == 4 ? study.AP1 : study.AP;
  p.NK = study.NK;
  p.UM = study.UM;
  p.EF_UM = EF / study.UM;
  p.minus_BNL = -lawpar.BNL;
  p.ANL = lawpar.ANL;
  p.inverse_CR = 1 / lawpar.CR;
  p.DR = lawpar.DR;
  p.DR_CR = lawpar.DR - lawpar.CR;
  p.CR = lawpar.CR;
  run.seed = seed;
  run.first = first;
  run.streams = streams;
  run.out = out;
  run.limit = count;
  run.endless = count;
  const std::uint64_t endless =
      with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() { return RunAll<VV, Law>(run); });
  *cause = run.cause;
  return endless;
}

/// Replications in flight on this instruction set.
int LaneCount() { return static_cast<int>(kLanes); }

/// Whether the lanes beat the scalar loop here. With four doubles to a
/// vector or more they do; with two (SSE4, SSSE3) or one, the generator's
/// rotation and the uniform's conversion, which the scalar code does in one
/// instruction each, take several, and the lanes run at about 0.7 times the
/// scalar loop's speed (bench/README.md).
bool LanesFaster() { return kWidth >= 4; }

}  // namespace HWY_NAMESPACE
}  // namespace cbmsim
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace cbmsim {

HWY_EXPORT(RunLanes);
HWY_EXPORT(LaneCount);
HWY_EXPORT(LanesFaster);

bool lanes_available() { return true; }

void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, std::uint64_t seed, std::uint64_t first,
                   std::uint64_t count, LaneOutcome* out) {
  EndlessCycle::Cause cause{};
  if (HWY_DYNAMIC_DISPATCH(RunLanes)(study, lawpar, EF, seed, first, nullptr, count, out, &cause) < count) {
    throw EndlessCycle(EF, cause);
  }
}

void lane_outcomes(const STUDY& study, const LAWPAR& lawpar, double EF, const UniformSource* streams,
                   std::uint64_t count, LaneOutcome* out) {
  EndlessCycle::Cause cause{};
  if (HWY_DYNAMIC_DISPATCH(RunLanes)(study, lawpar, EF, 0, 0, streams, count, out, &cause) < count) {
    throw EndlessCycle(EF, cause);
  }
}

std::vector<LaneTarget> lane_targets() {
  std::vector<LaneTarget> targets;
  for (const std::int64_t bits : hwy::SupportedAndGeneratedTargets()) targets.push_back({bits, hwy::TargetName(bits)});
  return targets;
}

int lane_count() { return HWY_DYNAMIC_DISPATCH(LaneCount)(); }

bool lanes_faster() { return HWY_DYNAMIC_DISPATCH(LanesFaster)(); }

LaneTargetScope::LaneTargetScope(const LaneTarget& target) { hwy::SetSupportedTargetsForTest(target.bits); }

LaneTargetScope::~LaneTargetScope() { hwy::SetSupportedTargetsForTest(0); }

}  // namespace cbmsim
#endif  // HWY_ONCE
