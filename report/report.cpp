#include "report/report.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// A table row: a 38-character label and six cells, each a blank and the
/// value. A row that fits is exactly one screen line and carries no line
/// end: the console's wrap after the last column starts the next row.
void write_row(Console& console, const ShownIndicator& row, const RESULTS& results) {
  console.WRITETEXT(row.label);
  for (int JJ = 1; JJ <= 6; ++JJ) {
    console.WRITECHAR(' ');
    console.WRITEREAL((results.*row.row)[JJ], 6, row.decimals);
  }
}

}  // namespace

VariantLine variant_line(int VV) {
  switch (VV) {
    case 1: return {"вариант: периодичность контроля параметра постоянна", {}};
    case 2: return {"вариант: определяется остаточный ресурс для назначения ", "ТО или контроля   ТС"};
    case 3: return {"вариант: вводится дополнительная категория ТС для ", "изменения периодичности"};
    case 4: return {"вариант: при наличии доп. категории ТС определяется ", "остаточный ресурс"};
    default: return {};
  }
}

std::string shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string_view law_name(int ZZZZ) {
  switch (ZZZZ) {
    case 1: return "1-нормальный";
    case 2: return "2-логнормальный";
    case 3: return "3-Вейбулла";
    case 4: return "4-равномерный";
    default: return {};
  }
}

std::vector<std::string> results_header(const STUDY& study, HeaderFor reader) {
  std::vector<std::string> lines;
  lines.emplace_back(kTitleText);
  // Variants 2 to 4 write their line as two texts; a code outside 1 to 4
  // writes no line at all.
  const VariantLine variant = variant_line(study.VV);
  if (!variant.first.empty()) lines.push_back(std::string(variant.first) + std::string(variant.second));
  if (reader == HeaderFor::table) {
    std::string law = "закон распределения: " + std::string(law_name(study.ZZZZ));
    if (study.ZZZZ == 3) law += ", коэффициент k = " + shortest(study.LOMA);
    lines.push_back(law);
  }
  lines.push_back(std::string(kApText) + format_real(study.AP, 6, 3));
  if (study.VV == 3 || (reader == HeaderFor::table && study.VV == 4)) {
    lines.push_back(std::string(kAp1Text) + format_real(study.AP1, 6, 3));
    lines.push_back(std::string(kUmText) + std::string(kUmText2) + format_int(study.UM, 3));
  }
  lines.push_back(std::string(kNkText) + format_real(study.NK, 6, 4));
  lines.push_back(std::string(kZawText) + format_real(study.ZAW, 6, 4));
  return lines;
}

void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results) {
  console.CLRSCR();
  for (const std::string& line : results_header(study, HeaderFor::page)) {
    console.WRITETEXT(line);
    console.ENDLINE();
  }

  // The periodicity row: a blank on either side of each value.
  console.WRITETEXT(kHtRow.label);
  for (int JJ = 1; JJ <= 6; ++JJ) {
    console.WRITECHAR(' ');
    console.WRITEREAL(results.HT[JJ], 5, kHtRow.decimals);
    console.WRITECHAR(' ');
  }
  for (int JJ = 1; JJ <= kScreenWidth; ++JJ) console.WRITECHAR('*');
  for (const ShownIndicator& row : kResultRows) write_row(console, row, results);

  console.WRITETEXT("длп продолжения чтения таблицы нажать ENTER");
  console.ENDLINE();
  // Every answer of the dialog discarded the rest of its line, so this waits
  // for the next line the user enters; the end of the input counts as Enter.
  console.SKIPLINE();
  console.CLRSCR();
}

void SHOWLABOUR(Console& console, const RESULTS& results) {
  console.WRITETEXT("           ***** трудозатраты на техническую эксплуатацию *****");
  console.ENDLINE();
  console.WRITETEXT("за цикл:техиспользование(включая контроль ТС)-ТО(восстановление после отказа)");
  console.ENDLINE();
  for (const ShownIndicator& row : kLabourRows) write_row(console, row, results);
}

void show_stalled(Console& console, const STUDY& study, const RESULTS& results,
                  const std::array<std::int64_t, 7>& stalled) {
  if (!stalls_distort(study)) return;
  std::string periodicities;
  for (int JJ = 1; JJ <= 6; ++JJ) {
    if (stalled[static_cast<std::size_t>(JJ)] == 0) continue;
    if (!periodicities.empty()) periodicities += ", ";
    periodicities += shortest(results.HT[JJ]);
  }
  if (periodicities.empty()) return;
  // Broken at blanks, so that the screen's own wrap never cuts a word.
  const std::string text = broken_at_blanks("внимание: при периодичности " + periodicities +
                                                " циклы кончались лишь из-за точности чисел (запас до порога стал "
                                                "меньше неё); число проверок там не модели",
                                            79);
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    console.WRITETEXT(std::string_view(text).substr(start, end - start));
    console.ENDLINE();
    start = end + 1;
  }
}

}  // namespace cbmsim
