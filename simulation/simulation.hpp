// The simulation: the result table, the catalogues of the indicators and of
// the sums, and the sweep over six inspection periodicities that runs the
// life cycles of each point (RUNCYCLE, runcycle.hpp) and turns its sums into
// its column of indicators (RUNSWEEP).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/model.hpp"
#include "simulation/runcycle.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// A row of the result table: one real per periodicity point, indexed 1 to 6.
struct MAS {
  double value[7] = {};
  double& operator[](int j) { return value[j]; }
  double operator[](int j) const { return value[j]; }
};

/// The result table, one column per periodicity point, rows in declared order.
struct RESULTS {
  MAS KO, MA, RE, KTI1, HT, TOT, TBE, TREL, CIKL, KTI, TBB, TRE, GOT, TRSUM, TRSKON, TRSTO, TRSREM;
};

/// The indicators of one periodicity point: one column of RESULTS.
struct Indicators {
  double KO = 0, MA = 0, RE = 0, KTI1 = 0, HT = 0, TOT = 0, TBE = 0, TREL = 0, CIKL = 0, KTI = 0, TBB = 0, TRE = 0,
         GOT = 0, TRSUM = 0, TRSKON = 0, TRSTO = 0, TRSREM = 0;
};

/// The sums of a point as reals, counts included.
struct SumValues {
  double KON = 0, MAN = 0, REP = 0, XREP = 0, PRA = 0, XMAN = 0, TTT = 0;
};

/// Which replications an indicator is a mean over. A point without failures
/// (or without planned maintenance) is no fault: the indicators that rest on
/// the empty set are 0.
enum class RestsOn {
  replications,  ///< all of the point's replications
  failures,      ///< those ended in failure: divided by REP
  maintenance,   ///< those ended in planned maintenance: divided by MAN, or by way of TBB
};

/// One indicator as the model knows it: its name, where it sits in one
/// point's Indicators and in RESULTS, and what it rests on. How the result
/// pages show it is kept with the pages (kShownIndicators, report.hpp).
/// The means every indicator is a function of. Each is estimated from the
/// events it rests on: the probability of failure RE over all cycles (that
/// of planned maintenance, MA, is 1 - RE), the inspections KO and the
/// operating time of a cycle (`life`) over all cycles, the operating time to
/// failure TOT and the time from the last inspection to failure TRE over
/// the failures, the operating time TBB and the parameter TBE at planned
/// maintenance over the maintenances.
enum class Part { RE, KO, life, TOT, TRE, TBB, TBE };
inline constexpr int kPartCount = 7;

/// The bit of a part in IndicatorInfo::parts.
constexpr unsigned bit(Part part) { return 1u << static_cast<unsigned>(part); }

struct IndicatorInfo {
  std::string_view name;
  double Indicators::*member = nullptr;
  MAS RESULTS::*row = nullptr;
  RestsOn rests_on = RestsOn::replications;
  unsigned parts = 0;  ///< the means it is a function of: bits of Part (none for HT)
};

/// The seventeen indicators in the declared order of RESULTS.
inline constexpr std::array<IndicatorInfo, 17> kIndicators = {{
    {"KO", &Indicators::KO, &RESULTS::KO, RestsOn::replications, bit(Part::KO)},
    {"MA", &Indicators::MA, &RESULTS::MA, RestsOn::replications, bit(Part::RE)},
    {"RE", &Indicators::RE, &RESULTS::RE, RestsOn::replications, bit(Part::RE)},
    {"KTI1", &Indicators::KTI1, &RESULTS::KTI1, RestsOn::maintenance, bit(Part::TBB) | bit(Part::RE) | bit(Part::KO)},
    {"HT", &Indicators::HT, &RESULTS::HT, RestsOn::replications, 0},
    {"TOT", &Indicators::TOT, &RESULTS::TOT, RestsOn::failures, bit(Part::TOT)},
    {"TBE", &Indicators::TBE, &RESULTS::TBE, RestsOn::maintenance, bit(Part::TBE)},
    {"TREL", &Indicators::TREL, &RESULTS::TREL, RestsOn::replications, bit(Part::KO) | bit(Part::RE) | bit(Part::life)},
    {"CIKL", &Indicators::CIKL, &RESULTS::CIKL, RestsOn::replications, bit(Part::KO) | bit(Part::RE) | bit(Part::life)},
    {"KTI", &Indicators::KTI, &RESULTS::KTI, RestsOn::maintenance, bit(Part::TBB) | bit(Part::RE)},
    {"TBB", &Indicators::TBB, &RESULTS::TBB, RestsOn::maintenance, bit(Part::TBB)},
    {"TRE", &Indicators::TRE, &RESULTS::TRE, RestsOn::failures, bit(Part::TRE)},
    {"GOT", &Indicators::GOT, &RESULTS::GOT, RestsOn::maintenance, bit(Part::TBB) | bit(Part::RE)},
    {"TRSUM", &Indicators::TRSUM, &RESULTS::TRSUM, RestsOn::replications, bit(Part::KO) | bit(Part::RE)},
    {"TRSKON", &Indicators::TRSKON, &RESULTS::TRSKON, RestsOn::replications, bit(Part::KO)},
    {"TRSTO", &Indicators::TRSTO, &RESULTS::TRSTO, RestsOn::replications, bit(Part::RE)},
    {"TRSREM", &Indicators::TRSREM, &RESULTS::TRSREM, RestsOn::replications, bit(Part::RE)},
}};

/// The indicator of that name; a name outside the catalogue does not compile
/// where it is looked up at compile time.
constexpr const IndicatorInfo& indicator(std::string_view name) {
  for (const IndicatorInfo& info : kIndicators) {
    if (info.name == name) return info;
  }
  throw "no such indicator";
}

/// One of the seven sums of a point: its name, its member in POINTSUMS (a
/// real, or one of the two counts) and in SumValues.
struct SumInfo {
  std::string_view name;
  double POINTSUMS::*real = nullptr;
  std::int64_t POINTSUMS::*count = nullptr;
  double SumValues::*value = nullptr;
};

/// The seven sums in the declared order of POINTSUMS and SumValues.
inline constexpr std::array<SumInfo, 7> kSums = {{
    {"KON", &POINTSUMS::KON, nullptr, &SumValues::KON},
    {"MAN", nullptr, &POINTSUMS::MAN, &SumValues::MAN},
    {"REP", nullptr, &POINTSUMS::REP, &SumValues::REP},
    {"XREP", &POINTSUMS::XREP, nullptr, &SumValues::XREP},
    {"PRA", &POINTSUMS::PRA, nullptr, &SumValues::PRA},
    {"XMAN", &POINTSUMS::XMAN, nullptr, &SumValues::XMAN},
    {"TTT", &POINTSUMS::TTT, nullptr, &SumValues::TTT},
}};

SumValues sum_values(const POINTSUMS& sums);

/// The values of the parts at a point. MA is given beside RE: the result
/// pages take it from its own count, an interval as 1 - RE.
struct PartValues {
  double RE = 0, KO = 0, TOT = 0, TRE = 0, TBB = 0, TBE = 0, MA = 0;
  /// The mean operating time of a cycle, TOT RE + TBB MA. Without it the
  /// cycle's duration is summed as the result pages sum it, ending by
  /// ending; with it, from that mean, which an interval moves on its own.
  std::optional<double> life;
};

/// The indicators as functions of the parts: the formulas of the result
/// pages, written once.
Indicators indicators_of_parts(const PartValues& parts, double HT, const STUDY& study);

/// The indicators of a point from its sums over `count` replications at
/// periodicity HT. The counts MAN and REP are tested for exactly zero.
Indicators point_indicators(const SumValues& sums, double count, double HT, const STUDY& study);

/// Writes the indicators into column IO (1 to 6) of the table.
void put_column(RESULTS& results, int IO, const Indicators& column);

/// The sweep's own state: its counters, the current periodicity, one
/// replication's state, the point's sums and the random source.
struct Sweep {
  std::int16_t FI = 0;  ///< current periodicity point, 1 to 6
  std::int16_t IO = 0;  ///< column of RESULTS written for the current point
  std::int16_t MI = 1;  ///< replication counter of the current point
  double EF = 0;        ///< nominal periodicity of the current point
  RUNSTATE runstate;
  POINTSUMS sums;
  UniformSource source;
  /// Per column of RESULTS (1 to 6): the replications of that point that the
  /// stall rule ended (POINTSUMS::stalled).
  std::array<std::int64_t, 7> stalled{};
};

/// Whether the cycles that the stall rule ended (POINTSUMS::stalled) make a
/// point's count of inspections other than the model's. Under laws 3 and 4
/// with a deviation (ZAW > 0) the deviation factor is drawn once per cycle:
/// below 1 it shrinks every residual step by the same factor, and the
/// model's cycle may take arbitrarily many more intervals (under law 4 with
/// (1 - ZAW)(1 + sqrt 3 NK) < 1 it never ends). Under laws 1 and 2, and
/// without a deviation, every interval draws a new factor and rate, and the
/// model's cycle ends within a few more inspections: the stalled cycles,
/// some in a hundred thousand, move KO far less than its interval.
inline bool stalls_distort(const STUDY& study) { return (study.ZZZZ == 3 || study.ZZZZ == 4) && study.ZAW > 0; }

/// The key of a point's random stream: a reading of the clock. The default
/// reads the system clock in nanoseconds since the Unix epoch.
using ClockReading = std::uint64_t (*)();
std::uint64_t clock_nanoseconds();

/// Runs the six periodicity points and fills RESULTS. Each point's source is
/// reseeded with the clock reading plus FI.
void RUNSWEEP(const STUDY& study, const LAWPAR& lawpar, Sweep& sweep, RESULTS& results,
              ClockReading clock = clock_nanoseconds);

}  // namespace cbmsim
