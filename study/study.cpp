#include "study/study.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "console/console.hpp"
#include "console/shown_text.hpp"
#include "model/model.hpp"

namespace cbmsim {

const std::array<EntryInfo, kEntryCount> kEntries = {{
    {Entry::VV, "VV", true},
    {Entry::MM, "MM", true},
    {Entry::NN, "NN", false},
    {Entry::DS, "DS", false},
    {Entry::NK, "NK", false},
    {Entry::ZZZZ, "ZZZZ", true},
    {Entry::LOMA, "LOMA", false},
    {Entry::AP, "AP", false},
    {Entry::TKON, "TKON", false},
    {Entry::TMN, "TMN", false},
    {Entry::TVOS, "TVOS", false},
    {Entry::TRKON, "TRKON", false},
    {Entry::TRTO, "TRTO", false},
    {Entry::TRREM, "TRREM", false},
    {Entry::AP1, "AP1", false},
    {Entry::UM, "UM", true},
    {Entry::ZAW, "ZAW", false},
}};

std::optional<Entry> find_entry(std::string_view name) {
  for (const EntryInfo& info : kEntries) {
    if (info.name == name) return info.entry;
  }
  return std::nullopt;
}

const EntryInfo& entry_info(Entry entry) { return kEntries[static_cast<std::size_t>(entry)]; }

bool entry_asked(Entry entry, const STUDY& study) {
  switch (entry) {
    case Entry::LOMA: return study.ZZZZ == 3;
    case Entry::AP1:
    case Entry::UM: return study.VV == 3 || study.VV == 4;
    default: return true;
  }
}

std::optional<AskedWhen> asked_when(Entry entry) {
  switch (entry) {
    case Entry::LOMA: return AskedWhen{Entry::ZZZZ, "ZZZZ = 3"};
    case Entry::AP1:
    case Entry::UM: return AskedWhen{Entry::VV, "VV = 3 или 4"};
    default: return std::nullopt;
  }
}

namespace {

/// The field of an entry, for reading and writing alike.
template <class Study, class Visit>
void visit_field(Study& study, Entry entry, Visit&& visit) {
  switch (entry) {
    case Entry::VV: visit(study.VV); break;
    case Entry::MM: visit(study.MM); break;
    case Entry::NN: visit(study.NN); break;
    case Entry::DS: visit(study.DS); break;
    case Entry::NK: visit(study.NK); break;
    case Entry::ZZZZ: visit(study.ZZZZ); break;
    case Entry::LOMA: visit(study.LOMA); break;
    case Entry::AP: visit(study.AP); break;
    case Entry::TKON: visit(study.TKON); break;
    case Entry::TMN: visit(study.TMN); break;
    case Entry::TVOS: visit(study.TVOS); break;
    case Entry::TRKON: visit(study.TRKON); break;
    case Entry::TRTO: visit(study.TRTO); break;
    case Entry::TRREM: visit(study.TRREM); break;
    case Entry::AP1: visit(study.AP1); break;
    case Entry::UM: visit(study.UM); break;
    case Entry::ZAW: visit(study.ZAW); break;
  }
}

/// The range of one entry on its own. The README gives the reason for each.
struct Limits {
  double low;
  bool low_open;  ///< the low end itself is excluded
  double high;
  bool high_open;
  std::string_view text;  ///< the range as the user is told it
};

constexpr double kNoLimit = HUGE_VAL;

Limits limits_of(Entry entry) {
  switch (entry) {
    // Variant and law codes outside 1..4 have no model.
    case Entry::VV:
    case Entry::ZZZZ: return {1, false, 4, false, "целое число от 1 до 4"};
    // The 16-bit replication counter must be able to exceed MM.
    case Entry::MM: return {1, false, 32766, false, "целое число от 1 до 32766"};
    // Below 1E-4 of the mean life a cycle takes more than some 10^4
    // intervals; beyond 1000 mean lives every cycle fails in its first one,
    // and the products of the interval and a rate near the top of the real
    // type overflow.
    case Entry::NN:
    case Entry::DS: return {kMinPeriodicity, false, kMaxPeriodicity, false, "число от 0.0001 до 1000"};
    // The laws take a negative coefficient as the law of its magnitude: the
    // normal rate NK * F + 1 with F symmetric, the lognormal through NK
    // squared, the uniform law's bounds 1 -+ sqrt(3) * NK swapped. With a
    // large NK the rate is a random walk about its mean 1, and a cycle lasts
    // until the walk first passes the threshold: some 0.7 * NK intervals on
    // average, and the longest of N cycles grows as NK^2 * ln N. At 100 the
    // longest of 2 * 10^7 cycles took under 2 * 10^5 intervals, and that of
    // 10^12 stays below 10^6, far from the guard of RUNCYCLE; at 1000 the
    // longest of 2 * 10^6 took 9 * 10^6.
    // The lognormal and Weibull laws are bounded closer (law_fault).
    case Entry::NK: return {-kMaxVariation, false, kMaxVariation, false, "число от -100 до 100"};
    // With k <= 0 no Weibull rate is positive; the range that keeps the
    // law's mean life near the periodicities is checked with them.
    case Entry::LOMA: return {0, true, kNoLimit, false, "число больше 0"};
    case Entry::TKON:
    case Entry::TMN: return {0, false, kMaxDuration, false, "число от 0 до 1000"};
    // A point where every cycle fails divides by a sum in which TVOS stands
    // alone, multiplied by the probability of failure (at least 1/32766).
    case Entry::TVOS: return {kMinRestoration, false, kMaxDuration, false, "число от 0.000001 до 1000"};
    case Entry::TRKON:
    case Entry::TRTO:
    case Entry::TRREM: return {0, false, kMaxLabour, false, "число от 0 до 1000000"};
    case Entry::UM: return {1, false, 32767, false, "целое число от 1 до 32767"};
    // The deviation factor is 1 - ZAW to 1 + ZAW, positive; under laws 3 and
    // 4 its bound depends on the periodicities and the rate (deviation_fault).
    case Entry::ZAW: return {0, false, 1, true, "число не меньше 0 и меньше 1"};
    // Thresholds: any value has a defined meaning (AP >= 1: every cycle fails).
    default: return {-kNoLimit, false, kNoLimit, false, "любое число"};
  }
}

bool within(const Limits& limits, double value) {
  if (limits.low_open ? !(value > limits.low) : !(value >= limits.low)) return false;
  if (limits.high_open ? !(value < limits.high) : !(value <= limits.high)) return false;
  return std::isfinite(value);
}

/// A bound computed from other entries is compared with this relative
/// slack, so that a value typed as the shown bound is not lost to rounding.
constexpr double kSlack = 1e-9;

/// A number of a message, in at most four significant digits.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4G", value);
  return text;
}

/// A bound shown to four significant digits, rounded towards the inside of
/// its range, so that the shown value itself is accepted.
double inward(double bound, bool upper) {
  if (!(bound > 0) || !std::isfinite(bound)) return bound;
  const double unit = std::pow(10.0, std::floor(std::log10(bound)) - 3);
  return upper ? std::floor(bound / unit * (1 + kSlack)) * unit : std::ceil(bound / unit * (1 - kSlack)) * unit;
}

std::string out_of_range(std::string_view allowed) {
  std::string reason = "вне допустимого диапазона: допускается ";
  reason += allowed;
  return reason;
}

/// Whether the entry has a value in `study` that the later checks can use:
/// asked, and within its own range (an entry not yet given is 0, outside
/// the range of every entry that others are judged with, NK aside).
bool known(const STUDY& study, Entry entry) {
  return entry_asked(entry, study) && within(limits_of(entry), get_entry(study, entry));
}

/// The law set up for the study, when its entries are known.
std::optional<LAWPAR> known_law(const STUDY& study) {
  if (!known(study, Entry::ZZZZ) || !known(study, Entry::NK)) return std::nullopt;
  if (study.ZZZZ == 3 && !known(study, Entry::LOMA)) return std::nullopt;
  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  return lawpar;
}

/// The grid's six periodicities must be positive and finite. With both ends
/// in their ranges they are; the check stands for a study whose ends came
/// another way.
std::optional<std::string> grid_fault(const STUDY& s) {
  if (!known(s, Entry::NN) || !known(s, Entry::DS)) return std::nullopt;
  for (int FI = 1; FI <= 6; ++FI) {
    const double EF = grid_periodicity(s.NN, s.DS, FI, 6);
    if (!(EF > 0) || !std::isfinite(EF)) {
      return "с NN = " + number(s.NN) + " и DS = " + number(s.DS) + " периодичность точки " + std::to_string(FI) +
             " равна " + number(EF) + ", а должна быть больше 0";
    }
  }
  return std::nullopt;
}

/// What keeps a law from the study's coefficient of variation, if anything.
enum class LawProblem { none, lognormal_variation, weibull_variation, weibull_grid, not_finite };

/// Law ZZZZ with the coefficient of variation of `s` (known). The lognormal
/// rate is exp(-BNL * F) * ANL with F the sum of twelve centred uniforms,
/// whose mean, (2 sinh(BNL / 2) / BNL)^12 * exp(-BNL^2 / 2), falls from 1 as
/// NK grows: 0.92 at NK = 10, 0.73 at 100. The Weibull shape rule follows
/// the coefficient of variation up to 2 only (at NK = 2 the law's own is 2.3,
/// at 5 it is 19) and takes the logarithm of NK. Under law 3 the grid, when
/// known, must leave LOMA a range (weibull_scale_fault): the longest
/// periodicity at most kMaxWeibullGridRatio times the shortest. Every law's
/// parameters must be finite and its mean rate positive.
LawProblem law_problem(const STUDY& s, std::int16_t ZZZZ) {
  if (ZZZZ == 2 && !(std::fabs(s.NK) <= kMaxLognormalVariation)) return LawProblem::lognormal_variation;
  if (ZZZZ == 3 && !(s.NK > 0 && s.NK <= kMaxWeibullVariation)) return LawProblem::weibull_variation;
  if (ZZZZ == 3 && known(s, Entry::NN) && known(s, Entry::DS) &&
      std::max(s.NN, s.DS) > kMaxWeibullGridRatio * (1 + kSlack) * std::min(s.NN, s.DS)) {
    return LawProblem::weibull_grid;
  }
  // A Weibull coefficient not yet known is taken as 1, so that the law is
  // judged on its shape alone.
  LAWPAR lawpar;
  const double LOMA = ZZZZ == 3 && !known(s, Entry::LOMA) ? 1 : s.LOMA;
  LAWSETUP(ZZZZ, s.NK, LOMA, lawpar);
  const bool finite = std::isfinite(lawpar.BNL) && std::isfinite(lawpar.ANL) && std::isfinite(lawpar.CR) &&
                      std::isfinite(lawpar.DR) && mean_rate(ZZZZ, lawpar) > 0;
  return finite ? LawProblem::none : LawProblem::not_finite;
}

/// The other laws that the study could take instead of its own, as the
/// refusal of the law offers them: "выберите 1, 2 или 4". Laws 1 and 4
/// take every coefficient within its range, so the list is never empty.
std::string other_laws(const STUDY& s) {
  std::vector<std::string> laws;
  for (std::int16_t ZZZZ = 1; ZZZZ <= 4; ++ZZZZ) {
    if (ZZZZ != s.ZZZZ && law_problem(s, ZZZZ) == LawProblem::none) laws.push_back(std::to_string(ZZZZ));
  }
  std::string text = "выберите ";
  for (std::size_t i = 0; i < laws.size(); ++i) {
    if (i > 0) text += i + 1 == laws.size() ? " или " : ", ";
    text += laws[i];
  }
  return text;
}

/// The law must take the coefficient of variation (law_problem).
std::optional<std::string> law_fault(const STUDY& s, Entry entry) {
  if (!known(s, Entry::ZZZZ) || !known(s, Entry::NK)) return std::nullopt;
  switch (law_problem(s, s.ZZZZ)) {
    case LawProblem::none: return std::nullopt;
    case LawProblem::lognormal_variation:
      if (entry == Entry::ZZZZ)
        return "логнормальному закону нужен коэффициент вариации от -10 до 10; " + other_laws(s);
      return std::string("при логнормальном законе (ZZZZ = 2) допускается число от -10 до 10");
    case LawProblem::weibull_variation:
      if (entry == Entry::ZZZZ) return "закону Вейбулла нужен коэффициент вариации в (0, 2]; " + other_laws(s);
      return std::string("при законе Вейбулла (ZZZZ = 3) допускается число больше 0 и не больше 2");
    case LawProblem::weibull_grid:
      if (entry == Entry::ZZZZ) {
        return "при периодичностях от " + number(std::min(s.NN, s.DS)) + " до " + number(std::max(s.NN, s.DS)) +
               " закону Вейбулла не остаётся диапазона LOMA (отношение периодичностей допускается до 5000000); " +
               other_laws(s);
      }
      return std::string("при законе Вейбулла (ZZZZ = 3) периодичности должны различаться не более чем в 5000000 раз");
    case LawProblem::not_finite: break;
  }
  return "при NK = " + number(s.NK) + " параметры закона не конечны; выберите другой закон";
}

/// The shortest and the longest periodicity of the grid, in mean lives of
/// the law (under law 3 the mean rate is Γ(1 + 1/CR) / LOMA), must lie in
/// the range of NN and DS: this bounds the intervals of a cycle whatever k.
/// In variants 2 and 4 the mean rate must also be at least
/// kMinResidualRate, which bounds the residual intervals.
std::optional<std::string> weibull_scale_fault(const STUDY& s, Entry entry) {
  if (s.ZZZZ != 3 || !known(s, Entry::NN) || !known(s, Entry::DS)) return std::nullopt;
  const std::optional<LAWPAR> lawpar = known_law(s);
  if (!lawpar || law_fault(s, entry)) return std::nullopt;
  const double shortest = std::min(s.NN, s.DS), longest = std::max(s.NN, s.DS);
  const double rate = mean_rate(s.ZZZZ, *lawpar);
  const bool residual = s.VV == 2 || s.VV == 4;
  const bool periodicities_fit =
      rate * shortest >= kMinPeriodicity * (1 - kSlack) && rate * longest <= kMaxPeriodicity * (1 + kSlack);
  const bool rate_fits = !residual || rate >= kMinResidualRate * (1 - kSlack);
  if (periodicities_fit && rate_fits) return std::nullopt;
  if (entry == Entry::LOMA) {
    // rate = Γ / LOMA, so the range of LOMA follows from the periodicities
    // and, in variants 2 and 4, from the smallest rate.
    const double gamma = rate * s.LOMA;
    const double by_periodicity = gamma * shortest / kMinPeriodicity;
    const double by_rate = residual ? gamma / kMinResidualRate : HUGE_VAL;
    std::string text = "при NK = " + number(s.NK) + " и периодичностях от " + number(shortest) + " до " +
                       number(longest) + " допускается число от " +
                       number(inward(gamma * longest / kMaxPeriodicity, false)) + " до " +
                       number(inward(std::min(by_periodicity, by_rate), true));
    if (by_rate < by_periodicity) {
      text +=
          ": в вариантах 2 и 4 средняя скорость закона должна быть не меньше 0.02 (при скорости r остаточный "
          "интервал покрывает долю r запаса)";
    }
    return text;
  }
  if (!periodicities_fit) {
    return "с LOMA = " + number(s.LOMA) + " средняя скорость закона Вейбулла равна " + number(rate) +
           ", и периодичности в его средних ресурсах выходят из диапазона от 0.0001 до 1000";
  }
  return "с LOMA = " + number(s.LOMA) + " средняя скорость закона Вейбулла равна " + number(rate) +
         ", а в вариантах 2 и 4 она должна быть не меньше 0.02";
}

/// Variants 3 and 4 divide the periodicity by UM in the satisfactory state;
/// the reduced periodicity is held to the same lower bound.
std::optional<std::string> reduced_fault(const STUDY& s, Entry entry) {
  if (!(s.VV == 3 || s.VV == 4) || !known(s, Entry::UM) || !known(s, Entry::NN) || !known(s, Entry::DS)) {
    return std::nullopt;
  }
  double rate = 1;
  if (s.ZZZZ == 3) {
    const std::optional<LAWPAR> lawpar = known_law(s);
    if (!lawpar || law_fault(s, entry) || weibull_scale_fault(s, entry)) return std::nullopt;
    rate = mean_rate(s.ZZZZ, *lawpar);
  }
  const double shortest = std::min(s.NN, s.DS) * rate;
  if (shortest / s.UM >= kMinPeriodicity * (1 - kSlack)) return std::nullopt;
  if (entry == Entry::UM) {
    const double most = std::floor(shortest / kMinPeriodicity * (1 + kSlack));
    return "при наименьшей периодичности " + number(shortest) + (rate != 1 ? " среднего ресурса" : "") +
           " допускается целое число от 1 до " + std::to_string(static_cast<long long>(most));
  }
  return "с UM = " + std::to_string(s.UM) + " уменьшенная периодичность меньше 0.0001";
}

/// The largest ZAW that leaves 1 - ZAW at least `share` (0 < share < 1), as
/// the message shows it: the share rounded up to four significant digits,
/// so that the value shown is accepted, and as many decimals as that needs
/// (0.9, 0.96666, 0.99999999).
std::string largest_deviation(double share) {
  const int decimals = static_cast<int>(std::ceil(-std::log10(share))) + 3;
  const double unit = std::pow(10.0, -decimals);
  const double rounded = std::ceil(share / unit * (1 - kSlack)) * unit;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, 1 - rounded);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

/// Under laws 3 and 4 the deviation factor holds for a whole cycle (see
/// kMinDeviatedPeriodicity): 1 - ZAW times the shortest periodicity in the
/// law's mean lives, and in variants 2 and 4 times the mean rate, are held
/// to their bounds. Both are at most 0.1 once the periodicities, the rate
/// and UM are accepted, so ZAW up to 0.9 always is.
std::optional<std::string> deviation_fault(const STUDY& s, Entry entry) {
  if (!(s.ZZZZ == 3 || s.ZZZZ == 4) || !known(s, Entry::ZAW) || !known(s, Entry::NN) || !known(s, Entry::DS) ||
      !known(s, Entry::NK) || law_fault(s, entry) || weibull_scale_fault(s, entry) || reduced_fault(s, entry)) {
    return std::nullopt;
  }
  double rate = 1;
  if (s.ZZZZ == 3) {
    const std::optional<LAWPAR> lawpar = known_law(s);
    if (!lawpar) return std::nullopt;
    rate = mean_rate(s.ZZZZ, *lawpar);
  }
  const bool reduced = (s.VV == 3 || s.VV == 4) && known(s, Entry::UM) && s.UM > 1;
  const double shortest = std::min(s.NN, s.DS) * rate / (reduced ? s.UM : 1);
  const bool residual = s.VV == 2 || s.VV == 4;
  const double by_periodicity = kMinDeviatedPeriodicity / shortest;
  const double by_residual = residual ? kMinResidualShare / rate : 0;
  // The entries before bound both shares to 0.1 (the periodicities to 1E-4
  // of the mean life, the rate to 0.02), up to the slack with which they are
  // compared: ZAW = 0.9 is always accepted.
  const double share = std::min(std::max(by_periodicity, by_residual), 0.1);
  // 1 - ZAW is exact; a ZAW typed near 1 is read to 2^-53.
  if (1 - s.ZAW >= share * (1 - kSlack) - 0x1p-53) return std::nullopt;
  const std::string law = s.ZZZZ == 3 ? "при законе Вейбулла" : "при равномерном законе";
  if (entry == Entry::ZAW) {
    if (by_periodicity >= by_residual) {
      return "при наименьшей" + std::string(reduced ? " уменьшенной" : "") + " периодичности " + number(shortest) +
             (rate != 1 ? " среднего ресурса" : "") + " допускается число от 0 до " + largest_deviation(share) + ": " +
             law + " отклонение держится весь цикл, и периодичность × (1 − ZAW) должна быть не меньше 0.00001";
    }
    return "при средней скорости закона " + number(rate) + " допускается число от 0 до " + largest_deviation(share) +
           ": в вариантах 2 и 4 " + law +
           " отклонение держится весь цикл, и остаточный интервал покрывает долю запаса скорость × (1 − ZAW), "
           "а она должна быть не меньше 0.0004";
  }
  char zaw[32];
  std::snprintf(zaw, sizeof zaw, "%.15G", s.ZAW);
  if (by_periodicity >= by_residual) {
    return "с ZAW = " + std::string(zaw) + " " + law + " периодичность × (1 − ZAW) меньше 0.00001";
  }
  return "с ZAW = " + std::string(zaw) + " " + law + " доля запаса скорость × (1 − ZAW) меньше 0.0004";
}

}  // namespace

void set_entry(STUDY& study, Entry entry, double value) {
  visit_field(study, entry,
              [value](auto& field) { field = static_cast<std::remove_reference_t<decltype(field)>>(value); });
}

double get_entry(const STUDY& study, Entry entry) {
  double value = 0;
  visit_field(study, entry, [&value](const auto& field) { value = static_cast<double>(field); });
  return value;
}

std::optional<std::string> check_entry(Entry entry, double value, const STUDY& study) {
  const Limits limits = limits_of(entry);
  if (!within(limits, value)) return out_of_range(limits.text);
  STUDY s = study;
  set_entry(s, entry, value);
  switch (entry) {
    case Entry::NN:
    case Entry::DS:
      if (auto fault = grid_fault(s)) return fault;
      [[fallthrough]];
    case Entry::NK:
    case Entry::ZZZZ:
    case Entry::LOMA:
      if (auto fault = law_fault(s, entry)) return fault;
      if (auto fault = weibull_scale_fault(s, entry)) return fault;
      [[fallthrough]];
    case Entry::VV:
    case Entry::UM:
      if (auto fault = reduced_fault(s, entry)) return fault;
      [[fallthrough]];
    case Entry::ZAW: return deviation_fault(s, entry);
    default: return std::nullopt;
  }
}

std::optional<std::pair<Entry, std::string>> check_study(const STUDY& study) {
  STUDY known_so_far;
  for (const EntryInfo& info : kEntries) {
    if (!entry_asked(info.entry, known_so_far)) continue;
    const double value = get_entry(study, info.entry);
    if (std::optional<std::string> fault = check_entry(info.entry, value, known_so_far)) {
      return std::make_pair(info.entry, std::move(*fault));
    }
    set_entry(known_so_far, info.entry, value);
  }
  return std::nullopt;
}

double grid_periodicity(double NN, double DS, int FI, int points) {
  return ((DS - NN) / static_cast<double>(points - 1)) * static_cast<double>(FI - 1) + NN;
}

std::optional<std::string> refusal(Entry entry, ReadStatus status, std::string_view token, double value,
                                   const STUDY& study) {
  const EntryInfo& info = entry_info(entry);
  const Limits limits = limits_of(entry);
  std::string line = "\"" + shown_token(token) + "\" — ";
  switch (status) {
    case ReadStatus::ok: {
      std::optional<std::string> reason = check_entry(entry, value, study);
      if (!reason) return std::nullopt;
      return line + *reason;
    }
    case ReadStatus::malformed:
      if (info.integer) {
        line += "не целое число: введите ";
        line += limits.text;
        line += " (цифры без точки)";
      } else if (token.find(',') != std::string_view::npos) {
        line += "не число: дробную часть отделяйте точкой \".\", например 0.5";
      } else {
        line += "не число: введите число, например 0.25 или 2.5E-2";
      }
      return line;
    case ReadStatus::out_of_range:
      if (info.integer) {
        line += "вне допустимого диапазона: допускается ";
        line += limits.text;
      } else {
        line += "слишком большое число";
      }
      return line;
    case ReadStatus::end_of_input: break;
  }
  return line + "ответ не получен";
}

std::optional<std::string> parse_entry(Entry entry, std::string_view token, const STUDY& study, double& value) {
  double parsed = 0;
  ReadStatus status;
  if (entry_info(entry).integer) {
    std::int16_t integer = 0;
    status = parse_int(token, integer);
    parsed = integer;
  } else {
    status = parse_real(token, parsed);
  }
  std::optional<std::string> refused = refusal(entry, status, token, parsed, study);
  if (!refused) value = parsed;
  return refused;
}

namespace {

/// One step of the dialog: a prompt line, and the entry read after it (if
/// the step ends a prompt).
struct DialogLine {
  std::string_view line;
  std::optional<Entry> answer;
  /// The entry whose condition decides whether the step is shown (LOMA, or
  /// AP1 for both lines of the satisfactory-state block); none: always.
  std::optional<Entry> condition;
};

constexpr std::optional<Entry> kNoEntry = std::nullopt;

const DialogLine kDialog[] = {
    {"выберите вариант реализации метода ТО и Р по состоянию:", kNoEntry, kNoEntry},
    {"1-без изменения периодичности контроля ТС", kNoEntry, kNoEntry},
    {"2-c определением остаточного ресурса после выполнения контроля ТС", kNoEntry, kNoEntry},
    {"3- с введением  дополнительной категории ТС с целью последующего ", kNoEntry, kNoEntry},
    {"   изменения периодичности контроля ТС", kNoEntry, kNoEntry},
    {"4- обьединенный 2-3 вариант", Entry::VV, kNoEntry},
    {" сколько раз генерируется процесс ТЭ-?", Entry::MM, kNoEntry},
    {" минимальная относительная периодичность контроля ТС,tкон/tср-?", Entry::NN, kNoEntry},
    {"максимальная относительная периодичность контроля -?", Entry::DS, kNoEntry},
    {" коэффициент вариации для скорости изменения  ", kNoEntry, kNoEntry},
    {" контролируемого параметра техсостояния -?", Entry::NK, kNoEntry},
    {"  закон распределения: 1-нормальный,2-логнормальный", kNoEntry, kNoEntry},
    {" 3-Вейбулла,4-равномерный  -????", Entry::ZZZZ, kNoEntry},
    {"коэффициент k табл.6 Гарусин П.Н.-?", Entry::LOMA, Entry::LOMA},
    {" относ.значение параметра неудовлетворительного состояния -?", Entry::AP, kNoEntry},
    {"относительная продолжительность контроля tk/tcp -?", Entry::TKON, kNoEntry},
    {"относительная продолжительность ТО,tто/tср -?", Entry::TMN, kNoEntry},
    {" относительная продолжительность восстановления, tboc/tcp -?", Entry::TVOS, kNoEntry},
    {"трудоемкость контроля,чел.час -?", Entry::TRKON, kNoEntry},
    {"трудоемкость ТО,чел.час-?", Entry::TRTO, kNoEntry},
    {"трудоемкость восстановления,чел.час-?", Entry::TRREM, kNoEntry},
    {" относит.значение для параметра удовлетворительного состояния -?", Entry::AP1, Entry::AP1},
    {" кратность уменьшения периодичности контроля при уд.состоянии -?", Entry::UM, Entry::AP1},
    {"допустимое отклонение периодичности контроля от нормы (0-1)-?", Entry::ZAW, kNoEntry},
};

/// Reads one answer until an acceptable one arrives. A refused answer gets
/// its message and the rest of its line is discarded; the prompt is not
/// written again. Returns false at the end of the input.
bool ask(Console& console, Entry entry, STUDY& study) {
  for (;;) {
    ReadResult read;
    double value = 0;
    if (entry_info(entry).integer) {
      std::int16_t integer = 0;
      read = console.READINT(integer);
      value = integer;
    } else {
      read = console.READREAL(value);
    }
    if (read.status == ReadStatus::end_of_input) return false;
    std::optional<std::string> refused = refusal(entry, read.status, read.token, value, study);
    if (!refused) {
      set_entry(study, entry, value);
      console.SKIPLINE();
      return true;
    }
    // Broken at blanks so that the screen's wrap never cuts a word; one
    // column is left so that a full line does not wrap before its line end.
    console.WRITETEXT(broken_at_blanks(*refused, kScreenWidth - 1));
    console.ENDLINE();
    if (!console.SKIPLINE()) return false;
  }
}

}  // namespace

std::vector<std::string_view> entry_prompt(Entry entry) {
  std::vector<std::string_view> lines;
  for (const DialogLine& step : kDialog) {
    lines.push_back(step.line);
    if (!step.answer) continue;
    if (*step.answer == entry) return lines;
    lines.clear();
  }
  return {};
}

bool ASKSTUDY(Console& console, STUDY& study) {
  for (const DialogLine& step : kDialog) {
    if (step.condition && !entry_asked(*step.condition, study)) continue;
    console.WRITETEXT(step.line);
    console.ENDLINE();
    if (step.answer && !ask(console, *step.answer, study)) return false;
  }
  return true;
}

}  // namespace cbmsim
