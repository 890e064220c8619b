#include "report/report.hpp"

#include <string_view>

#include "console/console.hpp"

namespace cbmsim {

namespace {

/// A table row: a 38-character label and six cells, each a blank and the
/// value. A row that fits is exactly one screen line and carries no line
/// end: the console's wrap after the last column starts the next row.
void write_row(Console& console, const PageRow& row, const RESULTS& results) {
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

void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results) {
  console.CLRSCR();
  console.WRITETEXT(kTitleText);
  console.ENDLINE();
  // Variants 2 to 4 write their line as two texts; a code outside 1 to 4
  // writes no line at all.
  const VariantLine variant = variant_line(study.VV);
  if (!variant.first.empty()) {
    console.WRITETEXT(variant.first);
    console.WRITETEXT(variant.second);
    console.ENDLINE();
  }
  console.WRITETEXT(kApText);
  console.WRITEREAL(study.AP, 6, 3);
  console.ENDLINE();
  if (study.VV == 3) {
    console.WRITETEXT(kAp1Text);
    console.WRITEREAL(study.AP1, 6, 3);
    console.ENDLINE();
    console.WRITETEXT(kUmText);
    console.WRITETEXT(kUmText2);
    console.WRITEINT(study.UM, 3);
    console.ENDLINE();
  }
  console.WRITETEXT(kNkText);
  console.WRITEREAL(study.NK, 6, 4);
  console.ENDLINE();
  console.WRITETEXT(kZawText);
  console.WRITEREAL(study.ZAW, 6, 4);
  console.ENDLINE();

  // The periodicity row: a blank on either side of each value.
  console.WRITETEXT(kHtRow.label);
  for (int JJ = 1; JJ <= 6; ++JJ) {
    console.WRITECHAR(' ');
    console.WRITEREAL(results.HT[JJ], 5, kHtRow.decimals);
    console.WRITECHAR(' ');
  }
  for (int JJ = 1; JJ <= kScreenWidth; ++JJ) console.WRITECHAR('*');
  for (const PageRow& row : kResultRows) write_row(console, row, results);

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
  for (const PageRow& row : kLabourRows) write_row(console, row, results);
}

}  // namespace cbmsim
