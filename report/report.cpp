#include "report/report.hpp"

#include <string_view>

#include "console/console.hpp"

namespace cbmsim {

namespace {

/// A table row: a 38-character label and six cells, each a blank and the
/// value. A row that fits is exactly one screen line and carries no line
/// end: the console's wrap after the last column starts the next row.
struct ROW {
  std::string_view label;
  const MAS RESULTS::*values;
  int decimals;
};

void write_row(Console& console, const ROW& row, const RESULTS& results) {
  console.WRITETEXT(row.label);
  for (int JJ = 1; JJ <= 6; ++JJ) {
    console.WRITECHAR(' ');
    console.WRITEREAL((results.*row.values)[JJ], 6, row.decimals);
  }
}

const ROW VALUEROWS[] = {
    {"средн. количество проверок ТС за цикл ", &RESULTS::KO, 2},
    {"вероятность планового ТО              ", &RESULTS::MA, 4},
    {"вероятность непланового ТО            ", &RESULTS::RE, 4},
    {"средняя наработка до планового ТО     ", &RESULTS::TBB, 4},
    {"фактич. использованный ресурс до ТО   ", &RESULTS::TBE, 4},
    {"средняя наработка до отказа           ", &RESULTS::TOT, 4},
    {"средн.наработка от контроля до отказа ", &RESULTS::TRE, 4},
    {"коэффициент готовности                ", &RESULTS::GOT, 4},
    {"коэффициент технического использования", &RESULTS::KTI, 4},
    {"коэфф. тех.исп. с учетом контроля     ", &RESULTS::KTI1, 4},
    {"относительная продолжительность цикла ", &RESULTS::CIKL, 4},
};

const ROW LABOURROWS[] = {
    {"сред.трудоемкость контроля ТС,чел.час ", &RESULTS::TRSKON, 1},
    {"средняя трудоемкость ТО,чел.час       ", &RESULTS::TRSTO, 1},
    {"ср.трудоемкость восстановлениe,чел.час", &RESULTS::TRSREM, 1},
    {"средняя трудоемкость ТЭ,чел.час       ", &RESULTS::TRSUM, 1},
    {"удельная трудоемкость ТЭ,чел.час /Tcp ", &RESULTS::TREL, 1},
};

/// The variant line, in one or two texts, chosen by VV.
void write_variant(Console& console, std::int16_t VV) {
  switch (VV) {
    case 1:
      console.WRITETEXT("вариант: периодичность контроля параметра постоянна");
      break;
    case 2:
      console.WRITETEXT("вариант: определяется остаточный ресурс для назначения ");
      console.WRITETEXT("ТО или контроля   ТС");
      break;
    case 3:
      console.WRITETEXT("вариант: вводится дополнительная категория ТС для ");
      console.WRITETEXT("изменения периодичности");
      break;
    case 4:
      console.WRITETEXT("вариант: при наличии доп. категории ТС определяется ");
      console.WRITETEXT("остаточный ресурс");
      break;
    default:
      return;
  }
  console.ENDLINE();
}

}  // namespace

void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results) {
  console.CLRSCR();
  console.WRITETEXT("                       РЕЗУЛЬТАТЫ ");
  console.ENDLINE();
  write_variant(console, study.VV);
  console.WRITETEXT("относит. значение параметра для категории неудовл. состояния= ");
  console.WRITEREAL(study.AP, 6, 3);
  console.ENDLINE();
  if (study.VV == 3) {
    console.WRITETEXT("относит.значение для параметра удовлетворит.состояния=");
    console.WRITEREAL(study.AP1, 6, 3);
    console.ENDLINE();
    console.WRITETEXT("уменьшение периодичности контроля при достижении");
    console.WRITETEXT(" удов. состояния =");
    console.WRITEINT(study.UM, 3);
    console.ENDLINE();
  }
  console.WRITETEXT("коэффициент вариации для скорости изменения параметра = ");
  console.WRITEREAL(study.NK, 6, 4);
  console.ENDLINE();
  console.WRITETEXT("допустимое отклонение периодичности контроля = ");
  console.WRITEREAL(study.ZAW, 6, 4);
  console.ENDLINE();

  // The periodicity row: a blank on either side of each value.
  console.WRITETEXT("относит.периодичность контроля        ");
  for (int JJ = 1; JJ <= 6; ++JJ) {
    console.WRITECHAR(' ');
    console.WRITEREAL(results.HT[JJ], 5, 3);
    console.WRITECHAR(' ');
  }
  for (int JJ = 1; JJ <= SCREENWIDTH; ++JJ) console.WRITECHAR('*');
  for (const ROW& row : VALUEROWS) write_row(console, row, results);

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
  for (const ROW& row : LABOURROWS) write_row(console, row, results);
}

}  // namespace cbmsim
