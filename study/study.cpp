#include "study/study.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include "console/console.hpp"

namespace cbmsim {

const std::array<EntryInfo, kEntryCount> kEntries = {{
    {Entry::VV, "VV", true},       {Entry::MM, "MM", true},       {Entry::NN, "NN", false},
    {Entry::DS, "DS", false},      {Entry::NK, "NK", false},      {Entry::ZZZZ, "ZZZZ", true},
    {Entry::LOMA, "LOMA", false},  {Entry::AP, "AP", false},      {Entry::TKON, "TKON", false},
    {Entry::TMN, "TMN", false},    {Entry::TVOS, "TVOS", false},  {Entry::TRKON, "TRKON", false},
    {Entry::TRTO, "TRTO", false},  {Entry::TRREM, "TRREM", false}, {Entry::AP1, "AP1", false},
    {Entry::UM, "UM", true},       {Entry::ZAW, "ZAW", false},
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

/// The range of values the computation relies on, for each entry.
/// Every entry not listed accepts any finite value.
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
    // Every periodicity of the grid must be positive, or a cycle never ends.
    case Entry::NN:
    case Entry::DS: return {0, true, kNoLimit, false, "число больше 0"};
    // With k < 0 every Weibull rate is negative and a cycle never ends.
    case Entry::LOMA: return {0, true, kNoLimit, false, "число больше 0"};
    case Entry::TKON:
    case Entry::TMN: return {0, false, kNoLimit, false, "число не меньше 0"};
    // A point where every cycle fails divides by a sum in which TVOS stands alone.
    case Entry::TVOS: return {0, true, kNoLimit, false, "число больше 0"};
    case Entry::UM: return {1, false, 32767, false, "целое число от 1 до 32767"};
    // At 1 a deviation factor of 0 can stall a cycle.
    case Entry::ZAW: return {0, false, 1, true, "число от 0 до 1, не включая 1"};
    default: return {-kNoLimit, false, kNoLimit, false, "любое число"};
  }
}

bool within(const Limits& limits, double value) {
  if (limits.low_open ? !(value > limits.low) : !(value >= limits.low)) return false;
  if (limits.high_open ? !(value < limits.high) : !(value <= limits.high)) return false;
  return std::isfinite(value);
}

std::string quoted(std::string_view token) {
  std::string line = "\"";
  line += token;
  line += "\" — ";
  return line;
}

}  // namespace

void set_entry(STUDY& study, Entry entry, double value) {
  visit_field(study, entry, [value](auto& field) { field = static_cast<std::remove_reference_t<decltype(field)>>(value); });
}

double get_entry(const STUDY& study, Entry entry) {
  double value = 0;
  visit_field(study, entry, [&value](const auto& field) { value = static_cast<double>(field); });
  return value;
}

std::optional<std::string> check_entry(Entry entry, double value, const STUDY& study) {
  const Limits limits = limits_of(entry);
  if (!within(limits, value)) {
    std::string reason = "вне допустимого диапазона: допускается ";
    reason += limits.text;
    return reason;
  }
  // The Weibull shape takes the logarithm of NK below 0.23; NK is asked
  // before the law, so the law is the answer to refuse.
  if (entry == Entry::ZZZZ && value == 3 && !(study.NK > 0)) {
    return std::string(
        "закон Вейбулла требует коэффициента вариации > 0; выберите 1, 2 или 4");
  }
  return std::nullopt;
}

std::optional<std::string> refusal(Entry entry, ReadStatus status, std::string_view token, double value,
                                   const STUDY& study) {
  const EntryInfo& info = entry_info(entry);
  const Limits limits = limits_of(entry);
  std::string line = quoted(token);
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
    case ReadStatus::end_of_input:
      break;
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
    console.WRITETEXT(*refused);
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
