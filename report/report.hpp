// The two result pages: the indicators and the labour per cycle, one column
// per periodicity point, laid out for the console's 80-column screen.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

class Console;

/// The result page that shows an indicator as a row; HT heads the columns
/// of the results page and is no row of either.
enum class Page { none, results, labour };

/// How the result pages show one indicator: its label (38 characters,
/// trailing blanks included), its page, its row there (from 1) and the
/// decimals of its cells. The name and where the indicator sits in
/// Indicators and in RESULTS are the model's (kIndicators).
struct ShownIndicator {
  std::string_view name;
  double Indicators::*member = nullptr;
  MAS RESULTS::*row = nullptr;
  std::string_view label;
  Page page = Page::none;
  int position = 0;
  int decimals = 0;
};

/// The model's indicator of that name as a page shows it; a name outside
/// the model's catalogue does not compile.
constexpr ShownIndicator shown_as(std::string_view name, std::string_view label, Page page, int position,
                                  int decimals) {
  const IndicatorInfo& info = indicator(name);
  return {info.name, info.member, info.row, label, page, position, decimals};
}

/// The seventeen indicators as the pages show them, in the model's order
/// (kIndicators, the declared order of RESULTS): a table of all the
/// indicators takes its columns in this order.
inline constexpr std::array<ShownIndicator, kIndicators.size()> kShownIndicators = {{
    shown_as("KO", "средн. количество проверок ТС за цикл ", Page::results, 1, 2),
    shown_as("MA", "вероятность планового ТО              ", Page::results, 2, 4),
    shown_as("RE", "вероятность непланового ТО            ", Page::results, 3, 4),
    shown_as("KTI1", "коэфф. тех.исп. с учетом контроля     ", Page::results, 10, 4),
    shown_as("HT", "относит.периодичность контроля        ", Page::none, 0, 3),
    shown_as("TOT", "средняя наработка до отказа           ", Page::results, 6, 4),
    shown_as("TBE", "фактич. использованный ресурс до ТО   ", Page::results, 5, 4),
    shown_as("TREL", "удельная трудоемкость ТЭ,чел.час /Tcp ", Page::labour, 5, 1),
    shown_as("CIKL", "относительная продолжительность цикла ", Page::results, 11, 4),
    shown_as("KTI", "коэффициент технического использования", Page::results, 9, 4),
    shown_as("TBB", "средняя наработка до планового ТО     ", Page::results, 4, 4),
    shown_as("TRE", "средн.наработка от контроля до отказа ", Page::results, 7, 4),
    shown_as("GOT", "коэффициент готовности                ", Page::results, 8, 4),
    shown_as("TRSUM", "средняя трудоемкость ТЭ,чел.час       ", Page::labour, 4, 1),
    shown_as("TRSKON", "сред.трудоемкость контроля ТС,чел.час ", Page::labour, 1, 1),
    shown_as("TRSTO", "средняя трудоемкость ТО,чел.час       ", Page::labour, 2, 1),
    shown_as("TRSREM", "ср.трудоемкость восстановлениe,чел.час", Page::labour, 3, 1),
}};

/// Whether the pages' catalogue lists the model's indicators in the model's order.
constexpr bool in_model_order() {
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    if (kShownIndicators[i].name != kIndicators[i].name) return false;
  }
  return true;
}
static_assert(in_model_order());

/// The indicator of that name as the pages show it; a name outside the
/// catalogue does not compile where it is looked up at compile time.
constexpr const ShownIndicator& shown_indicator(std::string_view name) {
  for (const ShownIndicator& info : kShownIndicators) {
    if (info.name == name) return info;
  }
  throw "no such indicator";
}

/// The periodicity, written above the table of the results page at 5:3
/// with a blank on either side.
inline constexpr const ShownIndicator& kHtRow = shown_indicator("HT");

/// The rows of a page in page order, taken from the catalogue.
template <Page P>
constexpr auto page_rows() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const ShownIndicator& info : kShownIndicators) n += info.page == P ? 1 : 0;
    return n;
  }();
  std::array<ShownIndicator, count> rows{};
  for (const ShownIndicator& info : kShownIndicators) {
    if (info.page == P) rows[static_cast<std::size_t>(info.position - 1)] = info;
  }
  return rows;
}

/// The value rows of the results page, in page order.
inline constexpr auto kResultRows = page_rows<Page::results>();
/// The rows of the labour page, in page order.
inline constexpr auto kLabourRows = page_rows<Page::labour>();

/// Whether every row of a page is taken: the positions of its indicators
/// run from 1 without a gap or a repeat.
constexpr bool every_row_taken(const auto& rows) {
  for (const ShownIndicator& row : rows) {
    if (row.name.empty()) return false;
  }
  return true;
}
static_assert(every_row_taken(kResultRows) && every_row_taken(kLabourRows));

/// The variant line of the results page, in the two texts it is written
/// as; both are empty for a code outside 1 to 4.
struct VariantLine {
  std::string_view first;
  std::string_view second;
};
VariantLine variant_line(int VV);

/// The name of rate law ZZZZ, empty for a code outside 1 to 4.
std::string_view law_name(int ZZZZ);

/// The title of the results page, and the texts before its echoed entries.
inline constexpr std::string_view kTitleText = "                       РЕЗУЛЬТАТЫ ";
inline constexpr std::string_view kApText = "относит. значение параметра для категории неудовл. состояния= ";
inline constexpr std::string_view kAp1Text = "относит.значение для параметра удовлетворит.состояния=";
inline constexpr std::string_view kUmText = "уменьшение периодичности контроля при достижении";
inline constexpr std::string_view kUmText2 = " удов. состояния =";
inline constexpr std::string_view kNkText = "коэффициент вариации для скорости изменения параметра = ";
inline constexpr std::string_view kZawText = "допустимое отклонение периодичности контроля = ";

/// The shortest text that reads back to the same double (std::to_chars):
/// how the batch table shows an entry of a study file.
std::string shortest(double value);

/// Who reads the lines above the table of the results page. The batch
/// table also names the law, and shows the entries of the satisfactory
/// state for variant 4 as well as for variant 3.
enum class HeaderFor { page, table };

/// The lines above the table of the results page, without line ends: the
/// title, the variant (none for a code outside 1 to 4) and the entries.
std::vector<std::string> results_header(const STUDY& study, HeaderFor reader);

/// Clears the screen, shows the variant, a few entries and the table of the
/// periodicity and eleven indicators, waits for Enter and clears the screen.
void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results);

/// Shows the labour table and leaves the cursor at the start of the line
/// below it.
void SHOWLABOUR(Console& console, const RESULTS& results);

/// After the pages, where some cycles ended only by the stall rule in a
/// study whose cycles it distorts (stalls_distort): one line naming those
/// periodicities (the columns whose count is not 0) and saying that their
/// inspection counts are not the model's. Nothing otherwise.
void show_stalled(Console& console, const STUDY& study, const RESULTS& results,
                  const std::array<std::int64_t, 7>& stalled);

}  // namespace cbmsim
