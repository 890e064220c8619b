#include "simulation/simulation.hpp"

#include <cassert>
#include <chrono>

namespace cbmsim {

SumValues sum_values(const POINTSUMS& sums) {
  SumValues v;
  for (const SumInfo& sum : kSums) {
    v.*sum.value = sum.real != nullptr ? sums.*sum.real : static_cast<double>(sums.*sum.count);
  }
  return v;
}

Indicators indicators_of_parts(const PartValues& parts, double HT, const STUDY& study) {
  Indicators c;
  c.HT = HT;
  c.TOT = parts.TOT;
  c.TRE = parts.TRE;
  c.TBB = parts.TBB;
  c.TBE = parts.TBE;
  c.KO = parts.KO;
  c.MA = parts.MA;
  c.RE = parts.RE;
  // The three coefficients have the mean operating time to planned
  // maintenance as numerator; the time to failure enters only the cycle.
  c.KTI = c.TBB / (c.MA * study.TMN + c.TBB + c.RE * study.TVOS);
  c.GOT = c.TBB / (c.RE * study.TVOS + c.TBB);
  c.KTI1 = c.TBB / (c.KO * study.TKON + c.TBB + c.MA * study.TMN + c.RE * study.TVOS);
  c.TRSTO = study.TRTO * c.MA;
  c.TRSREM = study.TRREM * c.RE;
  c.TRSKON = study.TRKON * c.KO;
  c.TRSUM = c.TRSTO + c.TRSREM + c.TRSKON;
  c.CIKL = parts.life ? *parts.life + study.TVOS * c.RE + study.TMN * c.MA + c.KO * study.TKON
                      : (c.TOT + study.TVOS) * c.RE + (c.TBB + study.TMN) * c.MA + c.KO * study.TKON;
  c.TREL = c.TRSUM / c.CIKL;
  return c;
}

Indicators point_indicators(const SumValues& sums, double count, double HT, const STUDY& study) {
  // A point without failures (or without planned maintenance) is no fault:
  // its means over the empty set are 0.
  PartValues parts;
  parts.TOT = sums.REP != 0 ? sums.XREP / sums.REP : 0;
  parts.TRE = sums.REP != 0 ? sums.PRA / sums.REP : 0;
  if (sums.MAN != 0) {
    parts.TBB = sums.TTT / sums.MAN;
    parts.TBE = sums.XMAN / sums.MAN;
  }
  parts.KO = sums.KON / count;
  parts.MA = sums.MAN / count;
  parts.RE = sums.REP / count;
  return indicators_of_parts(parts, HT, study);
}

void put_column(RESULTS& results, int IO, const Indicators& c) {
  assert(IO >= 1 && IO <= 6);
  for (const IndicatorInfo& info : kIndicators) (results.*info.row)[IO] = c.*info.member;
}

std::uint64_t clock_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

void RUNSWEEP(const STUDY& study, const LAWPAR& lawpar, Sweep& sweep, RESULTS& results, ClockReading clock) {
  // The driver starts the sweep with the column before the first and the
  // replication counter at 1; column IO is written for point FI.
  assert(sweep.IO == 0 && sweep.MI == 1);
  for (sweep.FI = 1; sweep.FI <= 6; ++sweep.FI) {
    sweep.sums = POINTSUMS{};
    sweep.IO = static_cast<std::int16_t>(sweep.IO + 1);
    sweep.EF = grid_periodicity(study.NN, study.DS, sweep.FI, 6);
    sweep.source.seed(clock() + static_cast<std::uint64_t>(sweep.FI));

    // The replications run on local copies of the source, the counter, the
    // state and the sums, which the compiler can keep in registers; the
    // sweep's own objects receive them after the point's last replication.
    UniformSource source = sweep.source;
    RUNSTATE runstate = sweep.runstate;
    POINTSUMS sums = sweep.sums;
    std::int16_t MI = sweep.MI;
    const double EF = sweep.EF;
    with_variant_and_law(study.VV, study.ZZZZ, [&]<int VV, int Law>() {
      // The test follows the replication: MM replications for MM >= 1.
      do {
        RUNCYCLE<VV, Law>(study, lawpar, EF, source, runstate, sums);
        MI = static_cast<std::int16_t>(MI + 1);
      } while (!(MI > study.MM));
    });
    sweep.source = source;
    sweep.runstate = runstate;
    sweep.sums = sums;
    sweep.MI = 1;

    put_column(results, sweep.IO,
               point_indicators(sum_values(sweep.sums), static_cast<double>(study.MM), sweep.EF, study));
    sweep.stalled[static_cast<std::size_t>(sweep.IO)] = sweep.sums.stalled;
    sweep.sums.MAN = 0;
    sweep.sums.REP = 0;
    sweep.sums.KON = 0;
  }
  sweep.FI = 6;
}

}  // namespace cbmsim
