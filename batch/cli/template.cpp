#include "batch/cli/template.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "batch/outputs/words.hpp"
#include "study/study.hpp"

namespace cbmsim {

namespace {

/// The values of the example studies: variant 1 as in
/// examples/variant1-normal.study (also for variant 2, which has no example
/// of its own), variant 3 as in variant3-weibull.study, variant 4 as in
/// variant4-lognormal.study. An entry a variant does not ask keeps a value
/// of another example, for the line that shows it commented out.
STUDY example_study(int VV) {
  STUDY s;
  s.VV = static_cast<std::int16_t>(VV);
  s.MM = 1000;
  s.NN = 0.05;
  s.DS = 0.3;
  s.NK = 0.2;
  s.ZZZZ = 1;
  s.LOMA = 0.9;
  s.AP = 0.9;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.AP1 = 0.6;
  s.UM = 2;
  s.ZAW = 0.3;
  if (VV == 3) {
    s.NK = 0.3;
    s.ZZZZ = 3;
  }
  if (VV == 4) {
    s.MM = 2000;
    s.NN = 0.02;
    s.DS = 0.2;
    s.NK = 0.4;
    s.ZZZZ = 2;
    s.AP = 0.85;
    s.TKON = 0.005;
    s.TMN = 0.04;
    s.TVOS = 0.25;
    s.TRKON = 0.5;
    s.TRTO = 3;
    s.TRREM = 12;
    s.ZAW = 0.2;
  }
  return s;
}

/// Where the values come from, as the heading says.
std::string_view example_of(int VV) {
  switch (VV) {
    case 3: return "examples/variant3-weibull.study";
    case 4: return "examples/variant4-lognormal.study";
    default: return "examples/variant1-normal.study";
  }
}

/// The variants to choose from, one a line, as the dialog lists them below
/// its question (the question of the law lists the laws itself).
std::string choices_text(const STUDY& study, Entry entry) {
  if (entry != Entry::VV) return {};
  std::string text;
  for (int value = 1; value <= 4; ++value) {
    STUDY other = study;
    set_entry(other, entry, value);
    text += "#   " + entry_value_text(other, entry) + "\n";
  }
  return text;
}

}  // namespace

std::string study_template(int VV) {
  const STUDY study = example_study(VV);
  std::string text = "# Исследование для cbmsim-batch, вариант " + std::to_string(VV) + ".\n";
  text += "# Строка: ИМЯ = значение; от # до конца строки — комментарий.\n";
  text += "# Значения — из " + std::string(example_of(VV)) + ". Запуск: cbmsim-batch ФАЙЛ\n";
  for (const EntryInfo& info : kEntries) {
    const Entry entry = info.entry;
    const bool asked = entry_asked(entry, study);
    text += "\n# " + entry_question(entry) + "\n";
    if (asked) {
      text += choices_text(study, entry);
    } else if (const std::optional<AskedWhen> when = asked_when(entry)) {
      text += "# (только при " + std::string(when->condition) + ")\n";
    }
    text += std::string(asked ? "" : "# ") + std::string(info.name) + " = " + entry_text(study, info) + "\n";
  }
  return text;
}

}  // namespace cbmsim
