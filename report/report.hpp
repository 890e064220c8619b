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

/// The periodicity, written above the table of the results page at 5:3
/// with a blank on either side.
inline constexpr const IndicatorInfo& kHtRow = indicator("HT");

/// The rows of a page in page order, taken from the catalogue.
template <Page P>
constexpr auto page_rows() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const IndicatorInfo& info : kIndicators) n += info.page == P ? 1 : 0;
    return n;
  }();
  std::array<IndicatorInfo, count> rows{};
  for (const IndicatorInfo& info : kIndicators) {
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
  for (const IndicatorInfo& row : rows) {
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

}  // namespace cbmsim
