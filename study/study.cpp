#include "study/study.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include "console/console.hpp"

namespace cbmsim {

const std::array<ENTRYINFO, ENTRYCOUNT> ENTRIES = {{
    {ENTRY::VV, "VV", true},       {ENTRY::MM, "MM", true},       {ENTRY::NN, "NN", false},
    {ENTRY::DS, "DS", false},      {ENTRY::NK, "NK", false},      {ENTRY::ZZZZ, "ZZZZ", true},
    {ENTRY::LOMA, "LOMA", false},  {ENTRY::AP, "AP", false},      {ENTRY::TKON, "TKON", false},
    {ENTRY::TMN, "TMN", false},    {ENTRY::TVOS, "TVOS", false},  {ENTRY::TRKON, "TRKON", false},
    {ENTRY::TRTO, "TRTO", false},  {ENTRY::TRREM, "TRREM", false}, {ENTRY::AP1, "AP1", false},
    {ENTRY::UM, "UM", true},       {ENTRY::ZAW, "ZAW", false},
}};

std::optional<ENTRY> find_entry(std::string_view name) {
  for (const ENTRYINFO& info : ENTRIES) {
    if (info.name == name) return info.entry;
  }
  return std::nullopt;
}

const ENTRYINFO& entry_info(ENTRY entry) { return ENTRIES[static_cast<std::size_t>(entry)]; }

bool entry_asked(ENTRY entry, const STUDY& study) {
  switch (entry) {
    case ENTRY::LOMA: return study.ZZZZ == 3;
    case ENTRY::AP1:
    case ENTRY::UM: return study.VV == 3 || study.VV == 4;
    default: return true;
  }
}

namespace {

/// The field of an entry, for reading and writing alike.
template <class Study, class Visit>
void visit_field(Study& study, ENTRY entry, Visit&& visit) {
  switch (entry) {
    case ENTRY::VV: visit(study.VV); break;
    case ENTRY::MM: visit(study.MM); break;
    case ENTRY::NN: visit(study.NN); break;
    case ENTRY::DS: visit(study.DS); break;
    case ENTRY::NK: visit(study.NK); break;
    case ENTRY::ZZZZ: visit(study.ZZZZ); break;
    case ENTRY::LOMA: visit(study.LOMA); break;
    case ENTRY::AP: visit(study.AP); break;
    case ENTRY::TKON: visit(study.TKON); break;
    case ENTRY::TMN: visit(study.TMN); break;
    case ENTRY::TVOS: visit(study.TVOS); break;
    case ENTRY::TRKON: visit(study.TRKON); break;
    case ENTRY::TRTO: visit(study.TRTO); break;
    case ENTRY::TRREM: visit(study.TRREM); break;
    case ENTRY::AP1: visit(study.AP1); break;
    case ENTRY::UM: visit(study.UM); break;
    case ENTRY::ZAW: visit(study.ZAW); break;
  }
}

/// The range of values the computation relies on, for each entry.
/// Every entry not listed accepts any finite value.
struct LIMITS {
  double low;
  bool low_open;  ///< the low end itself is excluded
  double high;
  bool high_open;
  std::string_view text;  ///< the range as the user is told it
};

constexpr double NOLIMIT = HUGE_VAL;

LIMITS limits_of(ENTRY entry) {
  switch (entry) {
    // Variant and law codes outside 1..4 have no model.
    case ENTRY::VV:
    case ENTRY::ZZZZ: return {1, false, 4, false, "целое число от 1 до 4"};
    // The 16-bit replication counter must be able to exceed MM.
    case ENTRY::MM: return {1, false, 32766, false, "целое число от 1 до 32766"};
    // Every periodicity of the grid must be positive, or a cycle never ends.
    case ENTRY::NN:
    case ENTRY::DS: return {0, true, NOLIMIT, false, "число больше 0"};
    // With k < 0 every Weibull rate is negative and a cycle never ends.
    case ENTRY::LOMA: return {0, true, NOLIMIT, false, "число больше 0"};
    case ENTRY::TKON:
    case ENTRY::TMN: return {0, false, NOLIMIT, false, "число не меньше 0"};
    // A point where every cycle fails divides by a sum in which TVOS stands alone.
    case ENTRY::TVOS: return {0, true, NOLIMIT, false, "число больше 0"};
    case ENTRY::UM: return {1, false, 32767, false, "целое число от 1 до 32767"};
    // At 1 a deviation factor of 0 can stall a cycle.
    case ENTRY::ZAW: return {0, false, 1, true, "число от 0 до 1, не включая 1"};
    default: return {-NOLIMIT, false, NOLIMIT, false, "любое число"};
  }
}

bool within(const LIMITS& limits, double value) {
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

void set_entry(STUDY& study, ENTRY entry, double value) {
  visit_field(study, entry, [value](auto& field) { field = static_cast<std::remove_reference_t<decltype(field)>>(value); });
}

double get_entry(const STUDY& study, ENTRY entry) {
  double value = 0;
  visit_field(study, entry, [&value](const auto& field) { value = static_cast<double>(field); });
  return value;
}

std::optional<std::string> check_entry(ENTRY entry, double value, const STUDY& study) {
  const LIMITS limits = limits_of(entry);
  if (!within(limits, value)) {
    std::string reason = "вне допустимого диапазона: допускается ";
    reason += limits.text;
    return reason;
  }
  // The Weibull shape takes the logarithm of NK below 0.23; NK is asked
  // before the law, so the law is the answer to refuse.
  if (entry == ENTRY::ZZZZ && value == 3 && !(study.NK > 0)) {
    return std::string(
        "закон Вейбулла требует коэффициента вариации > 0; выберите 1, 2 или 4");
  }
  return std::nullopt;
}

std::optional<std::string> refusal(ENTRY entry, ReadStatus status, std::string_view token, double value,
                                   const STUDY& study) {
  const ENTRYINFO& info = entry_info(entry);
  const LIMITS limits = limits_of(entry);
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

std::optional<std::string> parse_entry(ENTRY entry, std::string_view token, const STUDY& study, double& value) {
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
struct STEP {
  std::string_view line;
  std::optional<ENTRY> answer;
  /// The entry whose condition decides whether the step is shown (LOMA, or
  /// AP1 for both lines of the satisfactory-state block); none: always.
  std::optional<ENTRY> condition;
};

constexpr std::optional<ENTRY> NONE = std::nullopt;

const STEP DIALOG[] = {
    {"выберите вариант реализации метода ТО и Р по состоянию:", NONE, NONE},
    {"1-без изменения периодичности контроля ТС", NONE, NONE},
    {"2-c определением остаточного ресурса после выполнения контроля ТС", NONE, NONE},
    {"3- с введением  дополнительной категории ТС с целью последующего ", NONE, NONE},
    {"   изменения периодичности контроля ТС", NONE, NONE},
    {"4- обьединенный 2-3 вариант", ENTRY::VV, NONE},
    {" сколько раз генерируется процесс ТЭ-?", ENTRY::MM, NONE},
    {" минимальная относительная периодичность контроля ТС,tкон/tср-?", ENTRY::NN, NONE},
    {"максимальная относительная периодичность контроля -?", ENTRY::DS, NONE},
    {" коэффициент вариации для скорости изменения  ", NONE, NONE},
    {" контролируемого параметра техсостояния -?", ENTRY::NK, NONE},
    {"  закон распределения: 1-нормальный,2-логнормальный", NONE, NONE},
    {" 3-Вейбулла,4-равномерный  -????", ENTRY::ZZZZ, NONE},
    {"коэффициент k табл.6 Гарусин П.Н.-?", ENTRY::LOMA, ENTRY::LOMA},
    {" относ.значение параметра неудовлетворительного состояния -?", ENTRY::AP, NONE},
    {"относительная продолжительность контроля tk/tcp -?", ENTRY::TKON, NONE},
    {"относительная продолжительность ТО,tто/tср -?", ENTRY::TMN, NONE},
    {" относительная продолжительность восстановления, tboc/tcp -?", ENTRY::TVOS, NONE},
    {"трудоемкость контроля,чел.час -?", ENTRY::TRKON, NONE},
    {"трудоемкость ТО,чел.час-?", ENTRY::TRTO, NONE},
    {"трудоемкость восстановления,чел.час-?", ENTRY::TRREM, NONE},
    {" относит.значение для параметра удовлетворительного состояния -?", ENTRY::AP1, ENTRY::AP1},
    {" кратность уменьшения периодичности контроля при уд.состоянии -?", ENTRY::UM, ENTRY::AP1},
    {"допустимое отклонение периодичности контроля от нормы (0-1)-?", ENTRY::ZAW, NONE},
};

/// Reads one answer until an acceptable one arrives. A refused answer gets
/// its message and the rest of its line is discarded; the prompt is not
/// written again. Returns false at the end of the input.
bool ask(Console& console, ENTRY entry, STUDY& study) {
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

bool ASKSTUDY(Console& console, STUDY& study) {
  for (const STEP& step : DIALOG) {
    if (step.condition && !entry_asked(*step.condition, study)) continue;
    console.WRITETEXT(step.line);
    console.ENDLINE();
    if (step.answer && !ask(console, *step.answer, study)) return false;
  }
  return true;
}

}  // namespace cbmsim
