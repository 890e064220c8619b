// The two result pages: the indicators and the labour per cycle, one column
// per periodicity point, laid out for the console's 80-column screen.
#pragma once

#include <array>
#include <string_view>

#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

class Console;

/// A table row of the pages: the indicator's name, its label (38
/// characters, trailing blanks included), its row of RESULTS, the same
/// indicator in one point's Indicators, and the decimals of its cells.
struct PageRow {
  std::string_view name;
  std::string_view label;
  MAS RESULTS::*row;
  double Indicators::*indicator;
  int decimals;
};

/// The periodicity row, written at 5:3 with a blank on either side.
inline constexpr PageRow kHtRow = {"HT", "относит.периодичность контроля        ", &RESULTS::HT, &Indicators::HT, 3};

/// The value rows of the results page, in page order.
inline constexpr std::array<PageRow, 11> kResultRows = {{
    {"KO", "средн. количество проверок ТС за цикл ", &RESULTS::KO, &Indicators::KO, 2},
    {"MA", "вероятность планового ТО              ", &RESULTS::MA, &Indicators::MA, 4},
    {"RE", "вероятность непланового ТО            ", &RESULTS::RE, &Indicators::RE, 4},
    {"TBB", "средняя наработка до планового ТО     ", &RESULTS::TBB, &Indicators::TBB, 4},
    {"TBE", "фактич. использованный ресурс до ТО   ", &RESULTS::TBE, &Indicators::TBE, 4},
    {"TOT", "средняя наработка до отказа           ", &RESULTS::TOT, &Indicators::TOT, 4},
    {"TRE", "средн.наработка от контроля до отказа ", &RESULTS::TRE, &Indicators::TRE, 4},
    {"GOT", "коэффициент готовности                ", &RESULTS::GOT, &Indicators::GOT, 4},
    {"KTI", "коэффициент технического использования", &RESULTS::KTI, &Indicators::KTI, 4},
    {"KTI1", "коэфф. тех.исп. с учетом контроля     ", &RESULTS::KTI1, &Indicators::KTI1, 4},
    {"CIKL", "относительная продолжительность цикла ", &RESULTS::CIKL, &Indicators::CIKL, 4},
}};

/// The rows of the labour page, in page order.
inline constexpr std::array<PageRow, 5> kLabourRows = {{
    {"TRSKON", "сред.трудоемкость контроля ТС,чел.час ", &RESULTS::TRSKON, &Indicators::TRSKON, 1},
    {"TRSTO", "средняя трудоемкость ТО,чел.час       ", &RESULTS::TRSTO, &Indicators::TRSTO, 1},
    {"TRSREM", "ср.трудоемкость восстановлениe,чел.час", &RESULTS::TRSREM, &Indicators::TRSREM, 1},
    {"TRSUM", "средняя трудоемкость ТЭ,чел.час       ", &RESULTS::TRSUM, &Indicators::TRSUM, 1},
    {"TREL", "удельная трудоемкость ТЭ,чел.час /Tcp ", &RESULTS::TREL, &Indicators::TREL, 1},
}};

/// The variant line of the results page, in the two texts it is written
/// as; both are empty for a code outside 1 to 4.
struct VariantLine {
  std::string_view first;
  std::string_view second;
};
VariantLine variant_line(int VV);

/// The title of the results page, and the texts before its echoed entries.
inline constexpr std::string_view kTitleText = "                       РЕЗУЛЬТАТЫ ";
inline constexpr std::string_view kApText = "относит. значение параметра для категории неудовл. состояния= ";
inline constexpr std::string_view kAp1Text = "относит.значение для параметра удовлетворит.состояния=";
inline constexpr std::string_view kUmText = "уменьшение периодичности контроля при достижении";
inline constexpr std::string_view kUmText2 = " удов. состояния =";
inline constexpr std::string_view kNkText = "коэффициент вариации для скорости изменения параметра = ";
inline constexpr std::string_view kZawText = "допустимое отклонение периодичности контроля = ";

/// Clears the screen, shows the variant, a few entries and the table of the
/// periodicity and eleven indicators, waits for Enter and clears the screen.
void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results);

/// Shows the labour table and leaves the cursor at the start of the line
/// below it.
void SHOWLABOUR(Console& console, const RESULTS& results);

}  // namespace cbmsim
