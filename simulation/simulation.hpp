// The simulation: one life cycle of the item under a maintenance variant
// (RUNCYCLE), and the sweep over six inspection periodicities that turns the
// sums of each point into its column of indicators (RUNSWEEP).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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
};

/// What one replication added to the sums, for per-replication statistics.
struct CycleOutcome {
  double KON = 0;       ///< inspections counted, as KON counts them
  bool failed = false;  ///< ended in failure, else in planned maintenance
  double PRI = 0;       ///< failure: operating time to failure
  double PRAI = 0;      ///< failure: time from the last inspection to failure
  double X = 0;         ///< planned maintenance: parameter value found
  double DEL = 0;       ///< planned maintenance: operating time
};

/// One life cycle of a new item at nominal periodicity EF under variant VV
/// and rate law Law. It adds its outcome to `sums` and also returns it.
template <int VV, int Law, class Source>
CycleOutcome RUNCYCLE(const STUDY& study, const LAWPAR& lawpar, double EF, Source& source, RUNSTATE& r,
                      POINTSUMS& sums);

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

/// The result page that shows an indicator as a row; HT heads the columns
/// of the results page and is no row of either.
enum class Page { none, results, labour };

/// One indicator: its name, its label on the pages (38 characters, trailing
/// blanks included), its page, its row there (from 1) and the decimals of
/// its cells, where it sits in one point's Indicators and in RESULTS, and
/// what it rests on.
struct IndicatorInfo {
  std::string_view name;
  std::string_view label;
  Page page = Page::none;
  int position = 0;
  int decimals = 0;
  double Indicators::*member = nullptr;
  MAS RESULTS::*row = nullptr;
  RestsOn rests_on = RestsOn::replications;
};

/// The seventeen indicators in the declared order of RESULTS.
inline constexpr std::array<IndicatorInfo, 17> kIndicators = {{
    {"KO", "средн. количество проверок ТС за цикл ", Page::results, 1, 2, &Indicators::KO, &RESULTS::KO,
     RestsOn::replications},
    {"MA", "вероятность планового ТО              ", Page::results, 2, 4, &Indicators::MA, &RESULTS::MA,
     RestsOn::replications},
    {"RE", "вероятность непланового ТО            ", Page::results, 3, 4, &Indicators::RE, &RESULTS::RE,
     RestsOn::replications},
    {"KTI1", "коэфф. тех.исп. с учетом контроля     ", Page::results, 10, 4, &Indicators::KTI1, &RESULTS::KTI1,
     RestsOn::maintenance},
    {"HT", "относит.периодичность контроля        ", Page::none, 0, 3, &Indicators::HT, &RESULTS::HT,
     RestsOn::replications},
    {"TOT", "средняя наработка до отказа           ", Page::results, 6, 4, &Indicators::TOT, &RESULTS::TOT,
     RestsOn::failures},
    {"TBE", "фактич. использованный ресурс до ТО   ", Page::results, 5, 4, &Indicators::TBE, &RESULTS::TBE,
     RestsOn::maintenance},
    {"TREL", "удельная трудоемкость ТЭ,чел.час /Tcp ", Page::labour, 5, 1, &Indicators::TREL, &RESULTS::TREL,
     RestsOn::replications},
    {"CIKL", "относительная продолжительность цикла ", Page::results, 11, 4, &Indicators::CIKL, &RESULTS::CIKL,
     RestsOn::replications},
    {"KTI", "коэффициент технического использования", Page::results, 9, 4, &Indicators::KTI, &RESULTS::KTI,
     RestsOn::maintenance},
    {"TBB", "средняя наработка до планового ТО     ", Page::results, 4, 4, &Indicators::TBB, &RESULTS::TBB,
     RestsOn::maintenance},
    {"TRE", "средн.наработка от контроля до отказа ", Page::results, 7, 4, &Indicators::TRE, &RESULTS::TRE,
     RestsOn::failures},
    {"GOT", "коэффициент готовности                ", Page::results, 8, 4, &Indicators::GOT, &RESULTS::GOT,
     RestsOn::maintenance},
    {"TRSUM", "средняя трудоемкость ТЭ,чел.час       ", Page::labour, 4, 1, &Indicators::TRSUM, &RESULTS::TRSUM,
     RestsOn::replications},
    {"TRSKON", "сред.трудоемкость контроля ТС,чел.час ", Page::labour, 1, 1, &Indicators::TRSKON, &RESULTS::TRSKON,
     RestsOn::replications},
    {"TRSTO", "средняя трудоемкость ТО,чел.час       ", Page::labour, 2, 1, &Indicators::TRSTO, &RESULTS::TRSTO,
     RestsOn::replications},
    {"TRSREM", "ср.трудоемкость восстановлениe,чел.час", Page::labour, 3, 1, &Indicators::TRSREM, &RESULTS::TRSREM,
     RestsOn::replications},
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
};

/// The key of a point's random stream: a reading of the clock. The default
/// reads the system clock in nanoseconds since the Unix epoch.
using ClockReading = std::uint64_t (*)();
std::uint64_t clock_nanoseconds();

/// Runs the six periodicity points and fills RESULTS. Each point's source is
/// reseeded with the clock reading plus FI.
void RUNSWEEP(const STUDY& study, const LAWPAR& lawpar, Sweep& sweep, RESULTS& results,
              ClockReading clock = clock_nanoseconds);

/// Calls f.template operator()<VV, Law>() for the study's variant and law, so
/// that a replication loop is compiled once for each pair.
template <class F>
decltype(auto) with_variant_and_law(int VV, int Law, F&& f);

}  // namespace cbmsim

#include "simulation/runcycle.hpp"
